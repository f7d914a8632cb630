// What the page knows of the models: the local models, the connected cloud models and the setup
// state, reloaded together whenever one of them may have changed; which of them can answer now
// and why not; and the controls of one artifact's download.
import { invoke, listen } from "./bridge.js";
import { errorSentence, reportError } from "./errors.js";
import { showText } from "./render.js";

export const models = { local: [], cloud: [], setup: null };

const subscribers = new Set();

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

export function startModels() {
  listen("vask://local-models-updated", () => reloadModels());
  return reloadModels();
}

// The built-in model's file is the first artifact the setup state lists.
function builtInArtifactState() {
  return models.setup?.models?.[0]?.state;
}

const LOCAL_STATE_WORDS = {
  ready: "ready",
  missing: "not on this computer",
  changed: "file changed",
};

// What the user reads as a local model's state.
export function localModelStateText(model) {
  if (model.builtIn && model.state !== "ready") {
    return builtInArtifactState() === "unpinned" ? "not included in this build" : "not downloaded";
  }
  return LOCAL_STATE_WORDS[model.state] ?? model.state;
}

// Why the local model cannot answer now, or null when it can.
export function localModelUnavailability(model) {
  return model.state === "ready" ? null : localModelStateText(model);
}

// The choice that a new chat should be bound to: the default on-device model when it can
// answer, else another on-device model that can, else a connected cloud model, else automatic
// routing when its model is ready; the default on-device model when nothing can answer.
export function answeringSelection() {
  const ready = models.local.filter((model) => model.state === "ready");
  const local = ready.find((model) => model.isDefault) ?? ready[0];
  if (local) return { mode: "on_device", modelId: local.modelId };
  const cloud = models.cloud[0];
  if (cloud) {
    return { mode: "cloud", providerId: cloud.providerId, modelId: cloud.verifiedModelId };
  }
  if (models.setup?.routingModelReady) return { mode: "automatic" };
  const fallback = models.local.find((model) => model.isDefault);
  return fallback ? { mode: "on_device", modelId: fallback.modelId } : { mode: "on_device" };
}

// --- downloads -------------------------------------------------------------------------------

function sizeText(bytes) {
  const value = Number(bytes ?? 0);
  if (value >= 1073741824) return `${(value / 1073741824).toFixed(2)} GB`;
  return `${(value / 1048576).toFixed(1)} MB`;
}

function durationText(seconds) {
  if (!Number.isFinite(seconds) || seconds < 0) return "";
  if (seconds < 60) return `${Math.ceil(seconds)} s left`;
  if (seconds < 3600) return `${Math.ceil(seconds / 60)} min left`;
  return `${(seconds / 3600).toFixed(1)} h left`;
}

const RUNNING = new Set(["downloading", "verifying"]);

// The download controls of one artifact: start (or resume), pause, a progress bar and a line with
// the bytes, the rate and the time left, fed by the progress events and by polling the status
// while the download runs. A pause keeps the partial file; the next start resumes it.
export function downloadControls(artifactId) {
  const box = document.createElement("div");
  box.classList.add("download");
  box.dataset.artifactId = artifactId;
  const start = document.createElement("button");
  start.type = "button";
  start.classList.add("download-start");
  const pause = document.createElement("button");
  pause.type = "button";
  pause.classList.add("download-pause");
  showText(pause, "Pause");
  const bar = document.createElement("progress");
  bar.max = 1;
  bar.value = 0;
  bar.setAttribute("aria-label", `Download of ${artifactId}`);
  const line = document.createElement("span");
  line.classList.add("download-status");
  line.setAttribute("role", "status");
  line.setAttribute("aria-live", "polite");
  box.append(start, pause, bar, line);

  let polling = null;
  let rate = null;  // { bytes, at, perSecond }
  const showBytes = (received, total) => {
    const now = performance.now();
    if (rate && received > rate.bytes && now > rate.at) {
      const sample = ((received - rate.bytes) * 1000) / (now - rate.at);
      // A smoothed rate, so that the time left does not jump with every event.
      const perSecond = rate.perSecond ? rate.perSecond * 0.7 + sample * 0.3 : sample;
      rate = { bytes: received, at: now, perSecond };
    } else if (!rate) {
      rate = { bytes: received, at: now, perSecond: 0 };
    }
    bar.hidden = !total;
    if (total) bar.value = Math.min(1, received / total);
    const pieces = [total ? `${sizeText(received)} of ${sizeText(total)}` : sizeText(received)];
    if (rate.perSecond > 0) {
      pieces.push(`${sizeText(rate.perSecond)}/s`);
      if (total) pieces.push(durationText((total - received) / rate.perSecond));
    }
    showText(line, pieces.join(" · "));
  };
  const show = (status) => {
    const running = RUNNING.has(status?.state);
    pause.hidden = !running;
    start.hidden = running;
    showText(start, status?.state === "cancelled" ? "Resume" : "Download");
    if (running) {
      showBytes(status.receivedBytes, status.totalBytes);
    } else {
      rate = null;
      bar.hidden = !(status?.state === "cancelled" && status.totalBytes);
      if (!bar.hidden) bar.value = status.receivedBytes / status.totalBytes;
      showText(line, status?.state === "failed"
        ? errorSentence({ code: status.errorCode, message: status.errorMessage })
        : status?.state === "cancelled" ? `Paused at ${sizeText(status.receivedBytes)}`
        : status?.state === "completed" ? "Downloaded" : "");
    }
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
      showText(line, errorSentence(error));
    }
  }
  const stopListening = listen("model-download-progress", (progress) => {
    if (!box.isConnected) return stopListening();
    if (progress.artifactId !== artifactId) return;
    showBytes(progress.receivedBytes, progress.totalBytes);
  });
  const press = (command) => async () => {
    try {
      show(await invoke(command, { artifactId }));
    } catch (error) {
      showText(line, errorSentence(error));
    }
  };
  start.addEventListener("click", press("download_model_artifact"));
  pause.addEventListener("click", press("cancel_model_download"));
  show(null);
  poll();
  return box;
}

const ARTIFACT_STATE_WORDS = {
  ready: "ready",
  missing: "not downloaded",
  changed: "file changed",
  unpinned: "not included in this build",
};

// Fills `list` with one row per downloadable model of the setup state: its file, its state and,
// when this build can download it and it is not ready, its download controls. Rows persist
// across calls so that a running download keeps its controls.
export function renderDownloads(list, setup) {
  const shown = new Map([...list.children].map((row) => [row.dataset.artifactId, row]));
  const rows = setup.models.map((model) => {
    const row = shown.get(model.artifactId) ?? document.createElement("li");
    row.dataset.artifactId = model.artifactId;
    row.dataset.state = model.state;
    if (!row.firstChild) {
      const name = document.createElement("span");
      name.className = "model-name";
      showText(name, model.fileName);
      const state = document.createElement("span");
      state.classList.add("model-state");
      row.append(name, state);
    }
    // A file this build pins without an address cannot be fetched: it reads as not included.
    const downloadable = model.state !== "ready" && model.downloadable === true;
    const state = model.state === "missing" && !downloadable ? "unpinned" : model.state;
    showText(row.querySelector(".model-state"), ARTIFACT_STATE_WORDS[state] ?? state);
    const controls = row.querySelector(".download");
    if (downloadable && !controls) row.append(downloadControls(model.artifactId));
    if (!downloadable && controls) controls.remove();
    return row;
  });
  list.replaceChildren(...rows);
}
