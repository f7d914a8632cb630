// The agents view: the agents with their tone, favourite and archived state, a form that creates an
// agent (its model chosen automatically) or edits one, and favourite, archive and delete. Every
// write carries an operation id of its own, so a retried call is answered from the journal.
import { invoke } from "./bridge.js";
import { act, reportError } from "./errors.js";
import { GENERAL_ASSISTANT_ID, reloadAgents } from "./agent_list.js";
import { showText } from "./render.js";

const $ = (id) => document.getElementById(id);
const operationId = () => crypto.randomUUID();

const TRAITS = [
  "friendly", "concise", "professional", "curious",
  "methodical", "creative", "skeptical", "supportive",
];

const state = {
  agents: [],
  editing: null,  // the AgentRecord the form edits; null while it creates
  shown: null,    // the JSON of the listed agents
};

function element(tag, properties = {}, text = null) {
  const made = Object.assign(document.createElement(tag), properties);
  if (text !== null) showText(made, text);
  return made;
}

function selectionOf(agent) {
  return { mode: agent.routingMode, providerId: agent.providerId, modelId: agent.modelId };
}

// An update of `agent` that keeps everything `changes` does not name; the stored tone stays.
function updateRequest(agent, changes) {
  return {
    operationId: operationId(),
    agentId: agent.agentId,
    name: agent.name,
    description: agent.description,
    instructions: agent.instructions,
    personality: agent.personality,
    modelSelection: selectionOf(agent),
    modelPolicy: agent.modelPolicy,
    useAllEnabledMods: agent.useAllEnabledMods,
    boundModIds: agent.boundModIds,
    favorited: agent.favorited,
    ...changes,
  };
}

// --- the list ----------------------------------------------------------------------------------

// Reads the list again; the rows are rebuilt only when it changed, so that opening the view does
// not replace the control that has the focus.
async function loadAgentsView() {
  let agents = [];
  try {
    agents = await invoke("list_agents", { includeArchived: $("show-archived-agents").checked });
  } catch (error) {
    reportError(error);
  }
  const shown = JSON.stringify(agents);
  if (shown === state.shown) return;
  state.agents = agents;
  state.shown = shown;
  renderAgentList();
}

// A button `verb` of one agent's row, named with the agent's name for assistive technology.
function actionButton(verb, agent, handler) {
  const button = element("button", { type: "button" }, verb);
  button.setAttribute("aria-label", `${verb} ${agent.name}`);
  button.addEventListener("click", handler);
  return button;
}

function agentRow(agent) {
  const row = element("li");
  row.dataset.agentId = agent.agentId;
  const archived = agent.archivedAtMs !== null;
  row.dataset.favorited = String(agent.favorited);
  row.dataset.archived = String(archived);
  const words = element("span", { className: "agent-text" });
  const tone = element("span", { className: "agent-tone" });
  tone.dataset.tone = String(agent.avatarTone ?? "");
  tone.setAttribute("aria-hidden", "true");
  words.append(tone, element("span", { className: "agent-name" }, agent.name));
  if (agent.favorited) words.append(element("span", { className: "badge" }, "Favourite"));
  if (archived) words.append(element("span", { className: "badge muted" }, "Archived"));
  words.append(element("span", { className: "agent-description muted" }, agent.description));
  // A toggle: its pressed state says whether the agent is a favourite.
  const favourite = actionButton("Favourite", agent, () =>
    write("update_agent", updateRequest(agent, { favorited: !agent.favorited })));
  favourite.setAttribute("aria-pressed", String(agent.favorited));
  const actions = element("span", { className: "actions" });
  actions.append(actionButton("Edit", agent, () => editAgent(agent)), favourite);
  // The built-in assistant is every chat's fallback: the store refuses to archive or delete it.
  if (agent.agentId !== GENERAL_ASSISTANT_ID) {
    actions.append(
      actionButton(archived ? "Restore" : "Archive", agent, () => write("archive_agent", {
        operationId: operationId(), agentId: agent.agentId, archived: !archived,
      })),
      actionButton("Delete", agent, () => deleteAgent(agent)));
  }
  row.append(words, actions);
  return row;
}

function renderAgentList() {
  $("agent-list").replaceChildren(...state.agents.map(agentRow));
  $("agent-list-empty").hidden = state.agents.length > 0;
}

// Sends the agent write `command`; on success the view and the chat header's pickers reload.
async function write(command, request) {
  const written = await act(command, { request });
  if (!written.ok) return false;
  // The shared list first: it gives a new agent its tone before the view shows it.
  await reloadAgents();
  await loadAgentsView();
  return true;
}

async function deleteAgent(agent) {
  if (!window.confirm(`Delete ${agent.name}? Its chats move to the built-in assistant.`)) return;
  if (await write("delete_agent", { operationId: operationId(), agentId: agent.agentId }) &&
      state.editing?.agentId === agent.agentId) {
    resetForm();
  }
}

// --- the form ----------------------------------------------------------------------------------

function traitBoxes() {
  return [...$("agent-traits").querySelectorAll("input[type=checkbox]")];
}

function chosenTraits() {
  return traitBoxes().filter((box) => box.checked).map((box) => box.value);
}

function showModelNote(selection) {
  const named = [selection.providerId, selection.modelId].filter(Boolean).join(" / ");
  showText($("agent-model-note"), selection.mode === "automatic" || !named
    ? "The model is chosen automatically for each request."
    : `Model: ${named}`);
}

function resetForm() {
  state.editing = null;
  $("agent-form").reset();
  showText($("agent-form-heading"), "New agent");
  showText($("agent-save"), "Create agent");
  $("agent-cancel-edit").hidden = true;
  showModelNote({ mode: "automatic" });
}

function editAgent(agent) {
  state.editing = agent;
  $("agent-name").value = agent.name;
  $("agent-description").value = agent.description;
  $("agent-instructions").value = agent.instructions;
  for (const box of traitBoxes()) box.checked = agent.personality.traits.includes(box.value);
  showText($("agent-form-heading"), `Edit ${agent.name}`);
  showText($("agent-save"), "Save agent");
  $("agent-cancel-edit").hidden = false;
  showModelNote(selectionOf(agent));
  $("agent-name").focus();
}

async function saveAgent(event) {
  event.preventDefault();
  const fields = {
    name: $("agent-name").value,
    description: $("agent-description").value,
    instructions: $("agent-instructions").value,
  };
  const agent = state.editing;
  const saved = agent
    ? await write("update_agent", updateRequest(agent, {
      ...fields, personality: { ...agent.personality, traits: chosenTraits() },
    }))
    : await write("create_agent", {
      operationId: operationId(),
      ...fields,
      personality: { traits: chosenTraits() },
      modelSelection: { mode: "automatic" },
    });
  if (saved) resetForm();
}

export function startAgents() {
  $("agent-traits").append(...TRAITS.map((trait) => {
    const label = element("label", { className: "check" });
    label.append(element("input", { type: "checkbox", value: trait }),
                 ` ${trait[0].toUpperCase()}${trait.slice(1)}`);
    return label;
  }));
  $("agent-form").addEventListener("submit", saveAgent);
  $("agent-cancel-edit").addEventListener("click", resetForm);
  $("show-archived-agents").addEventListener("change", loadAgentsView);
  resetForm();
  // The shared list first: it gives agents without a tone theirs.
  reloadAgents().then(loadAgentsView);
}

// What the view reads when it is opened.
export const reloadView = { "agents-view": loadAgentsView };
