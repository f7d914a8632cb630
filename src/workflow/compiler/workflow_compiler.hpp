// The workflow compiler: judges a workflow proposal against its turn (snapshot, accepted decision,
// capability manifest) and compiles it into an ordered, digested graph of effect, deferred and
// pause steps with a workflow identifier derived from the decision and proposal digests.
// Pure: it keeps no state, writes nothing and may run on any thread; the deferred resolver it
// calls may read the store.
#pragma once

#include "routing/capability_manifest.hpp"
#include "routing/contracts.hpp"
#include "routing/execution_context.hpp"
#include "workflow/compiler/workflow_compile_error.hpp"
#include "workflow/contracts/compiled_workflow_graph.hpp"
#include "workflow/contracts/proposal_records.hpp"
#include "workflow/resolver/step_resolution.hpp"

namespace vask::workflow::compiler {

// Compiles `proposal` for the turn of `snapshot`. The first failing check ends the call and no
// graph is returned. `resolver` resolves effect steps now and tries deferred steps when
// `native_context` has a store. Errors: WorkflowCompileError, kinds in the order checked.
CompileResult<contracts::CompiledWorkflowGraph> compile_workflow_inner(
    const routing::TurnSnapshot& snapshot, const routing::TurnExecutionContext& context,
    const routing::CapabilityManifest& manifest, contracts::WorkflowContentProposal proposal,
    const resolver::NativeResolutionContext& native_context, resolver::StepResolver& resolver);

}  // namespace vask::workflow::compiler
