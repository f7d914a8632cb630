// The work-plan selection contract (the JSON object holding everything the content model may use
// for a turn's first call), the context blocks every selection contract receives, and the task
// text that goes beside it. Pure builders: the caller gathers the turn's inputs.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/project_records.hpp"
#include "foundation/json.hpp"

namespace vask::turns::selection {

inline constexpr std::string_view kWorkPlanContractId = "vask.model_work_plan.v1";
inline constexpr std::string_view kExplicitTagToolSelectionContractId =
    "vask.explicit_tag_tool_selection.v1";
inline constexpr std::size_t kPrivateProjectDocumentLimit = 12;

// {"available": true, "documents": [{documentId, displayName, format, sha256}, …]} with the first
// 12 documents in order; null for a project without documents.
foundation::Json private_project_document_context(
    std::span<const data::ProjectDocumentRecord> documents);

struct WorkPlanContractInputs {
  std::string_view user_prompt;
  foundation::Json local_clock;                        // {localDate, localDateTime, timezone}
  foundation::Json private_project_document_context;  // null without documents
  foundation::Json recent_conversation;                // [{role, content}], oldest first
  std::vector<foundation::Json> trusted_facts;         // projected, before bounding
  foundation::Json native_route_tools;
  foundation::Json public_retrieval_tools;
  foundation::Json output_schema;
};

// The ten first keys of the work-plan contract, ending with the 23 work-plan instructions.
foundation::Json work_plan_contract(const WorkPlanContractInputs& inputs);

// Cloud turns: every instruction's optional follow-up suggestion sentence becomes the demand for
// 2 to 3 suggestions. Runs before the context blocks are appended.
void require_cloud_follow_up_suggestions(foundation::Json& contract);

// Turns a work-plan contract into the on-device model's compact one, before the context blocks
// are appended: the output format, the nine compact instructions, the twelve worked examples, and
// every tool entry cut to {capabilityId, description's first line of at most 120 characters}.
// Requires: `contract` is an object. The caller sets "outputSchema" to the compact schema.
void make_local_compact_contract(foundation::Json& contract);

struct SelectionContextBlocks {
  foundation::Json attachment_context = nullptr;   // segments of the turn's attachments, or null
  foundation::Json recent_conversation = nullptr;  // shown again to explicit-tag contracts
  foundation::Json personal_context;
  std::optional<std::string> ambient_mod_instructions;
  std::optional<foundation::Json> selected_mod_context;  // the decoded mod context
  foundation::Json project_context = foundation::Json::array();
};

// Appends, in order: the attachment context and its instruction (with a non-empty attachment
// list), the conversation and its instruction (explicit-tag tool selection contracts only), the
// personal context, the ambient mod instructions, the selected mod context with the project
// context and the reference evidence rule. Requires: `contract` is an object with an
// "instructions" array.
void append_selection_context_blocks(foundation::Json& contract,
                                     const SelectionContextBlocks& blocks);

// The task text of the routes without explicit tags: the base task and the identity sentence
// (the active agent's name as a JSON string, or the plain assistant). The local compact route
// names capabilities "capabilityId".
std::string untagged_selection_base_task(std::optional<std::string_view> agent_name,
                                         bool local_compact);

struct SelectionEnvironment {
  std::string system;        // the running system, e.g. "linux"
  std::string architecture;  // e.g. "x86_64"
  std::string model_id;
  std::string model_label;  // "cloud" or "local"
  std::string local_date;   // YYYY-MM-DD
};

// The running system (lower-case uname sysname) and architecture; "unknown" when unreadable.
SelectionEnvironment host_selection_environment(std::string model_id, std::string model_label,
                                                std::string local_date);

// The complete task text: the reference evidence prefix when the contract has a selected mod
// context, the route's base task, then the environment sentence.
std::string selection_task_text(const foundation::Json& contract, std::string_view base_task,
                                const SelectionEnvironment& environment);

}  // namespace vask::turns::selection
