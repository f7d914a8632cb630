// The chat header's agent controls: the picker showing the shown chat's agent, which switches it,
// and "New chat with…", which starts a chat already bound to the chosen agent.
import { invoke } from "./bridge.js";
import { act, reportError } from "./errors.js";
import { agentList, GENERAL_ASSISTANT_ID, onAgentsChanged } from "./agent_list.js";
import { showText } from "./render.js";

const $ = (id) => document.getElementById(id);

const state = {
  chat: null,          // the shown ChatSessionRecord
  agentId: null,       // its agent, once read
  openChat: async () => {},
};

function option(value, text) {
  const made = document.createElement("option");
  made.value = value;
  showText(made, text);
  return made;
}

function render() {
  const picker = $("agent-picker");
  const options = agentList.active.map((agent) => option(agent.agentId, agent.name));
  if (state.agentId && !agentList.active.some((agent) => agent.agentId === state.agentId)) {
    options.unshift(option(state.agentId, "Unavailable agent"));
  }
  picker.replaceChildren(...options);
  picker.value = state.agentId ?? "";
  picker.disabled = !state.chat || state.agentId === null;
  $("new-agent-chat").replaceChildren(
    option("", "New chat with…"),
    ...agentList.active.map((agent) => option(agent.agentId, agent.name)));
}

// Shows the agent of `chat` (a ChatSessionRecord, or null when no chat is shown). A chat
// without an agent of its own answers as the built-in assistant.
export async function showChatAgent(chat) {
  state.chat = chat;
  state.agentId = null;
  render();
  if (!chat) return;
  try {
    const binding = await invoke("get_chat_agent_binding", { sessionId: chat.id });
    if (state.chat?.id !== chat.id) return;
    state.agentId = binding.agentId ?? GENERAL_ASSISTANT_ID;
  } catch (error) {
    reportError(error);
  }
  render();
}

async function switchAgent() {
  const chat = state.chat;
  if (!chat) return;
  const set = await act("set_chat_agent", {
    request: {
      operationId: crypto.randomUUID(), sessionId: chat.id, agentId: $("agent-picker").value,
    },
  });
  if (set.ok && state.chat?.id === chat.id) {
    state.agentId = set.value.value.agentId ?? GENERAL_ASSISTANT_ID;
  }
  render();
}

async function startAgentChat() {
  const agentId = $("new-agent-chat").value;
  $("new-agent-chat").value = "";
  if (!agentId) return;
  const started = await act("start_agent_chat", {
    request: { operationId: crypto.randomUUID(), agentId },
  });
  if (started.ok) await state.openChat(started.value.value.session);
}

// `openChat(session)` lists and selects a chat the page did not make itself.
export function startChatAgents(openChat) {
  state.openChat = openChat;
  $("agent-picker").addEventListener("change", switchAgent);
  $("new-agent-chat").addEventListener("change", startAgentChat);
  onAgentsChanged(() => showChatAgent(state.chat));
  render();
}
