// The page's side of the bridge to the application: calls go to the host's message handler, and
// the host hands back answers and events through window.__vaskBridge.deliver.

// A refused or failed call. `value` is the error as the application sent it: a text, or an error
// record with a `code`.
export class CommandError extends Error {
  constructor(value) {
    super(typeof value === "string" ? value : String(value?.message ?? JSON.stringify(value)));
    this.value = value;
    this.code = typeof value === "object" && value !== null ? value.code : undefined;
  }
}

const pending = new Map();
const listeners = new Map();

function call(message) {
  return new Promise((resolve, reject) => {
    pending.set(message.id, { resolve, reject });
    window.webkit.messageHandlers.vask.postMessage(message).catch((refusal) => {
      pending.delete(message.id);
      reject(new CommandError(String(refusal?.message ?? refusal)));
    });
  });
}

// Calls the application's command `command` with `args`; resolves with its result.
export function invoke(command, args = {}) {
  return call({ id: crypto.randomUUID(), command, args });
}

// Calls `handler(payload)` for every event `event` sent to this window.
export function listen(event, handler) {
  if (!listeners.has(event)) listeners.set(event, new Set());
  listeners.get(event).add(handler);
  return () => listeners.get(event).delete(handler);
}

function deliver(messages) {
  for (const message of messages) {
    if (message.kind === "answer") {
      const waiting = pending.get(message.id);
      if (!waiting) continue;
      pending.delete(message.id);
      if ("ok" in message) waiting.resolve(message.ok);
      else waiting.reject(new CommandError(message.error));
    } else if (message.kind === "event") {
      for (const handler of listeners.get(message.event) ?? []) {
        try {
          handler(message.payload);
        } catch (error) {
          console.error(error);
        }
      }
    }
  }
}

window.__vaskBridge = Object.freeze({ deliver, call });
