// The journaled writes that change agents: creation (with the memories an import brings along),
// update, archive and restore, and deletion. Each checks its whole request before the write
// lock, runs under the journal ("agent.create", "agent.update", "agent.archive", "agent.delete")
// and answers the committed result, or the stored one when its operation id is repeated.
// Archiving or deleting an agent moves its chats to the built-in general assistant, which
// itself can be neither archived nor deleted.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "data/agent_records.hpp"
#include "data/mutation_result.hpp"
#include "data/native_data_error.hpp"
#include "data/store/agent_store/ambient_mod_budget.hpp"
#include "data/store/data_store.hpp"

namespace vask::data::store {

using AgentMutation = std::expected<MutationResult<AgentRecord>, NativeDataError>;

// Creates the agent "agent_" + 32 hex digits derived from the operation id, with its profile,
// policies and the given memories as active global memories (one already active is skipped).
// Errors, in order: "memory_content_invalid", "agent_avatar_tone_invalid", the operation id's,
// "data_invalid_field" (name, description, instructions), the model selection's and the
// normalisers', then the journal's and the writers' ("data_not_found" for an uninstalled mod,
// "mod_ambient_budget_exceeded" on "boundModIds" when `ambient_budget` refuses the mods).
AgentMutation create_agent_with_imported_memories(const DataStore& store,
                                                  CreateAgentRequest request,
                                                  const std::vector<std::string>& memories,
                                                  const AmbientModBudgetCheck& ambient_budget);

// Replaces every field of the agent; a request without a tone keeps the stored one. Errors as
// create, plus "data_not_found" for "agent".
AgentMutation update_agent(const DataStore& store, UpdateAgentRequest request,
                           const AmbientModBudgetCheck& ambient_budget);

// Archives (moving its chats to the general assistant) or restores the agent. "agent_builtin"
// for the general assistant; "data_not_found" for "agent".
AgentMutation archive_agent(const DataStore& store, ArchiveAgentRequest request);

// Moves the agent's chats to the general assistant and deletes it with its satellite rows; its
// chats and imported memories stay. "agent_builtin" for the general assistant; "data_not_found".
std::expected<MutationResult<AgentRemovalRecord>, NativeDataError> delete_agent(
    const DataStore& store, DeleteAgentRequest request);

}  // namespace vask::data::store
