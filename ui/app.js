// The page's entry: shows the runtime status until the runtime is ready.
import { invoke } from "./bridge.js";

const stateLine = document.getElementById("runtime-state");

async function pollRuntimeStatus() {
  try {
    const status = await invoke("get_native_runtime_status");
    stateLine.dataset.state = status.state;
    stateLine.textContent = status.state === "failed" ? `Failed: ${status.message}` : status.state;
    if (status.state === "ready" || status.state === "failed") return;
  } catch (error) {
    stateLine.dataset.state = "error";
    stateLine.textContent = String(error);
  }
  setTimeout(pollRuntimeStatus, 250);
}

pollRuntimeStatus();
