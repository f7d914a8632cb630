// The page's entry: the start screen polls the runtime status; once the runtime is ready the
// workspace (chats and settings) opens.
import { invoke } from "./bridge.js";
import { startChats } from "./chats.js";
import { showText } from "./render.js";
import { startSettings } from "./settings.js";

const $ = (id) => document.getElementById(id);

// Shows a failed call's text; the text is the application's, shown as text only.
function reportError(error) {
  showText($("error-line"), error?.message ?? String(error));
}

function openWorkspace() {
  $("start").hidden = true;
  $("workspace").hidden = false;
  for (const button of document.querySelectorAll("#views button")) {
    button.addEventListener("click", () => {
      for (const other of document.querySelectorAll("#views button")) {
        other.classList.toggle("selected", other === button);
        $(other.dataset.view).hidden = other !== button;
      }
    });
  }
  startChats(reportError);
  startSettings(reportError);
}

async function pollRuntimeStatus() {
  const stateLine = $("runtime-state");
  try {
    const status = await invoke("get_native_runtime_status");
    stateLine.dataset.state = status.state;
    showText(stateLine, status.state);
    if (status.state === "ready") {
      openWorkspace();
      return;
    }
    if (status.state === "failed") {
      showText($("runtime-detail"), `${status.code ?? ""} ${status.message ?? ""}`.trim());
      return;
    }
  } catch (error) {
    stateLine.dataset.state = "error";
    showText(stateLine, error.message);
  }
  setTimeout(pollRuntimeStatus, 250);
}

pollRuntimeStatus();
