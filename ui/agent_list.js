// What the page knows of the agents: the ones not archived, reloaded after every agent change,
// for the chat header's pickers; the agents view reads its own list, archived ones included.
// An agent without an avatar tone gets one here, chosen from its id and stored once.
import { invoke } from "./bridge.js";
import { reportError } from "./errors.js";

// The assistant every chat falls back to; it cannot be archived or deleted.
export const GENERAL_ASSISTANT_ID = "agent_general_assistant";

export const agentList = { active: [] };

const subscribers = new Set();

// Calls `handler(agentList)` after every reload.
export function onAgentsChanged(handler) {
  subscribers.add(handler);
}

// The number of avatar tones the page draws, and the most the store takes in one call.
const TONES = 6;
const TONE_BATCH = 1000;

function toneFor(agentId) {
  let sum = 0;
  for (const character of agentId) sum += character.codePointAt(0);
  return sum % TONES;
}

// Stores a tone for the agents of `agents` that have none; true when it stored any.
async function assignTones(agents) {
  const untoned = agents.filter((agent) => agent.avatarTone === null).slice(0, TONE_BATCH);
  if (untoned.length === 0) return false;
  const tones = Object.fromEntries(untoned.map((agent) => [agent.agentId, toneFor(agent.agentId)]));
  return (await invoke("migrate_agent_avatar_tones", { tones })) > 0;
}

export async function reloadAgents() {
  try {
    agentList.active = await invoke("list_agents", { includeArchived: false });
    if (await assignTones(agentList.active)) {
      agentList.active = await invoke("list_agents", { includeArchived: false });
    }
  } catch (error) {
    reportError(error);
  }
  for (const handler of subscribers) handler(agentList);
}
