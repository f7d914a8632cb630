// The chat view: the chat list (create, rename, delete with undo), the messages of the selected
// chat, the composer (send, steer, cancel, clear queue) and the streamed answer of the turn.
import { invoke, listen } from "./bridge.js";
import { showMarkdown, showText } from "./render.js";
import { models, onModelsChanged } from "./models.js";

const UNDO_MS_FALLBACK = 10000;

const state = {
  chats: [],
  selected: null,       // the selected ChatSessionRecord
  streams: new Map(),   // turn id → { element, text }
  heldDeletion: null,   // { sessionId, timer }
};

let reportError = () => {};
let openView = () => {};

// The pages a turn's navigation can name that this page has: the view showing each, and the part
// of it to bring into sight.
const NAVIGATION_PAGES = {
  chat: { view: "chats-view" },
  settings: { view: "settings-view" },
  profile: { view: "settings-view", part: "profile" },
};

const $ = (id) => document.getElementById(id);

function operationId() {
  return crypto.randomUUID();
}

function setTurnState(text) {
  showText($("turn-state"), text);
}

// --- chat list -------------------------------------------------------------------------------

async function loadChats() {
  try {
    state.chats = await invoke("list_chat_sessions", { includeArchived: false });
  } catch (error) {
    state.chats = [];
    reportError(error);
  }
  // A turn may have given the selected chat its title.
  const selected = state.chats.find((chat) => chat.id === state.selected?.id);
  if (selected) {
    state.selected = selected;
    showText($("chat-title"), selected.title || "Untitled chat");
  }
  renderChatList();
}

function renderChatList() {
  const list = $("chat-list");
  list.replaceChildren();
  for (const chat of state.chats) {
    const item = document.createElement("li");
    showText(item, chat.title || "Untitled chat");
    item.dataset.sessionId = chat.id;
    if (state.selected?.id === chat.id) item.classList.add("selected");
    item.addEventListener("click", () => selectChat(chat));
    list.append(item);
  }
}

async function createChat() {
  try {
    const created = await invoke("create_chat_session_with_context", {
      request: { operationId: operationId(), modelSelection: { mode: "on_device" } },
    });
    await loadChats();
    selectChat(created.value);
  } catch (error) {
    reportError(error);
  }
}

async function renameChat() {
  if (!state.selected) return;
  const title = window.prompt("New name", state.selected.title ?? "");
  if (title === null) return;
  try {
    const renamed = await invoke("rename_chat_session", {
      request: { operationId: operationId(), sessionId: state.selected.id, title },
    });
    state.selected = renamed.value;
    showText($("chat-title"), renamed.value.title);
    await loadChats();
  } catch (error) {
    reportError(error);
  }
}

// Releases the held deletion (its timer and banner) and sends `command` for it; true when sent.
async function settleHeldDeletion(command) {
  const held = state.heldDeletion;
  if (!held) return false;
  state.heldDeletion = null;
  clearTimeout(held.timer);
  $("undo-banner").hidden = true;
  try {
    await invoke(command, {
      request: { operationId: operationId(), sessionId: held.sessionId },
    });
    return true;
  } catch (error) {
    reportError(error);
    return false;
  }
}

// One staged deletion is held at a time: a new deletion first commits the held one.
async function commitHeldDeletion() {
  await settleHeldDeletion("commit_chat_session_deletion");
}

function holdDeletion(sessionId, purgeAfterMs) {
  const wait = Math.max(0, (purgeAfterMs ?? Date.now() + UNDO_MS_FALLBACK) - Date.now());
  state.heldDeletion = { sessionId, timer: setTimeout(commitHeldDeletion, wait) };
  $("undo-banner").hidden = false;
}

async function deleteChat() {
  if (!state.selected) return;
  await commitHeldDeletion();
  const sessionId = state.selected.id;
  try {
    const staged = await invoke("stage_chat_session_deletion", {
      request: { operationId: operationId(), sessionId },
    });
    holdDeletion(sessionId, staged.value?.purgeAfterMs);
    state.selected = null;
    showConversation();
    await loadChats();
  } catch (error) {
    reportError(error);
  }
}

