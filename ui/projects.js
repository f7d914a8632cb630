// The projects view (create, edit, archive, instructions, scratchpad, documents, undoable delete)
// and the files view (the artifacts the assistant made and proved, checked again at every listing,
// with undoable removal and the removal of entries whose files changed or went missing). Every
// write carries an operation id of its own, so a retried call is answered from the journal.
import { invoke } from "./bridge.js";
import { act, reportError } from "./errors.js";
import { showText } from "./render.js";

const $ = (id) => document.getElementById(id);
const operationId = () => crypto.randomUUID();

const state = {
  projects: [],
  selected: null,  // the project record shown in the detail
  scratchpad: null,
};

// One staged deletion at a time per kind: committed when its purge time comes, or when another
// deletion of that kind starts; the banner's Undo takes it back before that.
class HeldDeletion {
  constructor(banner, commands, key, reload) {
    this.banner = banner;
    this.commands = commands;  // { undo, commit }
    this.key = key;            // the request key of the entity id
    this.reload = reload;
    this.held = null;
  }

  hold(id, purgeAfterMs) {
    const wait = Math.max(0, (purgeAfterMs ?? Date.now()) - Date.now());
    this.held = { id, timer: setTimeout(() => this.settle(this.commands.commit), wait) };
    $(this.banner).hidden = false;
  }

  async settle(command) {
    const held = this.held;
    if (!held) return false;
    this.held = null;
    clearTimeout(held.timer);
    $(this.banner).hidden = true;
    const settled = await act(command, { request: { operationId: operationId(), [this.key]: held.id } });
    await this.reload();
    return settled.ok;
  }

  commit() { return this.settle(this.commands.commit); }
  undo() { return this.settle(this.commands.undo); }
}

const projectDeletion = new HeldDeletion(
  "project-undo-banner", { undo: "undo_project_deletion", commit: "commit_project_deletion" },
  "projectId", () => loadProjects());
const artifactDeletion = new HeldDeletion(
  "artifact-undo-banner", { undo: "undo_artifact_deletion", commit: "commit_artifact_deletion" },
  "artifactId", () => loadArtifacts());

function element(tag, properties = {}, text = null) {
  const made = Object.assign(document.createElement(tag), properties);
  if (text !== null) showText(made, text);
  return made;
}

// --- projects ----------------------------------------------------------------------------------

async function loadProjects() {
  try {
    state.projects = await invoke("list_projects", {
      includeArchived: $("show-archived-projects").checked,
    });
  } catch (error) {
    state.projects = [];
    reportError(error);
  }
  const still = state.projects.find((project) => project.projectId === state.selected?.projectId);
  if (!still) state.selected = null;
  else state.selected = still;
  renderProjectList();
  await showProject();
}

function renderProjectList() {
  const rows = state.projects.map((project) => {
    const row = element("li");
    row.dataset.projectId = project.projectId;
    const open = element("button", { type: "button", className: "chat-open" },
                         project.archivedAtMs === null ? project.name : `${project.name} (archived)`);
    open.addEventListener("click", () => {
      state.selected = project;
      renderProjectList();
      showProject();
    });
    if (state.selected?.projectId === project.projectId) {
      row.classList.add("selected");
      open.setAttribute("aria-current", "true");
    }
    row.append(open);
    return row;
  });
  $("project-list").replaceChildren(...rows);
  $("project-list-empty").hidden = state.projects.length > 0;
}

async function showProject() {
  const project = state.selected;
  $("project-body").hidden = !project;
  showText($("project-title"), project ? project.name : "No project selected");
  if (!project) return;
  clearDocumentFindings();
  $("project-name").value = project.name;
  $("project-description").value = project.description;
  $("project-policy").value = project.dataPolicy;
  $("project-instructions").value = project.instructions;
  showText($("archive-project"), project.archivedAtMs === null ? "Archive" : "Restore");
  try {
    const [scratchpad, documents] = await Promise.all([
      invoke("get_project_scratchpad", { projectId: project.projectId }),
      invoke("list_project_documents", { projectId: project.projectId }),
    ]);
    state.scratchpad = scratchpad;
    $("project-scratchpad").value = scratchpad.markdown;
    showText($("scratchpad-revision"), `Revision ${scratchpad.revision}`);
    $("project-documents").replaceChildren(...documents.map((document_) => {
      const row = element("li", {}, `${document_.displayName} (${document_.format})`);
      row.dataset.documentId = document_.documentId;
      return row;
    }));
    $("project-documents-empty").hidden = documents.length > 0;
  } catch (error) {
    reportError(error);
  }
}

// A cited passage as a label taken from its verified record; the model's text never makes one.
function citationItem(citation) {
  const item = element("li", { className: "citation" }, `${citation.citationId} ${citation.label}`);
  item.dataset.chunkId = citation.chunkId;
  item.dataset.documentId = citation.documentId;
  item.title = citation.heading;
  item.append(element("p", { className: "muted" }, citation.excerpt));
  return item;
}

function clearDocumentFindings() {
  $("project-document-results").replaceChildren();
  $("project-document-answer").replaceChildren();
}

async function searchDocuments(event) {
  event.preventDefault();
  clearDocumentFindings();
  const project = state.selected;
  if (!project) return;
  const outcome = await act("search_project_documents",
    { request: { projectId: project.projectId, query: $("project-document-query").value } });
  if (!outcome.ok) return;
  $("project-document-results").replaceChildren(...outcome.value.citations.map(citationItem));
}

