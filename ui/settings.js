// The settings view: cloud providers and their API keys, local models and their downloads, the
// profile, and air-gap mode. API keys are typed into password fields, sent once, and the field is
// cleared after the call whatever its outcome; a key is never shown or kept by the page.
import { invoke, listen } from "./bridge.js";
import { models, onModelsChanged, reloadModels, renderDownloads } from "./models.js";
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

function providerRow(entry) {
  const row = document.createElement("li");
  const name = document.createElement("span");
  showText(name, entry.displayName ?? entry.name ?? providerId(entry));
  const modelChoice = document.createElement("select");
  for (const modelId of modelIds(entry)) {
    const option = document.createElement("option");
    option.value = modelId;
    showText(option, modelId);
    modelChoice.append(option);
  }
  if (entry.defaultModelId) modelChoice.value = entry.defaultModelId;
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
        providerId: providerId(entry), modelId: modelChoice.value, apiKey,
      });
      await reloadModels();
    } catch (error) {
      reportError(error);
    }
  });
  const verify = document.createElement("button");
  showText(verify, "Verify");
  verify.addEventListener("click", async () => {
    await call("verify_saved_cloud_provider", {
      providerId: providerId(entry), modelId: modelChoice.value,
    });
    await reloadModels();
  });
  const remove = document.createElement("button");
  showText(remove, "Remove key");
  remove.addEventListener("click", async () => {
    await call("delete_cloud_provider_credential", { providerId: providerId(entry) });
    await reloadModels();
  });
  row.append(name, modelChoice, key, connect, verify, remove);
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
  await reloadModels();
}

// --- local models ----------------------------------------------------------------------------

function button(text, onClick) {
  const made = document.createElement("button");
  made.type = "button";
  showText(made, text);
  made.addEventListener("click", onClick);
  return made;
}

async function renameLocalModel(model) {
  const displayName = window.prompt("New name", model.displayName);
  if (displayName === null) return;
  await call("rename_local_model", { modelId: model.modelId, displayName });
}

// A model in use moves its chats and agents to the default model once the user agrees.
async function removeLocalModel(model) {
  try {
    await invoke("remove_local_model", { modelId: model.modelId });
  } catch (error) {
    const fallback = models.local.find((other) => other.isDefault && other !== model);
    if (error.code !== "local_model_in_use" || !fallback) return reportError(error);
    const moved = window.confirm(
      `This model is in use. Move what uses it to ${fallback.displayName} and remove it?`);
    if (moved) {
      await call("remove_local_model", {
        modelId: model.modelId, replacementModelId: fallback.modelId,
      });
    }
  }
}

function localModelRow(model) {
  const row = document.createElement("li");
  row.dataset.modelId = model.modelId;
  const name = document.createElement("span");
  showText(name, model.displayName);
  const state = document.createElement("span");
  state.classList.add("model-state");
  showText(state, model.isDefault ? `${model.state}, default` : model.state);
  row.append(name, state, button("Rename", () => renameLocalModel(model)));
  if (!model.isDefault) {
    row.append(button("Make default",
      () => call("set_default_local_model", { modelId: model.modelId })));
  }
  row.append(button("Verify again",
    () => call("reverify_local_model", { modelId: model.modelId })));
  if (!model.builtIn) row.append(button("Remove", () => removeLocalModel(model)));
  return row;
}

function renderLocalModels() {
  $("local-models").replaceChildren(...models.local.map(localModelRow));
  if (models.setup) renderDownloads($("model-downloads"), models.setup);
}

async function addLocalModel() {
  await call("add_local_model");
}

// --- profile ---------------------------------------------------------------------------------

function showProfile(profile) {
  $("profile-name").value = profile.displayName ?? "";
  $("profile-locale").value = profile.localeId;
  $("profile-appearance").value = profile.appearance === "light" ? "creme" : profile.appearance;
  $("profile-cloud").checked = profile.cloudPermitted;
}

async function loadProfile() {
  const profile = await call("get_profile_settings");
  if (profile !== undefined) showProfile(profile);
}

// What the form does not show is sent back as stored now, read just before the save.
async function saveProfile(event) {
  event.preventDefault();
  const stored = await call("get_profile_settings");
  if (stored === undefined) return;
  const displayName = $("profile-name").value.trim();
  const request = {
    operationId: crypto.randomUUID(),
    localeId: $("profile-locale").value.trim(),
    appearance: $("profile-appearance").value,
    cloudPermitted: $("profile-cloud").checked,
    personalization: stored.personalization,
  };
  if (displayName !== "") request.displayName = displayName;
  if (stored.defaultProviderId) request.defaultProviderId = stored.defaultProviderId;
  if (stored.defaultModelId) request.defaultModelId = stored.defaultModelId;
  const saved = await call("save_profile_settings", { request });
  if (saved === undefined) return;
  showText($("profile-state"), "Saved");
  await loadProfile();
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
  $("add-local-model").addEventListener("click", addLocalModel);
  $("profile").addEventListener("submit", saveProfile);
  onModelsChanged(renderLocalModels);
  // The catalog is refused until the agreement is accepted: it loads once it is.
  let providersLoaded = false;
  onModelsChanged(({ setup }) => {
    if (!setup?.licenseAccepted || providersLoaded) return;
    providersLoaded = true;
    loadProviders();
  });
  loadProfile();
  listen("catalog:updated", () => loadProviders());
  listen("vask://air-gap-mode-changed", showAirGap);
  call("get_enterprise_security_status").then((status) => {
    if (status !== undefined) showAirGap(status);
  });
}
