#include "turns/answers/final_response_tasks.hpp"

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "turns/answers/internal/model_json.hpp"

namespace vask::turns::answers {
namespace {

using foundation::Json;

std::string quoted(std::string_view request) {
  return foundation::write_compact_json(Json(std::string(request)));
}

// The parsed content of a message reports a successful memory read.
bool content_is_memory_read(const Json& message) {
  const std::string* content = internal::string_member(message, "content");
  if (content == nullptr) return false;
  const auto parsed = foundation::read_json(*content);
  if (!parsed || !parsed->is_object()) return false;
  const std::string* capability = internal::string_member(*parsed, "capabilityId");
  const std::string* status = internal::string_member(*parsed, "status");
  return capability && *capability == "memory.internal.read" && status && *status == "success";
}

bool is_tool_message(const Json& message) {
  const std::string* role = internal::string_member(message, "role");
  return role && *role == "tool";
}

}  // namespace

std::string memory_final_response_task(std::string_view request) {
  return "Answer this request using the returned saved notes: " + quoted(request) +
         ". Notes are not a chat transcript. State only supported facts. If the notes do not "
         "identify the requested last discussion, say you cannot determine it from these notes. "
         "Do not relabel a note as a discussion. Answer in the user's language as the active "
         "agent. Return outputSchema.";
}

std::string autonomous_final_response_task(std::string_view request) {
  return "Return one outputSchema object that fully answers this untrusted current user request "
         "in its conversational context: " +
         quoted(request) +
         ". For an acceptance or continuation, resolve the referenced request from "
         "recentConversation and present the completed tool results now, rather than "
         "acknowledging or promising future action. Do the requested comparison, calculation, "
         "explanation, drafting, or artifact confirmation now using successful tool-role results "
         "for execution and retrieved facts, and supplied user-profile and active-agent context "
         "for personal facts and identity. Respect the returned scope and scanLimit: describe "
         "counts as matches within the checked scope, never as an exhaustive global total unless "
         "the result proves completeness. When a bounded scan returns zero, explicitly state its "
         "scope and upper scan limit; never imply nothing exists outside that scope. A scan limit "
         "is an upper bound, not the actual number examined. Include every requested element and "
         "its available human-readable source label. For a requested numeric before-and-after "
         "change, state the before value, after value, calculated difference with units, and one "
         "consistent direction derived from those ordered values: a lower after value is a "
         "decrease and a higher after value is an increase. Before closing the JSON object, "
         "silently verify that finalResponse has no placeholder, unfinished sentence, missing "
         "requested element, contradictory direction, request restatement, unrelated result "
         "field, or tool proposal.";
}

bool is_successful_memory_read(const Json& message) {
  return content_is_memory_read(message);
}

bool memory_only_final_response(const Json& contract) {
  const Json* messages = internal::array_member(contract, "autonomousMessages");
  if (messages == nullptr) return false;
  bool any_tool = false;
  for (const Json& message : *messages) {
    if (!is_tool_message(message)) continue;
    if (!content_is_memory_read(message)) return false;
    any_tool = true;
  }
  return any_tool;
}

}  // namespace vask::turns::answers
