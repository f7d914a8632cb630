// The page's entry: the start screen polls the runtime status; once the runtime is ready the
// workspace (setup, chats, projects, agents, files and settings) opens, on the setup view while
// setup is incomplete.
import { reloadView as agentViews, startAgents } from "./agents.js";
import { invoke } from "./bridge.js";
import { startChats } from "./chats.js";
import { models, startModels } from "./models.js";
import { reloadView as projectViews, startProjects } from "./projects.js";
import { showText } from "./render.js";
import { startSettings } from "./settings.js";
import { startSetup } from "./setup.js";

const $ = (id) => document.getElementById(id);

// What each view reads when it is opened.
const reloadView = { ...projectViews, ...agentViews };

// Shows the view `viewId` of the workspace.
export function openView(viewId) {
  for (const button of document.querySelectorAll("#views button")) {
    const chosen = button.dataset.view === viewId;
    button.classList.toggle("selected", chosen);
    if (chosen) button.setAttribute("aria-current", "page");
    else button.removeAttribute("aria-current");
    $(button.dataset.view).hidden = !chosen;
  }
  if (Object.hasOwn(reloadView, viewId)) reloadView[viewId]();
}

async function openWorkspace() {
  $("start").hidden = true;
  $("workspace").hidden = false;
  for (const button of document.querySelectorAll("#views button")) {
    button.addEventListener("click", () => openView(button.dataset.view));
  }
  startSetup(openView);
  startChats(openView);
  startSettings();
  startProjects();
  startAgents();
  await startModels();
  if (models.setup && !models.setup.completed) openView("setup-view");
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
