// The settings view: cloud providers as a list with their state, one provider's controls beside
// it; local models and their downloads; the profile; saved memory; and air-gap mode. API keys are typed into
// password fields, sent once, and the field is cleared after the call whatever its outcome; a
// key is never shown or kept by the page.
import { invoke, listen } from "./bridge.js";
import { act, reportError } from "./errors.js";
import {
  localModelStateText, models, onModelsChanged, reloadModels, renderDownloads,
} from "./models.js";
import { showText } from "./render.js";

let catalog = [];
// Provider id → "verified" or "failed": the outcome of this session's last connect or verify.
const outcomes = new Map();
// The provider whose controls are open: a provider id, the custom form, or none.
let opened = null;
const CUSTOM = "custom-provider-form";

const $ = (id) => document.getElementById(id);

function providerId(entry) {
  return entry.providerId ?? entry.id;
}

function providerName(entry) {
  return entry.displayName ?? entry.name ?? providerId(entry);
}

function modelIds(entry) {
  return (entry.models ?? []).map(
    (model) => (typeof model === "string" ? model : model.modelId ?? model.id));
}

// "not connected", "connected", "verified" or "failed".
function providerState(id) {
  if (outcomes.get(id) === "failed") return "failed";
  if (!models.cloud.some((connection) => connection.providerId === id)) return "not connected";
  return outcomes.get(id) === "verified" ? "verified" : "connected";
}

function element(tag, properties = {}, text = null) {
  const made = Object.assign(document.createElement(tag), properties);
  if (text !== null) showText(made, text);
  return made;
}

function button(text, onClick, type = "button") {
  const made = element("button", { type }, text);
  made.addEventListener("click", onClick);
  return made;
}

// A control with its visible label.
function labelled(text, control) {
  const label = element("label", { className: "field" });
  label.append(element("span", { className: "field-label" }, text), control);
  return label;
}

// --- cloud providers -------------------------------------------------------------------------

function renderProviderList() {
  const rows = catalog.map((entry) => {
    const id = providerId(entry);
    const row = element("li");
    row.dataset.providerId = id;
    const open = button("", () => openProvider(id));
    open.className = "provider-open";
    open.setAttribute("aria-expanded", String(opened === id));
    open.setAttribute("aria-controls", "provider-detail");
    const status = providerState(id);
    open.append(element("span", { className: "provider-name" }, providerName(entry)),
                element("span", { className: `provider-state state-${status.replace(" ", "-")}` },
                        status));
    row.append(open);
    if (opened === id) row.classList.add("selected");
    return row;
  });
  const custom = element("li");
  const openCustom = button("Add a custom provider…", () => openProvider(CUSTOM));
  openCustom.className = "provider-open";
  openCustom.setAttribute("aria-expanded", String(opened === CUSTOM));
  custom.append(openCustom);
  if (opened === CUSTOM) custom.classList.add("selected");
  $("providers").replaceChildren(...rows, custom);
}

function openProvider(id) {
  opened = id;
  renderProviderList();
  renderProviderDetail();
  $("providers").querySelector("li.selected")?.scrollIntoView({ block: "nearest" });
  const first = $("provider-detail").querySelector("select, input, button");
  first?.focus();
}

// Runs a provider command and notes its outcome for the list.
async function providerCall(id, command, args, success) {
  const done = await act(command, args);
  if (success !== null) outcomes.set(id, done.ok ? success : "failed");
  await reloadModels();
  return done;
}

