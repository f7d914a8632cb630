#include "turns/answers/native_result_projection.hpp"

#include <set>
#include <utility>

#include "foundation/record.hpp"
#include "turns/data_error.hpp"
#include "turns/evidence/turn_source_records.hpp"

namespace vask::turns::answers {
namespace {

using execution::receipts::NativeReceipt;
using execution::receipts::NativeReceiptStatus;
using foundation::Json;

ChatTurnError projection_error(std::string_view code, std::string_view turn_id,
                               std::string_view message) {
  return ChatTurnError::make(code, "projection", turn_id, message);
}

bool succeeded(const NativeReceipt& receipt) {
  return receipt.status == NativeReceiptStatus::success;
}

}  // namespace

std::expected<ProjectedNativeResults, ChatTurnError> project_native_results(
    std::span<const NativeReceipt> receipts, std::string_view turn_id) {
  ProjectedNativeResults projected;
  std::set<std::pair<std::string, std::string>> identities;
  for (const NativeReceipt& receipt : receipts) {
    if (!succeeded(receipt) || !receipt.native_result) continue;
    const Json& result = *receipt.native_result;
    if (receipt.capability_id == "browser.visible.navigate") {
      auto session = foundation::read_json_value<VisibleBrowserSession>(result);
      if (!session) {
        return std::unexpected(projection_error("turn_visible_browser_evidence_invalid", turn_id,
                                                session.error().message));
      }
      const auto& held = projected.visible_browser_session;
      if (held && held->navigation_generation != session->navigation_generation) {
        return std::unexpected(
            projection_error("turn_visible_browser_generation_conflict", turn_id,
                             "the turn produced conflicting visible Browser generations"));
      }
      projected.visible_browser_session = std::move(*session);
    } else if (receipt.capability_id == "web.public.retrieve" ||
               receipt.capability_id == "web.public.research") {
      if (!result.is_object() || !result.contains("sources")) {
        return std::unexpected(
            projection_error("turn_public_source_evidence_missing", turn_id,
                             "successful public retrieval receipt had no source evidence"));
      }
      auto sources = foundation::read_json_value<std::vector<evidence::PublicSourceEvidence>>(
          result.at("sources"));
      if (!sources) {
        return std::unexpected(projection_error("turn_public_source_evidence_invalid", turn_id,
                                                sources.error().message));
      }
      for (const evidence::PublicSourceEvidence& source : *sources) {
        const std::string& second =
            source.text_digest.empty() ? source.canonical_url : source.text_digest;
        if (identities.emplace(source.canonical_origin, second).second) {
          projected.public_sources.push_back(source);
        }
      }
    }
  }
  return projected;
}

std::expected<void, ChatTurnError> record_and_project_verified_effects(
    VerifiedArtifactIndex& artifacts, std::string_view chat_session_id, std::string_view turn_id,
    const routing::CapabilityManifest& manifest,
    foundation::GuardedMutex<CompletedEffectSetV1>& completed_effects,
    std::span<const NativeReceipt> receipts) {
  std::optional<ChatTurnError> first_failure;
  const auto note = [&](ChatTurnError error) {
    if (!first_failure) first_failure = std::move(error);
  };
  const auto delivery_error = [&](std::string_view code, std::string_view message) {
    return ChatTurnError::make(code, "effect_delivery", turn_id, message);
  };

  std::vector<const NativeReceipt*> verified;
  {
    auto effects = completed_effects.lock();
    if (!effects) {
      return std::unexpected(ChatTurnError::make("turn_runtime_unavailable", "completed_effects",
                                                 turn_id,
                                                 "completed_effects runtime lock is unavailable"));
    }
    for (const NativeReceipt& receipt : receipts) {
      if (!succeeded(receipt)) continue;
      const routing::CapabilityDescriptor* descriptor = manifest.get(receipt.capability_id);
      if (descriptor == nullptr) {
        note(delivery_error("turn_completed_effect_descriptor_missing",
                            "a verified effect has no authoritative localized capability label"));
        continue;
      }
      auto key = descriptor->completion_localization_key();
      if (!key) {
        note(delivery_error("turn_completed_effect_descriptor_invalid", key.error().message));
        continue;
      }
      if (auto recorded = (*effects)->record_verified_receipt(receipt, *descriptor, *key);
          !recorded) {
        note(delivery_error("turn_completed_effect_receipt_invalid", recorded.error()));
        continue;
      }
      verified.push_back(&receipt);
    }
  }

  for (const NativeReceipt* receipt : verified) {
    if (auto indexed = artifacts.project_verified_artifact_bound(*receipt, chat_session_id);
        !indexed) {
      note(data_error(indexed.error(), "artifact_projection", turn_id));
    }
  }
  if (first_failure) return std::unexpected(std::move(*first_failure));
  return {};
}

}  // namespace vask::turns::answers
