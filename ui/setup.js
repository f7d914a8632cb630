// The setup view, driven by the setup state: accept the agreement, then add a GGUF model through
// the native picker, download the built-in models, or connect a cloud provider in the settings.
import { invoke } from "./bridge.js";
import { onModelsChanged, refusalText, reloadModels, renderDownloads } from "./models.js";
import { showText } from "./render.js";

const $ = (id) => document.getElementById(id);

let openView = () => {};

function showRefusal(error) {
  showText($("setup-error"), refusalText(error));
}

function renderSetup({ setup, cloud }) {
  if (!setup) return;
  $("setup-license").hidden = setup.licenseAccepted;
  $("setup-models").hidden = !setup.licenseAccepted;
  // A connected cloud model is enough to chat with, even before a local model is ready.
  $("setup-done").hidden = !(setup.completed || (setup.licenseAccepted && cloud.length > 0));
  showText($("setup-state"), setup.completed ? "Setup is complete." :
    setup.licenseAccepted ? "Add or download a model, or connect a cloud provider." :
    "Accept the agreement to continue.");
  renderDownloads($("setup-downloads"), setup);
}

async function acceptLicense() {
  try {
    await invoke("accept_license");
    await reloadModels();
  } catch (error) {
    showRefusal(error);
  }
}

async function addLocalModel() {
  try {
    // null: the picker was cancelled.
    const added = await invoke("add_local_model");
    if (added !== null) await reloadModels();
  } catch (error) {
    showRefusal(error);
  }
}

// Opens the setup view until setup is complete; `open(viewId)` switches the workspace's view.
export function startSetup(open) {
  openView = open;
  $("accept-license").addEventListener("click", acceptLicense);
  $("setup-add-model").addEventListener("click", addLocalModel);
  $("setup-provider").addEventListener("click", () => openView("settings-view"));
  $("setup-finish").addEventListener("click", () => openView("chats-view"));
  onModelsChanged(renderSetup);
}
