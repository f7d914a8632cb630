// The settings view: cloud providers and their API keys, and air-gap mode. API keys are typed into
// password fields, sent once, and the field is cleared after the call whatever its outcome; a key
// is never shown or kept by the page.
import { invoke, listen } from "./bridge.js";
import { showText } from "./render.js";

let reportError = () => {};
let catalog = [];

const $ = (id) => document.getElementById(id);

function providerId(entry) {
  return entry.providerId ?? entry.id;
}

function modelIds(entry) {
  return (entry.models ?? []).map(
    (model) => (typeof model === "string" ? model : model.modelId ?? model.id));
}

// The catalog's providers and models, for the chat's model picker.
export function cloudModels() {
  return catalog.flatMap((entry) =>
    modelIds(entry).map((modelId) => ({ providerId: providerId(entry), modelId })));
}

function providerRow(entry) {
  const row = document.createElement("li");
  const name = document.createElement("span");
  showText(name, entry.displayName ?? entry.name ?? providerId(entry));
  const models = document.createElement("select");
  for (const modelId of modelIds(entry)) {
    const option = document.createElement("option");
    option.value = modelId;
    showText(option, modelId);
    models.append(option);
  }
  if (entry.defaultModelId) models.value = entry.defaultModelId;
  const key = document.createElement("input");
  key.type = "password";
  key.autocomplete = "off";
  key.placeholder = "API key";
  const connect = document.createElement("button");
  showText(connect, "Connect");
  connect.addEventListener("click", async () => {
    const apiKey = key.value;
    key.value = "";
    try {
      await invoke("connect_cloud_provider", {
        providerId: providerId(entry), modelId: models.value, apiKey,
      });
    } catch (error) {
      reportError(error);
    }
  });
  const verify = document.createElement("button");
  showText(verify, "Verify");
  verify.addEventListener("click", () => call("verify_saved_cloud_provider", {
    providerId: providerId(entry), modelId: models.value,
  }));
  const remove = document.createElement("button");
  showText(remove, "Remove key");
  remove.addEventListener("click", () => call("delete_cloud_provider_credential", {
    providerId: providerId(entry),
  }));
  row.append(name, models, key, connect, verify, remove);
  return row;
}

async function call(command, args) {
  try {
    return await invoke(command, args);
  } catch (error) {
    reportError(error);
    return undefined;
  }
}

export async function loadProviders() {
  const entries = await call("get_cloud_provider_catalog");
  catalog = Array.isArray(entries) ? entries : [];
  $("providers").replaceChildren(...catalog.map(providerRow));
}

async function connectCustomProvider(event) {
  event.preventDefault();
  const key = $("custom-key");
  const apiKey = key.value;
  key.value = "";
  await call("connect_custom_provider", {
    displayName: $("custom-name").value,
    baseUrl: $("custom-url").value,
    apiKey,
    modelIds: $("custom-models").value.split(",").map((id) => id.trim()).filter(Boolean),
  });
}

function showAirGap(status) {
  const on = Boolean(status?.airGapMode);
  $("air-gap").checked = on;
  showText($("air-gap-state"), on ? "Air-gap mode is on" : "Air-gap mode is off");
}

async function switchAirGap() {
  const enabled = $("air-gap").checked;
  const result = await call("set_air_gap_mode", {
    request: { operationId: crypto.randomUUID(), enabled },
  });
  if (result === undefined) $("air-gap").checked = !enabled;
}

export function startSettings(onError) {
  reportError = onError;
  $("sync-catalog").addEventListener("click", async () => {
    await call("sync_cloud_provider_catalog");
  });
  $("custom-provider").addEventListener("submit", connectCustomProvider);
  $("air-gap").addEventListener("change", switchAirGap);
  listen("catalog:updated", () => loadProviders());
  listen("vask://air-gap-mode-changed", showAirGap);
  call("get_enterprise_security_status").then((status) => {
    if (status !== undefined) showAirGap(status);
  });
  loadProviders();
}