async function undoDeletion() {
  if (!(await settleHeldDeletion("undo_chat_session_deletion"))) return;
  try {
    await loadChats();
  } catch (error) {
    reportError(error);
  }
}

// On opening, the most recently staged deletion is held again with its timer.
async function resumeHeldDeletion() {
  try {
    const staged = await invoke("list_recoverable_chat_deletions");
    const last = staged.at(-1);
    if (last) holdDeletion(last.sessionId, last.purgeAfterMs);
  } catch (error) {
    reportError(error);
  }
}

// --- messages --------------------------------------------------------------------------------

function messageElement(role) {
  const item = document.createElement("li");
  item.classList.add(role);
  $("messages").append(item);
  return item;
}

// Shows one stored message: answers as Markdown, everything else as text.
export function showMessage(role, content) {
  const item = messageElement(role);
  if (role === "assistant") showMarkdown(item, content);
  else showText(item, content);
  return item;
}

function showConversation() {
  const title = state.selected ? state.selected.title || "Untitled chat" : "No chat selected";
  showText($("chat-title"), title);
  $("messages").replaceChildren();
  state.streams.clear();
  setTurnState("");
}

// The chat's model: a local model, a connected cloud model, or "Automatic" once model supply
// reports the router model ready. A chat bound to something no longer offered keeps that binding
// as its shown choice.
function modelChoices() {
  const choices = [];
  if (models.setup?.routingModelReady) {
    choices.push({ label: "Automatic", selection: { mode: "automatic" } });
  }
  for (const model of models.local) {
    choices.push({
      label: model.displayName,
      selection: { mode: "on_device", modelId: model.modelId },
    });
  }
  for (const connection of models.cloud) {
    choices.push({
      label: `${connection.providerId} / ${connection.verifiedModelId}`,
      selection: {
        mode: "cloud", providerId: connection.providerId, modelId: connection.verifiedModelId,
      },
    });
  }
  return choices;
}

function isChatsChoice(chat, selection) {
  return chat.routingMode === selection.mode &&
    (selection.mode === "automatic" ||
     (chat.modelId === selection.modelId &&
      (chat.providerId ?? undefined) === selection.providerId));
}

function renderModelPicker() {
  const picker = $("model-picker");
  const chat = state.selected;
  const choices = modelChoices();
  if (chat && !choices.some((choice) => isChatsChoice(chat, choice.selection))) {
    const current = chat.routingMode === "automatic" ? "Automatic" :
      [chat.providerId, chat.modelId].filter(Boolean).join(" / ");
    choices.unshift({ label: current, selection: null });
  }
  picker.replaceChildren(...choices.map((choice, index) => {
    const option = document.createElement("option");
    option.value = String(index);
    showText(option, choice.label);
    option.disabled = choice.selection === null;
    option.selected = Boolean(chat) &&
      (choice.selection === null || isChatsChoice(chat, choice.selection));
    return option;
  }));
  picker.onchange = async () => {
    if (!state.selected) return;
    try {
      const updated = await invoke("update_chat_session_context", {
        request: {
          operationId: operationId(),
          sessionId: state.selected.id,
          modelSelection: choices[Number(picker.value)].selection,
        },
      });
      state.selected = updated.value;
    } catch (error) {
      reportError(error);
      renderModelPicker();
    }
  };
}

async function selectChat(chat) {
  state.selected = chat;
  renderChatList();
  renderModelPicker();
  showConversation();
  await loadMessages();
}

async function loadMessages() {
  if (!state.selected) return;
  try {
    const messages = await invoke("list_chat_messages", { sessionId: state.selected.id });
    $("messages").replaceChildren();
    for (const message of messages) showMessage(message.role, message.content);
  } catch (error) {
    reportError(error);
  }
}

// A streamed answer grows as plain text and is rendered as Markdown once the turn ends.
export function appendDelta(turnId, delta) {
  let stream = state.streams.get(turnId);
  if (!stream) {
    const element = messageElement("assistant");
    element.classList.add("streaming");
    element.dataset.turnId = turnId;
    stream = { element, text: "" };
    state.streams.set(turnId, stream);
  }
  stream.text += delta;
  showText(stream.element, stream.text);
}

