// The setup view, driven by the setup state: accept the agreement, then add a GGUF model through
// the native picker, download the built-in models, or connect a cloud provider in the settings.
// It lists the user's models with their state and which one new chats use.
import { act } from "./errors.js";
import {
  localModelStateText, models, onModelsChanged, reloadModels, renderDownloads,
} from "./models.js";
import { showText } from "./render.js";

const $ = (id) => document.getElementById(id);

let openView = () => {};

// Setup can be left once something can answer: a ready on-device model or a connected cloud one.
function canChat(setup, cloud) {
  return setup.completed ||
    (setup.licenseAccepted && (cloud.length > 0 || models.local.some((m) => m.state === "ready")));
}

function renderOwnModels() {
  const own = models.local.filter((model) => !model.builtIn);
  $("setup-own-empty").hidden = own.length > 0;
  $("setup-own-models").replaceChildren(...own.map((model) => {
    const row = document.createElement("li");
    row.dataset.modelId = model.modelId;
    row.dataset.state = model.state;
    const name = document.createElement("span");
    name.className = "model-name";
    showText(name, model.displayName);
    const state = document.createElement("span");
    state.className = "model-state";
    showText(state, localModelStateText(model));
    row.append(name, state);
    if (model.isDefault) {
      const badge = document.createElement("span");
      badge.className = "badge";
      showText(badge, "used for new chats");
      row.append(badge);
    }
    return row;
  }));
}

function renderSetup({ setup, cloud }) {
  if (!setup) return;
  $("setup-license").hidden = setup.licenseAccepted;
  $("setup-models").hidden = !setup.licenseAccepted;
  $("setup-done").hidden = !canChat(setup, cloud);
  showText($("setup-state"), setup.completed ? "Setup is complete." :
    setup.licenseAccepted ? "Add a model, download one, or connect a cloud provider." :
    "Read and accept the agreement to continue.");
  renderOwnModels();
  renderDownloads($("setup-downloads"), setup);
}

async function acceptLicense() {
  if ((await act("accept_license")).ok) await reloadModels();
}

async function addLocalModel() {
  // A null value: the picker was cancelled.
  const added = await act("add_local_model");
  if (added.ok && added.value !== null) await reloadModels();
}

// Opens the setup view until setup is complete; `open(viewId)` switches the workspace's view.
export function startSetup(open) {
  openView = open;
  $("accept-license").addEventListener("click", acceptLicense);
  $("setup-add-model").addEventListener("click", addLocalModel);
  $("setup-provider").addEventListener("click", () => openView("settings-view"));
  $("setup-finish").addEventListener("click", () => {
    openView("chats-view");
    $("prompt").focus();
  });
  onModelsChanged(renderSetup);
}
