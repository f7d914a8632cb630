#include "workflow/contracts/compiled_workflow_graph.hpp"

#include <utility>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::workflow::contracts {

const CompiledStepBinding& step_binding(const CompiledWorkflowStep& step) {
  return std::visit([](const auto& variant) -> const CompiledStepBinding& { return variant; },
                    step);
}

std::string compiled_workflow_graph_text(const CompiledWorkflowGraph& graph) {
  return foundation::write_compact_json(foundation::write_json_value(graph));
}

std::string compiled_workflow_graph_digest(const CompiledWorkflowGraph& graph) {
  return foundation::sha256_hex(compiled_workflow_graph_text(graph));
}

foundation::Result<CompiledWorkflowGraph> read_compiled_workflow_graph(std::string_view text) {
  foundation::Result<foundation::Json> json = foundation::read_json(text);
  if (!json) return std::unexpected(std::move(json.error()));
  return foundation::read_json_value<CompiledWorkflowGraph>(*json);
}

}  // namespace vask::workflow::contracts