function renderProviderDetail() {
  const detail = $("provider-detail");
  const custom = $("custom-provider");
  custom.hidden = opened !== CUSTOM;
  const entry = catalog.find((candidate) => providerId(candidate) === opened);
  const panel = $("provider-controls");
  panel.hidden = !entry;
  $("provider-detail-empty").hidden = opened !== null;
  detail.dataset.providerId = opened ?? "";
  if (!entry) return;
  const id = providerId(entry);
  const modelChoice = element("select", { id: "provider-model" });
  for (const modelId of modelIds(entry)) {
    modelChoice.append(element("option", { value: modelId }, modelId));
  }
  if (entry.defaultModelId) modelChoice.value = entry.defaultModelId;
  const key = element("input", { id: "provider-key", type: "password", autocomplete: "off" });
  const connect = button("Connect", async (event) => {
    event.preventDefault();
    const apiKey = key.value;
    key.value = "";
    await providerCall(id, "connect_cloud_provider",
                       { providerId: id, modelId: modelChoice.value, apiKey }, "verified");
  }, "submit");
  const verify = button("Verify", () => providerCall(
    id, "verify_saved_cloud_provider", { providerId: id, modelId: modelChoice.value }, "verified"));
  const remove = button("Remove key", async () => {
    const removed = await providerCall(id, "delete_cloud_provider_credential",
                                       { providerId: id }, null);
    if (removed.ok) outcomes.delete(id);
    renderProviderList();
  });
  const heading = element("h3", { id: "provider-heading" }, providerName(entry));
  const status = element("p", { className: "provider-status", role: "status" },
                         `State: ${providerState(id)}`);
  const form = element("form", { className: "provider-form" });
  form.setAttribute("aria-labelledby", "provider-heading");
  const actions = element("div", { className: "actions" });
  actions.append(connect, verify, remove);
  form.append(labelled("Model", modelChoice), labelled("API key", key), actions);
  panel.replaceChildren(heading, status, form);
}

export async function loadProviders() {
  try {
    const entries = await invoke("get_cloud_provider_catalog");
    catalog = Array.isArray(entries) ? entries : [];
  } catch (error) {
    catalog = [];
    reportError(error);
  }
  renderProviderList();
  renderProviderDetail();
}

async function connectCustomProvider(event) {
  event.preventDefault();
  const key = $("custom-key");
  const apiKey = key.value;
  key.value = "";
  const displayName = $("custom-name").value.trim();
  showText($("custom-state"), "");
  const connected = await act("connect_custom_provider", {
    displayName,
    baseUrl: $("custom-url").value,
    apiKey,
    modelIds: $("custom-models").value.split(",").map((id) => id.trim()).filter(Boolean),
  });
  if (connected.ok) {
    const id = connected.value?.providerId;
    if (id) outcomes.set(id, "verified");
    showText($("custom-state"), `Connected to ${displayName || id || "the custom provider"}.`);
  }
  await reloadModels();
  await loadProviders();
}

// --- local models ----------------------------------------------------------------------------

async function renameLocalModel(model) {
  const displayName = window.prompt("New name", model.displayName);
  if (displayName === null) return;
  await act("rename_local_model", { modelId: model.modelId, displayName });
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
      await act("remove_local_model", {
        modelId: model.modelId, replacementModelId: fallback.modelId,
      });
    }
  }
}

function localModelRow(model) {
  const row = element("li");
  row.dataset.modelId = model.modelId;
  row.dataset.state = model.state;
  const state = localModelStateText(model);
  row.append(element("span", { className: "model-name" }, model.displayName),
             element("span", { className: "model-state" }, state));
  if (model.isDefault) row.append(element("span", { className: "badge" }, "used for new chats"));
  const actions = element("span", { className: "actions" });
  const label = (verb) => `${verb} ${model.displayName}`;
  const rename = button("Rename", () => renameLocalModel(model));
  rename.setAttribute("aria-label", label("Rename"));
  actions.append(rename);
  if (!model.isDefault && model.state === "ready") {
    const makeDefault = button("Make default",
      () => act("set_default_local_model", { modelId: model.modelId }));
    makeDefault.setAttribute("aria-label", `Use ${model.displayName} for new chats`);
    actions.append(makeDefault);
  }
  // The built-in model's file can be checked only when this build includes it.
  if (!model.builtIn || state !== "not included in this build") {
    const verify = button("Verify again",
      () => act("reverify_local_model", { modelId: model.modelId }));
    verify.setAttribute("aria-label", label("Verify again"));
    actions.append(verify);
  }
  if (!model.builtIn) {
    const remove = button("Remove", () => removeLocalModel(model));
    remove.setAttribute("aria-label", label("Remove"));
    actions.append(remove);
  }
  row.append(actions);
  return row;
}