async function askDocuments() {
  clearDocumentFindings();
  const project = state.selected;
  if (!project) return;
  const outcome = await act("ask_project_documents", {
    request: { operationId: operationId(), projectId: project.projectId,
               question: $("project-document-query").value },
  });
  if (!outcome.ok) return;
  $("project-document-answer").replaceChildren(...outcome.value.claims.map((claim) => {
    const item = element("li", { className: "claim" }, claim.text);
    item.append(element("ol", { className: "citations" }, null));
    item.lastChild.replaceChildren(...claim.citations.map(citationItem));
    return item;
  }));
}

// Replaces the selected project with `record` after a write and shows it.
async function projectWritten(outcome) {
  if (!outcome.ok) return;
  state.selected = outcome.value.value;
  await loadProjects();
}

async function createProject(event) {
  event.preventDefault();
  const name = $("new-project-name").value;
  const created = await act("create_project", { request: { operationId: operationId(), name } });
  if (!created.ok) return;
  $("new-project-name").value = "";
  await projectWritten(created);
}

async function saveDetails(event) {
  event.preventDefault();
  if (!state.selected) return;
  await projectWritten(await act("update_project", {
    request: {
      operationId: operationId(),
      projectId: state.selected.projectId,
      name: $("project-name").value,
      description: $("project-description").value,
      dataPolicy: $("project-policy").value,
    },
  }));
}

async function toggleArchive() {
  if (!state.selected) return;
  const archived = state.selected.archivedAtMs === null;
  if (archived) $("show-archived-projects").checked = true;
  await projectWritten(await act("archive_project", {
    request: { operationId: operationId(), projectId: state.selected.projectId, archived },
  }));
}

async function saveInstructions(event) {
  event.preventDefault();
  if (!state.selected) return;
  await projectWritten(await act("set_project_instructions", {
    request: {
      operationId: operationId(),
      projectId: state.selected.projectId,
      instructions: $("project-instructions").value,
    },
  }));
}

async function saveScratchpad(event) {
  event.preventDefault();
  if (!state.selected) return;
  const saved = await act("update_project_scratchpad", {
    request: {
      operationId: operationId(),
      projectId: state.selected.projectId,
      content: $("project-scratchpad").value,
    },
  });
  if (!saved.ok) return;
  state.scratchpad = saved.value.value;
  $("project-scratchpad").value = state.scratchpad.markdown;
  showText($("scratchpad-revision"), `Revision ${state.scratchpad.revision}`);
}

async function deleteProject() {
  if (!state.selected) return;
  await projectDeletion.commit();
  const projectId = state.selected.projectId;
  const staged = await act("stage_project_deletion", {
    request: { operationId: operationId(), projectId },
  });
  if (!staged.ok) return;
  projectDeletion.hold(projectId, staged.value.value?.purgeAfterMs);
  state.selected = null;
  await loadProjects();
}

// --- files -------------------------------------------------------------------------------------

const ARTIFACT_STATE_WORDS = { verified: "verified", changed: "changed", missing: "missing" };

async function loadArtifacts() {
  let artifacts = [];
  try {
    artifacts = await invoke("list_artifacts");
  } catch (error) {
    reportError(error);
  }
  $("artifact-list").replaceChildren(...artifacts.map((artifact) => {
    const row = element("li");
    row.dataset.artifactId = artifact.artifactId;
    row.dataset.state = artifact.verificationState;
    const stateWord = element("span", { className: "artifact-state" },
                              ARTIFACT_STATE_WORDS[artifact.verificationState] ?? "");
    stateWord.dataset.state = artifact.verificationState;
    const remove = element("button", { type: "button" }, "Remove");
    remove.setAttribute("aria-label", `Remove ${artifact.displayName}`);
    remove.addEventListener("click", () => deleteArtifact(artifact.artifactId));
    const actions = element("span", { className: "actions" });
    actions.append(remove);
    row.append(element("span", { className: "artifact-name" }, artifact.displayName),
               element("span", { className: "muted" }, ` ${artifact.kind} `), stateWord, actions);
    return row;
  }));
  $("artifact-list-empty").hidden = artifacts.length > 0;
}

async function deleteArtifact(artifactId) {
  await artifactDeletion.commit();
  const staged = await act("stage_artifact_deletion", {
    request: { operationId: operationId(), artifactId },
  });
  if (!staged.ok) return;
  artifactDeletion.hold(artifactId, staged.value.value?.purgeAfterMs);
  await loadArtifacts();
}

async function clearStale() {
  const cleared = await act("clear_stale_artifacts", { request: { operationId: operationId() } });
  if (cleared.ok) await loadArtifacts();
}

export function startProjects() {
  $("new-project").addEventListener("submit", createProject);
  $("show-archived-projects").addEventListener("change", loadProjects);
  $("project-edit").addEventListener("submit", saveDetails);
  $("archive-project").addEventListener("click", toggleArchive);
  $("delete-project").addEventListener("click", deleteProject);
  $("undo-project-delete").addEventListener("click", () => projectDeletion.undo());
  $("project-instructions-form").addEventListener("submit", saveInstructions);
  $("project-scratchpad-form").addEventListener("submit", saveScratchpad);
  $("project-document-search").addEventListener("submit", searchDocuments);
  $("project-document-ask").addEventListener("click", askDocuments);
  $("refresh-artifacts").addEventListener("click", loadArtifacts);
  $("clear-stale-artifacts").addEventListener("click", clearStale);
  $("undo-artifact-delete").addEventListener("click", () => artifactDeletion.undo());
}

// What each view reads when it is opened.
export const reloadView = { "projects-view": loadProjects, "artifacts-view": loadArtifacts };
