// The chat view: the chat list (create, rename, delete with undo), the messages of the selected
// chat, the composer (send, steer, cancel, clear queue, files attached by the picker or dropped on
// the window), the chat's model and each turn's state beside its message, and the streamed answer
// of the turn.
import { invoke, listen } from "./bridge.js";
import { startChatAgents, showChatAgent } from "./chat_agent.js";
import { act, clearError, reportError, showFailure } from "./errors.js";
import {
  answeringSelection, localModelUnavailability, models, onModelsChanged,
} from "./models.js";
import { showMarkdown, showText } from "./render.js";

const UNDO_MS_FALLBACK = 10000;
// How close to the bottom the message list counts as followed, in pixels.
const FOLLOW_SLACK = 48;

const state = {
  chats: [],
  selected: null,       // the selected ChatSessionRecord
  streams: new Map(),   // turn id → { element, text }
  turns: new Map(),     // turn id → { sessionId, element (the user's message), state }
  heldDeletion: null,   // { sessionId, timer }
  nextSelection: null,  // the model chosen for the next new chat, when the user chose one
  attachments: new Map(),  // session id → the ChatAttachmentRecords not sent yet
};

// The window host sends the local paths of files dropped on the window under this event.
const FILES_DROPPED_EVENT = "vask://files-dropped";

let openView = () => {};

// The pages a turn's navigation can name that this page has: the view showing each, and the part
// of it to bring into sight.
const NAVIGATION_PAGES = {
  chat: { view: "chats-view" },
  projects: { view: "projects-view" },
  artifacts: { view: "artifacts-view" },
  settings: { view: "settings-view" },
  profile: { view: "settings-view", part: "profile" },
};

const TURN_STATE_WORDS = {
  queued: "Queued",
  answering: "Answering…",
  done: "Done",
  failed: "Failed",
  cancelled: "Cancelled",
};

const $ = (id) => document.getElementById(id);

function operationId() {
  return crypto.randomUUID();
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
    const open = document.createElement("button");
    open.type = "button";
    open.className = "chat-open";
    showText(open, chat.title || "Untitled chat");
    if (state.selected?.id === chat.id) open.setAttribute("aria-current", "true");
    open.addEventListener("click", () => selectChat(chat));
    item.append(open);
    item.dataset.sessionId = chat.id;
    if (state.selected?.id === chat.id) item.classList.add("selected");
    // The row itself answers a click too, as the list used to.
    item.addEventListener("click", (event) => {
      if (event.target === item) selectChat(chat);
    });
    list.append(item);
  }
  $("chat-list-empty").hidden = state.chats.length > 0;
}

// Creates a chat bound to a model that can answer now and selects it; the new chat, or null.
async function createChat() {
  const created = await act("create_chat_session_with_context", {
    request: {
      operationId: operationId(),
      modelSelection: state.nextSelection ?? answeringSelection(),
    },
  });
  if (!created.ok) return null;
  state.nextSelection = null;
  await loadChats();
  await selectChat(created.value.value);
  return created.value.value;
}

async function renameChat() {
  if (!state.selected) return;
  const title = window.prompt("New name", state.selected.title ?? "");
  if (title === null) return;
  const renamed = await act("rename_chat_session", {
    request: { operationId: operationId(), sessionId: state.selected.id, title },
  });
  if (!renamed.ok) return;
  state.selected = renamed.value.value;
  showText($("chat-title"), renamed.value.value.title);
  await loadChats();
}

// Releases the held deletion (its timer and banner) and sends `command` for it; true when sent.
async function settleHeldDeletion(command) {
  const held = state.heldDeletion;
  if (!held) return false;
  state.heldDeletion = null;
  clearTimeout(held.timer);
  $("undo-banner").hidden = true;
  const settled = await act(command, {
    request: { operationId: operationId(), sessionId: held.sessionId },
  });
  return settled.ok;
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
  const staged = await act("stage_chat_session_deletion", {
    request: { operationId: operationId(), sessionId },
  });
  if (!staged.ok) return;
  holdDeletion(sessionId, staged.value.value?.purgeAfterMs);
  state.selected = null;
  showConversation();
  renderModelPicker();
  showChatAgent(null);
  await loadChats();
}

