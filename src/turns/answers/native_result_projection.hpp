// What the rest of a turn may rely on from its successful native receipts: the public sources the
// answer may cite and the visible browser session it navigated (project_native_results), and the
// completed effects with their artifacts indexed (record_and_project_verified_effects).
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/native_data_error.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "execution/web/retrieval/source_evidence.hpp"
#include "foundation/guarded_mutex.hpp"
#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/completed_effects.hpp"
#include "turns/turn_evidence.hpp"

namespace vask::turns::answers {

struct ProjectedNativeResults {
  // distinct, in receipt order
  std::vector<vask::execution::web::retrieval::PublicSourceEvidence> public_sources;
  std::optional<VisibleBrowserSession> visible_browser_session;
};

// Reads the sources of successful research and retrieval receipts (one per identity: origin and
// text digest, or origin and URL when the digest is empty) and the session of successful browser
// navigations (the last of one generation). Other receipts are passed over.
// Errors (stage "projection", with `turn_id`), the first one ending the call:
// "turn_visible_browser_evidence_invalid", "turn_visible_browser_generation_conflict",
// "turn_public_source_evidence_missing", "turn_public_source_evidence_invalid".
std::expected<ProjectedNativeResults, ChatTurnError> project_native_results(
    std::span<const execution::receipts::NativeReceipt> receipts, std::string_view turn_id);

// The store's index of verified artifacts. For a receipt of an artifact-producing capability it
// indexes the artifact the receipt proves (idempotently); for any other receipt it does nothing.
class VerifiedArtifactIndex {
 public:
  virtual ~VerifiedArtifactIndex() = default;
  virtual std::expected<void, data::NativeDataError> project_verified_artifact_bound(
      const execution::receipts::NativeReceipt& receipt, std::string_view chat_session_id) = 0;
};

// Records each successful receipt in the turn's completed effects (under their lock), then, with
// the lock released, indexes the artifacts of the recorded ones. A failure does not stop later
// receipts; the first one is returned and what was recorded stays recorded.
// Errors (with `turn_id`): "turn_runtime_unavailable" (a broken lock; nothing is done),
// "turn_completed_effect_descriptor_missing", "turn_completed_effect_descriptor_invalid",
// "turn_completed_effect_receipt_invalid", or the store's code at stage "artifact_projection".
std::expected<void, ChatTurnError> record_and_project_verified_effects(
    VerifiedArtifactIndex& artifacts, std::string_view chat_session_id, std::string_view turn_id,
    const routing::CapabilityManifest& manifest,
    foundation::GuardedMutex<CompletedEffectSetV1>& completed_effects,
    std::span<const execution::receipts::NativeReceipt> receipts);

}  // namespace vask::turns::answers