function renderLocalModels() {
  $("local-models").replaceChildren(...models.local.map(localModelRow));
  if (models.setup) renderDownloads($("model-downloads"), models.setup);
  renderProviderList();
}

// --- saved memory ----------------------------------------------------------------------------

function memoryRow(record) {
  const row = element("li");
  row.dataset.recordId = record.recordId;
  row.append(element("span", { className: "memory-content" }, record.content));
  const remove = button("Delete", () => deleteMemory(record));
  remove.setAttribute("aria-label", `Delete saved memory: ${record.content}`);
  row.append(remove);
  return row;
}

// A read: it reports its own failure but leaves the error line alone when it succeeds, so a
// refusal the user has just caused stays visible.
async function loadMemories() {
  let listed;
  try {
    listed = await invoke("list_internal_memories", {
      request: { operationId: crypto.randomUUID() },
    });
  } catch (error) {
    reportError(error);
    return;
  }
  $("saved-memories").replaceChildren(...listed.records.map(memoryRow));
  $("saved-memories-empty").hidden = listed.records.length > 0;
}

async function deleteMemory(record) {
  const deleted = await act("delete_internal_memory", {
    request: { operationId: crypto.randomUUID(), recordId: record.recordId },
  });
  if (deleted.ok) await loadMemories();
}

// --- profile ---------------------------------------------------------------------------------

function showProfile(profile) {
  $("profile-name").value = profile.displayName ?? "";
  $("profile-locale").value = profile.localeId;
  $("profile-appearance").value = profile.appearance === "light" ? "creme" : profile.appearance;
  $("profile-cloud").checked = profile.cloudPermitted;
}

async function loadProfile() {
  try {
    showProfile(await invoke("get_profile_settings"));
  } catch (error) {
    reportError(error);
  }
}

// What the form does not show is sent back as stored now, read just before the save.
async function saveProfile(event) {
  event.preventDefault();
  const stored = await act("get_profile_settings");
  if (!stored.ok) return;
  const displayName = $("profile-name").value.trim();
  const request = {
    operationId: crypto.randomUUID(),
    localeId: $("profile-locale").value.trim(),
    appearance: $("profile-appearance").value,
    cloudPermitted: $("profile-cloud").checked,
    personalization: stored.value.personalization,
  };
  if (displayName !== "") request.displayName = displayName;
  if (stored.value.defaultProviderId) request.defaultProviderId = stored.value.defaultProviderId;
  if (stored.value.defaultModelId) request.defaultModelId = stored.value.defaultModelId;
  const saved = await act("save_profile_settings", { request });
  if (!saved.ok) return;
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
  const result = await act("set_air_gap_mode", {
    request: { operationId: crypto.randomUUID(), enabled },
  });
  if (!result.ok) $("air-gap").checked = !enabled;
}

export function startSettings() {
  $("sync-catalog").addEventListener("click", async () => {
    if ((await act("sync_cloud_provider_catalog")).ok) await loadProviders();
  });
  $("custom-provider").addEventListener("submit", connectCustomProvider);
  $("air-gap").addEventListener("change", switchAirGap);
  $("add-local-model").addEventListener("click", () => act("add_local_model"));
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
  document.querySelector('[data-view="settings-view"]')?.addEventListener("click", loadMemories);
  listen("catalog:updated", () => loadProviders());
  listen("vask://air-gap-mode-changed", showAirGap);
  invoke("get_enterprise_security_status").then(showAirGap, reportError);
}