async function undoDeletion() {
  if (await settleHeldDeletion("undo_chat_session_deletion")) await loadChats();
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

// True while the user has not scrolled the message list up from its end.
function following() {
  const list = $("messages");
  return list.scrollHeight - list.scrollTop - list.clientHeight <= FOLLOW_SLACK;
}

function keepFollowing(wasFollowing) {
  if (wasFollowing) $("messages").scrollTop = $("messages").scrollHeight;
}

// A message of `role` at the end of the list (or of `container`, when given).
function messageElement(role, container = null) {
  const item = document.createElement("li");
  item.classList.add("message", role);
  const label = document.createElement("span");
  label.className = "message-role";
  showText(label, role === "user" ? "You" : role === "assistant" ? "Assistant" : role);
  const body = document.createElement("div");
  body.className = "message-body";
  item.append(label, body);
  if (container) {
    container.append(item);
    return item;
  }
  const wasFollowing = following();
  $("messages").append(item);
  keepFollowing(wasFollowing);
  return item;
}

function bodyOf(item) {
  return item.querySelector(".message-body");
}

// Gives each code block of a rendered answer a button that copies its text.
function addCopyButtons(element) {
  for (const block of element.querySelectorAll("pre")) {
    const copy = document.createElement("button");
    copy.type = "button";
    copy.className = "copy-code";
    showText(copy, "Copy");
    copy.setAttribute("aria-label", "Copy code");
    copy.addEventListener("click", async () => {
      try {
        await navigator.clipboard.writeText(block.querySelector("code")?.textContent ?? "");
        showText(copy, "Copied");
      } catch {
        showText(copy, "Copy failed");
      }
      setTimeout(() => showText(copy, "Copy"), 1500);
    });
    const frame = document.createElement("div");
    frame.className = "code-block";
    block.replaceWith(frame);
    frame.append(copy, block);
  }
}

function showAnswer(item, text) {
  const body = bodyOf(item);
  showMarkdown(body, text);
  addCopyButtons(body);
}

// Shows one stored message: answers as Markdown, everything else as text.
export function showMessage(role, content, container = null) {
  const item = messageElement(role, container);
  if (role === "assistant") showAnswer(item, content);
  else showText(bodyOf(item), content);
  return item;
}

// Lists the files a message was sent with (each an attachment summary or record) under it.
function showMessageAttachments(item, attachments) {
  if (!Array.isArray(attachments) || attachments.length === 0) return;
  const list = document.createElement("ul");
  list.className = "attachment-chips message-attachments";
  list.setAttribute("aria-label", "Attached files");
  for (const attachment of attachments) {
    const chip = document.createElement("li");
    chip.dataset.attachmentId = attachment.attachmentId;
    showText(chip, attachment.displayName);
    list.append(chip);
  }
  bodyOf(item).after(list);
}

// Lists the files a turn made and proved (the successful receipts naming an artifact) under its
// answer: the file's name and its receipt.
function showMessageDeliverables(item, receipts) {
  if (!item || !Array.isArray(receipts)) return;
  const made = receipts.filter((receipt) => receipt.status === "success" &&
                                            typeof receipt.nativeResult?.artifactId === "string");
  if (made.length === 0) return;
  const list = document.createElement("ul");
  list.className = "message-deliverables";
  list.setAttribute("aria-label", "Files made");
  for (const receipt of made) {
    const row = document.createElement("li");
    row.dataset.artifactId = receipt.nativeResult.artifactId;
    row.dataset.receiptId = receipt.receiptId;
    showText(row, `${receipt.nativeResult.displayName} \u00b7 verified \u00b7 receipt ` +
                  receipt.receiptId);
    list.append(row);
  }
  bodyOf(item).after(list);
}

function setStatus(text) {
  showText($("turn-state"), text);
}

function showConversation() {
  const title = state.selected ? state.selected.title || "Untitled chat" : "No chat selected";
  showText($("chat-title"), title);
  $("messages").replaceChildren();
  $("conversation-empty").hidden = Boolean(state.selected);
  state.streams.clear();
  setStatus("");
  for (const turn of state.turns.values()) turn.element = null;
}

// --- the chat's model ------------------------------------------------------------------------

// Every model with whether it can answer now: the local models, the connected cloud models, and
// "Automatic" once model supply reports the router model ready.
function modelChoices() {
  const choices = [];
  if (models.setup?.routingModelReady) {
    choices.push({ label: "Automatic", selection: { mode: "automatic" }, reason: null });
  }
  for (const model of models.local) {
    choices.push({
      label: model.displayName,
      selection: { mode: "on_device", modelId: model.modelId },
      reason: localModelUnavailability(model),
    });
  }
  for (const connection of models.cloud) {
    choices.push({
      label: `${connection.providerId} / ${connection.verifiedModelId}`,
      selection: {
        mode: "cloud", providerId: connection.providerId, modelId: connection.verifiedModelId,
      },
      reason: null,
    });
  }
  return choices;
}

function bindingOf(chat) {
  return { mode: chat.routingMode, modelId: chat.modelId, providerId: chat.providerId };
}

function sameSelection(a, b) {
  return a.mode === b.mode &&
    (a.mode === "automatic" ||
     ((a.modelId ?? undefined) === (b.modelId ?? undefined) &&
      (a.providerId ?? undefined) === (b.providerId ?? undefined)));
}

// The model picker shows the selected chat's model, or with no chat the one a new chat will use.
// A model that cannot answer is listed, disabled, with the reason; a binding no longer offered
// stays shown as the current choice.
function renderModelPicker() {
  const picker = $("model-picker");
  const chat = state.selected;
  const current = chat ? bindingOf(chat) : state.nextSelection ?? answeringSelection();
  const choices = modelChoices();
  if (!choices.some((choice) => sameSelection(current, choice.selection))) {
    const label = current.mode === "automatic" ? "Automatic" :
      [current.providerId, current.modelId].filter(Boolean).join(" / ") || "No model";
    choices.unshift({ label, selection: null, reason: "not available" });
  }
  picker.replaceChildren(...choices.map((choice, index) => {
    const option = document.createElement("option");
    option.value = String(index);
    showText(option, choice.reason ? `${choice.label} (${choice.reason})` : choice.label);
    option.dataset.label = choice.label;
    option.disabled = choice.reason !== null;
    option.selected = choice.selection === null || sameSelection(current, choice.selection);
    return option;
  }));
  showText($("model-note"), chat ? "" : "New chats use this model.");
  picker.onchange = async () => {
    const selection = choices[Number(picker.value)].selection;
    if (!state.selected) {
      state.nextSelection = selection;
      return;
    }
    const updated = await act("update_chat_session_context", {
      request: { operationId: operationId(), sessionId: state.selected.id, modelSelection: selection },
    });
    if (updated.ok) state.selected = updated.value.value;
    else renderModelPicker();
  };
}

async function selectChat(chat) {
  state.selected = chat;
  renderChatList();
  renderModelPicker();
  showChatAgent(chat);
  showConversation();
  renderAttachmentChips();
  await loadMessages();
}

// Shows the stored messages of the selected chat before whatever was sent or streamed into it
// while they loaded.
async function loadMessages() {
  const sessionId = state.selected?.id;
  if (!sessionId) return;
  try {
    const messages = await invoke("list_chat_messages", { sessionId });
    if (state.selected?.id !== sessionId) return;
    const stored = document.createDocumentFragment();
    for (const message of messages) {
      const item = showMessage(message.role, message.content, stored);
      if (message.role === "user") showMessageAttachments(item, message.metadata?.attachments);
      else showMessageDeliverables(item, message.metadata?.turnEvidence?.nativeReceipts);
    }
    $("messages").prepend(stored);
    $("messages").scrollTop = $("messages").scrollHeight;
  } catch (error) {
    reportError(error);
  }
}

// --- turns -----------------------------------------------------------------------------------

// Sets the state of turn `turnId` beside its message and in the status line.
function setTurnState(turnId, turnState, failure = null) {
  const turn = state.turns.get(turnId);
  if (!turn) return;
  turn.state = turnState;
  turn.failure = failure;
  if (turn.sessionId === state.selected?.id) setStatus(TURN_STATE_WORDS[turnState]);
  const item = turn.element;
  if (!item?.isConnected) return;
  item.dataset.turnState = turnState;
  showText(item.querySelector(".turn-state"), TURN_STATE_WORDS[turnState]);
  const box = item.querySelector(".turn-failure");
  box.hidden = failure === null;
  if (failure) showFailure(box, failure);
  else box.replaceChildren();
}

// The user's message of a turn, with the place for its state and its failure.
function userTurnElement(message) {
  const item = showMessage("user", message);
  const badge = document.createElement("span");
  badge.className = "turn-state";
  const failure = document.createElement("div");
  failure.className = "turn-failure";
  failure.setAttribute("role", "alert");
  failure.hidden = true;
  item.append(badge, failure);
  return item;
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
  const wasFollowing = following();
  stream.text += delta;
  showText(bodyOf(stream.element), stream.text);
  keepFollowing(wasFollowing);
}

// Renders the streamed answer of `turnId` as Markdown: the finished answer `text` when the turn
// gave one (a part may have streamed while the chat was not shown), else what streamed.
export function finishStream(turnId, text = null) {
  const stream = state.streams.get(turnId);
  if (!stream) return;
  stream.element.classList.remove("streaming");
  showAnswer(stream.element, typeof text === "string" ? text : stream.text);
  state.streams.delete(turnId);
}

// Shows how the turn ended in the shown chat: what streamed becomes the rendered answer.
function showTurnEnd(payload) {
  if (payload.status === "failed") {
    finishStream(payload.turnId);
    return;
  }
  // An answer ready before the answer stage (the tool loop's, or a direct action's report)
  // streams nothing: it is shown from the finished turn.
  const answer = payload.result?.assistantMessage?.content;
  const wasFollowing = following();
  if (!state.streams.has(payload.turnId) && typeof answer === "string") {
    showMessage("assistant", answer).dataset.turnId = payload.turnId;
  }
  finishStream(payload.turnId, answer);
  const answered = [...$("messages").querySelectorAll(".message.assistant")]
    .findLast((item) => item.dataset.turnId === payload.turnId);
  showMessageDeliverables(answered, payload.result?.nativeReceipts);
  keepFollowing(wasFollowing);
  loadChats();
  openNavigationTarget(payload.result?.navigationTarget);
}

// --- composer --------------------------------------------------------------------------------

function updateSendButton() {
  $("send").disabled = $("prompt").value.trim() === "";
}

// The files attached to the selected chat and not sent yet, as chips with a remove button.
function renderAttachmentChips() {
  const list = $("attachment-chips");
  const attached = state.attachments.get(state.selected?.id) ?? [];
  list.replaceChildren(...attached.map((attachment) => {
    const chip = document.createElement("li");
    chip.dataset.attachmentId = attachment.attachmentId;
    const name = document.createElement("span");
    showText(name, attachment.displayName);
    const remove = document.createElement("button");
    remove.type = "button";
    showText(remove, "×");
    remove.setAttribute("aria-label", `Remove ${attachment.displayName}`);
    remove.addEventListener("click", () => removeAttachment(attachment));
    chip.append(name, remove);
    return chip;
  }));
  list.hidden = attached.length === 0;
}

// Adds the records a command answered to the chat's unsent files (a repeated answer adds none).
function keepAttachments(sessionId, records) {
  const attached = state.attachments.get(sessionId) ?? [];
  for (const record of records) {
    if (!attached.some((known) => known.attachmentId === record.attachmentId)) attached.push(record);
  }
  state.attachments.set(sessionId, attached);
  if (state.selected?.id === sessionId) renderAttachmentChips();
}

// Runs `command` for the selected chat (made first when there is none) with a new operation.
async function addAttachments(command, extra = {}) {
  if (!state.selected && !(await createChat())) return;
  const sessionId = state.selected.id;
  const added = await act(command, { request: { operationId: operationId(), sessionId, ...extra } });
  if (added.ok) keepAttachments(sessionId, added.value);
}

async function removeAttachment(attachment) {
  const sessionId = attachment.sessionId;
  const removed = await act("remove_chat_attachment", {
    request: { attachmentId: attachment.attachmentId, sessionId },
  });
  if (!removed.ok) return;
  const attached = state.attachments.get(sessionId) ?? [];
  state.attachments.set(sessionId, attached.filter((a) => a.attachmentId !== attachment.attachmentId));
  if (state.selected?.id === sessionId) renderAttachmentChips();
}

// Files dropped on the window arrive as paths from the window host while the chats are shown.
function takeDroppedFiles(payload) {
  const paths = Array.isArray(payload?.paths) ? payload.paths : [];
  if (paths.length === 0 || $("chats-view").hidden) return;
  addAttachments("import_chat_attachments", { paths });
}

// The composer shows where files may be dropped; the page itself takes no file (the host does).
function watchDrops() {
  const composer = $("composer");
  const mark = (on) => composer.classList.toggle("drop-target", on);
  for (const target of [window, composer]) {
    target.addEventListener("dragover", (event) => {
      event.preventDefault();
      mark(true);
    });
    target.addEventListener("drop", (event) => {
      event.preventDefault();
      mark(false);
    });
  }
  composer.addEventListener("dragleave", () => mark(false));
}

function failTurnElement(item, error) {
  showFailure(item.querySelector(".turn-failure"), error);
  item.querySelector(".turn-failure").hidden = false;
  item.dataset.turnState = "failed";
  showText(item.querySelector(".turn-state"), TURN_STATE_WORDS.failed);
}

// Notes a turn this page sent, keeping a state its events may have reported already.
function trackTurn(turnId, sessionId, item) {
  item.dataset.userTurnId = turnId;
  const known = state.turns.get(turnId);
  state.turns.set(turnId, { sessionId, element: item, state: known?.state ?? "queued" });
  setTurnState(turnId, known?.state ?? "queued", known?.failure ?? null);
}

// A message with files is sent as one turn naming them, answered when the turn ends; the files
// then belong to that turn and leave the composer.
async function sendWithAttachments(sessionId, message, attached, item) {
  state.attachments.delete(sessionId);
  renderAttachmentChips();
  const turnId = `turn_${crypto.randomUUID().replaceAll("-", "")}`;
  trackTurn(turnId, sessionId, item);
  const submitted = await act("submit_chat_turn", {
    request: {
      operationId: operationId(),
      turnId,
      sessionId,
      prompt: message,
      attachmentIds: attached.map((attachment) => attachment.attachmentId),
    },
  });
  if (!submitted.ok) {
    // Nothing was sent: the files stay attached for another try.
    keepAttachments(sessionId, attached);
    setTurnState(turnId, "failed", submitted.error ?? {});
    return;
  }
  const payload = { status: "completed", sessionId, turnId, result: submitted.value };
  noteTurn(payload, "done");
  if (state.selected?.id === sessionId) showTurnEnd(payload);
}

async function send(event) {
  event?.preventDefault();
  const prompt = $("prompt");
  const message = prompt.value.trim();
  if (message === "") return;
  if (!state.selected && !(await createChat())) return;
  const sessionId = state.selected.id;
  const item = userTurnElement(message);
  prompt.value = "";
  updateSendButton();
  const attached = state.attachments.get(sessionId) ?? [];
  if (attached.length > 0) {
    showMessageAttachments(item, attached);
    await sendWithAttachments(sessionId, message, attached, item);
    return;
  }
  const queued = await act("queue_turn", { sessionId, message });
  if (!queued.ok) {
    failTurnElement(item, queued.error);
    return;
  }
  // Events of the turn may have come before the answer to queue_turn.
  trackTurn(queued.value.turnId, sessionId, item);
}

// Enter sends; Shift+Enter breaks the line.
function composerKey(event) {
  if (event.key !== "Enter" || event.shiftKey || event.isComposing) return;
  event.preventDefault();
  if (!$("send").disabled) send();
}

async function sessionCommand(command, extra = {}) {
  if (!state.selected) return null;
  const done = await act(command, { sessionId: state.selected.id, ...extra });
  return done.ok ? done.value : null;
}

async function clearQueue() {
  const sessionId = state.selected?.id;
  if (!(await sessionCommand("clear_queue"))) return;
  for (const [turnId, turn] of state.turns) {
    if (turn.sessionId === sessionId && turn.state === "queued") setTurnState(turnId, "cancelled");
  }
}

// A turn that ran an in-app navigation names the page to open.
function openNavigationTarget(target) {
  const page = Object.hasOwn(NAVIGATION_PAGES, target ?? "") ? NAVIGATION_PAGES[target] : null;
  if (!page) return;
  openView(page.view);
  if (page.part) $(page.part).scrollIntoView();
}

// A turn's events may name a turn this page has not seen queued yet: it is noted, so that the
// answer to queue_turn finds its state.
function noteTurn(payload, turnState, failure = null) {
  const turn = state.turns.get(payload.turnId);
  if (turn) {
    if (turn.state !== turnState) setTurnState(payload.turnId, turnState, failure);
    return;
  }
  state.turns.set(payload.turnId, {
    sessionId: payload.sessionId, element: null, state: turnState, failure,
  });
}

function listenToTurns() {
  listen("turn:response_delta", (payload) => {
    noteTurn(payload, "answering");
    if (payload.sessionId !== state.selected?.id) return;
    appendDelta(payload.turnId, payload.delta);
  });
  listen("turn:step_started", (payload) => noteTurn(payload, "answering"));
  listen("vask://queued-turn-finished", (payload) => {
    const failed = payload.status === "failed";
    const ended = !failed ? "done" : payload.error?.code === "turn_cancelled" ? "cancelled" : "failed";
    noteTurn(payload, ended, failed ? payload.error ?? {} : null);
    if (payload.sessionId === state.selected?.id) showTurnEnd(payload);
  });
}

// `open(viewId)` switches the workspace's view.
export function startChats(open) {
  openView = open;
  $("new-chat").addEventListener("click", createChat);
  $("rename-chat").addEventListener("click", renameChat);
  $("delete-chat").addEventListener("click", deleteChat);
  $("undo-delete").addEventListener("click", undoDeletion);
  $("composer").addEventListener("submit", send);
  $("prompt").addEventListener("keydown", composerKey);
  $("prompt").addEventListener("input", updateSendButton);
  $("steer").addEventListener("click", () => {
    const steerText = $("prompt").value.trim();
    if (steerText === "") return;
    $("prompt").value = "";
    updateSendButton();
    sessionCommand("steer_active_turn", { steerText });
  });
  $("cancel-turn").addEventListener("click", () => sessionCommand("cancel_active_turn"));
  $("clear-queue").addEventListener("click", clearQueue);
  $("attach").addEventListener("click", () => addAttachments("choose_chat_attachments"));
  listen(FILES_DROPPED_EVENT, takeDroppedFiles);
  watchDrops();
  window.addEventListener("pagehide", commitHeldDeletion);
  listenToTurns();
  onModelsChanged(renderModelPicker);
  startChatAgents(async (chat) => {
    await loadChats();
    await selectChat(chat);
  });
  updateSendButton();
  showConversation();
  loadChats();
  resumeHeldDeletion();
  clearError();
}
