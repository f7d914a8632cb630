// How a failure reads to the user: a sentence and, where there is one, the next step, from the
// page's catalogue; the code and the application's own text stay available for a disclosure.
import { invoke } from "./bridge.js";
import { catalogue } from "./catalogue.js";
import { showText } from "./render.js";

const has = (table, key) => typeof key === "string" && Object.hasOwn(table, key);

// The parts of `error` (a CommandError, an error record or a text): its code, when it has one,
// and the application's message.
function parts(error) {
  const value = error?.value ?? error;
  if (value && typeof value === "object") {
    return {
      code: typeof value.code === "string" ? value.code : undefined,
      message: String(value.diagnostic ?? value.message ?? error?.message ?? ""),
      titleKey: value.titleKey,
      remediationKey: value.remediationKey,
    };
  }
  const text = String(value ?? error?.message ?? "");
  // Some commands refuse with a bare code, or with "code: text".
  const coded = /^([a-z][a-z0-9]*(?:_[a-z0-9]+)+)(?::\s*(.*))?$/s.exec(text);
  if (coded && has(catalogue.codes, coded[1])) {
    return { code: coded[1], message: coded[2] ?? "" };
  }
  return { code: undefined, message: text };
}

// { text, next, code, diagnostic }: the sentence the user reads, the next step or "", and the
// code and message for the disclosure.
export function describeError(error) {
  const { code, message, titleKey, remediationKey } = parts(error);
  const key = has(catalogue.keys, titleKey) ? catalogue.keys[titleKey] : null;
  const remedy = has(catalogue.keys, remediationKey) ? catalogue.keys[remediationKey] : key;
  const text = has(catalogue.codes, code) ? catalogue.codes[code] : key?.title ?? message;
  const next = has(catalogue.nextSteps, code) ? catalogue.nextSteps[code] : remedy?.next ?? "";
  return { text: text || "Something went wrong.", next, code: code ?? "", diagnostic: message };
}

// The sentence and next step of `error` as one line.
export function errorSentence(error) {
  const { text, next } = describeError(error);
  return next ? `${text} ${next}` : text;
}

// Fills `element` with the failure: its sentence, its next step, and the code and the
// application's text under a disclosure.
export function showFailure(element, error) {
  const { text, next, code, diagnostic } = describeError(error);
  const sentence = document.createElement("p");
  sentence.className = "failure-text";
  showText(sentence, text);
  element.replaceChildren(sentence);
  if (next) {
    const step = document.createElement("p");
    step.className = "failure-next";
    showText(step, next);
    element.append(step);
  }
  if (code || (diagnostic && diagnostic !== text)) {
    const details = document.createElement("details");
    const summary = document.createElement("summary");
    showText(summary, "Details");
    const body = document.createElement("p");
    body.className = "failure-code";
    showText(body, [code, diagnostic].filter(Boolean).join(": "));
    details.append(summary, body);
    element.append(details);
  }
}

const errorLine = () => document.getElementById("error-line");

// Shows `error` in the workspace's error line, until the next success clears it.
export function reportError(error) {
  showFailure(errorLine(), error);
  errorLine().hidden = false;
}

export function clearError() {
  errorLine().replaceChildren();
  errorLine().hidden = true;
}

// Runs the user's action `command`: its success clears the error line, its failure shows there.
// Gives { ok, value } or { ok: false, error }.
export async function act(command, args = {}) {
  try {
    const value = await invoke(command, args);
    clearError();
    return { ok: true, value };
  } catch (error) {
    reportError(error);
    return { ok: false, error };
  }
}
