// What the page knows of the models: the local models, the connected cloud models and the setup
// state, reloaded together whenever one of them may have changed; and the controls of one
// artifact's download.
import { invoke, listen } from "./bridge.js";
import { showText } from "./render.js";

export const models = { local: [], cloud: [], setup: null };

const subscribers = new Set();
let reportError = () => {};

// Calls `handler(models)` after every reload.
export function onModelsChanged(handler) {
  subscribers.add(handler);
}

export async function reloadModels() {
  const [local, cloud, setup] = await Promise.allSettled([
    invoke("list_local_models"),
    invoke("list_cloud_model_connections"),
    invoke("get_setup_state"),
  ]);
  for (const outcome of [local, cloud, setup]) {
    if (outcome.status === "rejected") reportError(outcome.reason);
  }
  if (local.status === "fulfilled") models.local = local.value;
  if (cloud.status === "fulfilled") models.cloud = cloud.value;
  if (setup.status === "fulfilled") models.setup = setup.value;
  for (const handler of subscribers) handler(models);
}

export function startModels(onError) {
  reportError = onError;
  listen("vask://local-models-updated", () => reloadModels());
  return reloadModels();
}

// A refusal as the user reads it: its code and its text.
export function refusalText(error) {
  const value = error?.value;
  if (value && typeof value === "object" && value.code) {
    return `${value.code}: ${value.message ?? value.diagnostic ?? ""}`.trim();
  }
  return error?.message ?? String(error);
}

function megabytes(bytes) {
  return `${(Number(bytes ?? 0) / 1048576).toFixed(1)} MB`;
}

function statusLine(status) {
  if (!status) return "";
  const progress = status.totalBytes
    ? `${megabytes(status.receivedBytes)} of ${megabytes(status.totalBytes)}`
    : megabytes(status.receivedBytes);
  if (status.state === "failed") {
    return `failed: ${status.errorCode ?? ""} ${status.errorMessage ?? ""}`;
  }
  if (status.state === "idle") return "";
  if (status.state === "cancelled") return `paused at ${progress}`;
  return `${status.state} ${progress}`;
}

const RUNNING = new Set(["downloading", "verifying"]);

// The download controls of one artifact: start (or resume), pause, and a status line fed by the
// progress events and by polling the status while the download runs. A pause keeps the partial
// file; the next start resumes it.
export function downloadControls(artifactId) {
  const box = document.createElement("span");
  box.classList.add("download");
  box.dataset.artifactId = artifactId;
  const start = document.createElement("button");
  start.type = "button";
  start.classList.add("download-start");
  showText(start, "Download");
  const pause = document.createElement("button");
  pause.type = "button";
  pause.classList.add("download-pause");
  showText(pause, "Pause");
  const line = document.createElement("span");
  line.classList.add("download-status");
  box.append(start, pause, line);

  let polling = null;
  const show = (status) => {
    const running = RUNNING.has(status?.state);
    pause.hidden = !running;
    start.hidden = running;
    showText(start, status?.state === "cancelled" ? "Resume" : "Download");
    showText(line, statusLine(status));
    if (running && polling === null) polling = setInterval(poll, 500);
    if (!running && polling !== null) {
      clearInterval(polling);
      polling = null;
    }
  };
  async function poll() {
    if (!box.isConnected) {
      clearInterval(polling);
      polling = null;
      return;
    }
    try {
      show(await invoke("get_model_download_status", { artifactId }));
    } catch (error) {
      show(null);
      showText(line, refusalText(error));
    }
  }
  const stopListening = listen("model-download-progress", (progress) => {
    if (!box.isConnected) return stopListening();
    if (progress.artifactId !== artifactId) return;
    showText(line, statusLine({ ...progress, state: "downloading" }));
  });
  start.addEventListener("click", async () => {
    try {
      show(await invoke("download_model_artifact", { artifactId }));
    } catch (error) {
      showText(line, refusalText(error));
    }
  });
  pause.addEventListener("click", async () => {
    try {
      show(await invoke("cancel_model_download", { artifactId }));
    } catch (error) {
      showText(line, refusalText(error));
    }
  });
  show(null);
  poll();
  return box;
}

// Fills `list` with one row per downloadable model of the setup state: its file, its state and,
// unless it is ready, its download controls. Rows persist across calls so that a running
// download keeps its controls.
export function renderDownloads(list, setup) {
  const shown = new Map([...list.children].map((row) => [row.dataset.artifactId, row]));
  const rows = setup.models.map((model) => {
    const row = shown.get(model.artifactId) ?? document.createElement("li");
    row.dataset.artifactId = model.artifactId;
    row.dataset.state = model.state;
    if (!row.firstChild) {
      const name = document.createElement("span");
      showText(name, model.fileName);
      const state = document.createElement("span");
      state.classList.add("model-state");
      row.append(name, state, downloadControls(model.artifactId));
    }
    showText(row.querySelector(".model-state"), model.state);
    row.querySelector(".download").hidden = model.state === "ready";
    return row;
  });
  list.replaceChildren(...rows);
}