// A turn that failed keeps what it streamed, marked with the failure's code.
export function finishStream(turnId, failureCode = null) {
  const stream = state.streams.get(turnId);
  if (!stream) return;
  stream.element.classList.remove("streaming");
  showMarkdown(stream.element, stream.text);
  if (failureCode) stream.element.dataset.outcome = failureCode;
  state.streams.delete(turnId);
}

// --- composer --------------------------------------------------------------------------------

async function send(event) {
  event.preventDefault();
  const prompt = $("prompt");
  const message = prompt.value.trim();
  if (!state.selected || message === "") return;
  showMessage("user", message);
  prompt.value = "";
  try {
    await invoke("queue_turn", { sessionId: state.selected.id, message });
    setTurnState("queued");
  } catch (error) {
    reportError(error);
  }
}

async function sessionCommand(command, extra = {}) {
  if (!state.selected) return;
  try {
    await invoke(command, { sessionId: state.selected.id, ...extra });
  } catch (error) {
    reportError(error);
  }
}

async function showTurnStates() {
  try {
    const records = await invoke("list_activity_records");
    const mine = (Array.isArray(records) ? records : []).filter(
      (record) => record.sessionId === state.selected?.id);
    const last = mine.at(-1);
    if (last?.state) setTurnState(last.state);
  } catch (error) {
    reportError(error);
  }
}

// A turn that ran an in-app navigation names the page to open.
function openNavigationTarget(target) {
  const page = Object.hasOwn(NAVIGATION_PAGES, target ?? "") ? NAVIGATION_PAGES[target] : null;
  if (!page) return;
  openView(page.view);
  if (page.part) $(page.part).scrollIntoView();
}

function listenToTurns() {
  listen("turn:response_delta", (payload) => {
    if (payload.sessionId !== state.selected?.id) return;
    appendDelta(payload.turnId, payload.delta);
  });
  for (const [event, word] of [["turn:step_started", "started"], ["turn:step_completed", "done"]]) {
    listen(event, (payload) => {
      if (payload.sessionId !== state.selected?.id) return;
      setTurnState(`step ${payload.step ?? ""} ${word}`);
    });
  }
  listen("vask://queued-turn-finished", (payload) => {
    if (payload.sessionId !== state.selected?.id) return;
    if (payload.status === "failed") {
      const code = payload.error?.code ?? "failed";
      finishStream(payload.turnId, code);
      setTurnState(code);
    } else {
      // An answer ready before the answer stage (the tool loop's, or a direct action's report)
      // streams nothing: it is shown from the finished turn.
      const answer = payload.result?.assistantMessage?.content;
      if (!state.streams.has(payload.turnId) && typeof answer === "string") {
        showMessage("assistant", answer);
      }
      finishStream(payload.turnId);
      setTurnState("completed");
      showTurnStates();
      loadChats();
      openNavigationTarget(payload.result?.navigationTarget);
    }
  });
}

// `open(viewId)` switches the workspace's view.
export function startChats(onError, open) {
  reportError = onError;
  openView = open;
  $("new-chat").addEventListener("click", createChat);
  $("rename-chat").addEventListener("click", renameChat);
  $("delete-chat").addEventListener("click", deleteChat);
  $("undo-delete").addEventListener("click", undoDeletion);
  $("composer").addEventListener("submit", send);
  $("steer").addEventListener("click", () => {
    const steerText = $("prompt").value.trim();
    if (steerText === "") return;
    $("prompt").value = "";
    sessionCommand("steer_active_turn", { steerText });
  });
  $("cancel-turn").addEventListener("click", () => sessionCommand("cancel_active_turn"));
  $("clear-queue").addEventListener("click", () => sessionCommand("clear_queue"));
  window.addEventListener("pagehide", commitHeldDeletion);
  listenToTurns();
  onModelsChanged(renderModelPicker);
  loadChats();
  resumeHeldDeletion();
}
