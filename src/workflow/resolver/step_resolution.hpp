// What the workflow compiler asks of the workflow engine's step resolvers: which capabilities act
// on the screen of another application, which resolve their arguments only when the step runs,
// and the resolution of one step into its effect. The two resolvers belong to the engine; until
// it is built, UnavailableStepResolver answers every step with UnsupportedCapability.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"
#include "workflow/contracts/compiled_workflow_graph.hpp"

namespace vask::data::store {
class DataStore;
}

namespace vask::workflow::resolver {

// The computer actions that change another application; they bind to an observation of its
// current screen, so a compiled step always waits for that observation.
bool is_computer_mutation(std::string_view capability_id);

// Capabilities whose arguments are resolved against current trusted configuration when the step
// runs (mail accounts, MCP servers, remote connections, memory, the screen).
bool requires_deferred_resolution(std::string_view capability_id);

enum class WorkflowResolutionErrorKind : std::uint8_t {
  UnsupportedCapability,
  InvalidArguments,
  NativeConfigurationRequired,
  ResolutionFailed,
};

struct WorkflowResolutionError {
  WorkflowResolutionErrorKind kind = WorkflowResolutionErrorKind::UnsupportedCapability;
  std::string detail;  // UnsupportedCapability and ResolutionFailed only

  // "workflow capability has no A7 resolver: " + detail, "workflow arguments are invalid",
  // "workflow capability requires current trusted native configuration" or
  // "workflow effect resolution failed: " + detail.
  std::string message() const;

  friend bool operator==(const WorkflowResolutionError&, const WorkflowResolutionError&) = default;
};

// One step to resolve, as the compiler hands it over.
struct StepResolutionRequest {
  std::string workflow_id;
  std::string turn_id;
  std::string step_id;
  std::string goal_id;
  std::string capability_id;
  std::vector<std::string> depends_on;
  foundation::Json arguments;
};

// What a caller of the compiler passes for the deferred resolver: the store, when there is one
// (the turn pipeline passes it, the authoring layer does not). The compiler only tests for it;
// the store outlives the call.
struct NativeResolutionContext {
  const data::store::DataStore* store = nullptr;
};

using StepResolution = std::expected<contracts::CompiledEffectStep, WorkflowResolutionError>;

class StepResolver {
 public:
  virtual ~StepResolver() = default;
  // Resolves a step's arguments into its effect now. Writes nothing.
  virtual StepResolution resolve_effect_step(const StepResolutionRequest& request) = 0;
  // Resolves a deferred step against current configuration; may read the store.
  virtual StepResolution resolve_deferred_effect_step(const StepResolutionRequest& request,
                                                      const NativeResolutionContext& context) = 0;
};

// The resolver in place until the workflow engine lands: every step is UnsupportedCapability
// with the capability identifier as detail.
class UnavailableStepResolver final : public StepResolver {
 public:
  StepResolution resolve_effect_step(const StepResolutionRequest& request) override;
  StepResolution resolve_deferred_effect_step(const StepResolutionRequest& request,
                                              const NativeResolutionContext& context) override;
};

}  // namespace vask::workflow::resolver
