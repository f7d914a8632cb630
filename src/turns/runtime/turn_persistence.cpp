#include "turns/runtime/turn_persistence.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "data/store/conversation/conversation_attachments.hpp"
#include "data/store/conversation/conversation_turns.hpp"
#include "foundation/unicode_text.hpp"
#include "routing/classifier/router.hpp"
#include "routing/decision_validation.hpp"
#include "routing/turn_snapshot.hpp"
#include "turns/answers/structural_reductions.hpp"
#include "turns/data_error.hpp"
#include "turns/persisted_turn_evidence.hpp"
#include "turns/runtime/chat_turn_request.hpp"
#include "turns/selection/explicit_tag_metadata.hpp"
#include "turns/text_bounds.hpp"

namespace vask::turns::runtime {
namespace {

std::unexpected<ChatTurnError> fail(std::string_view code, std::string_view stage,
                                    std::string_view turn_id, std::string_view message) {
  return std::unexpected(ChatTurnError::make(code, stage, turn_id, message));
}

const data::ChatMessageRecord* first_of(std::span<const data::ChatMessageRecord> messages,
                                        std::string_view turn_id, data::MessageRole role) {
  auto it = std::ranges::find_if(messages, [&](const data::ChatMessageRecord& message) {
    return message.turn_id == turn_id && message.role == role;
  });
  return it == messages.end() ? nullptr : &*it;
}

}  // namespace

std::expected<std::optional<ChatTurnResult>, ChatTurnError> replayed_turn(
    std::span<const data::ChatMessageRecord> messages, const SubmitChatTurnRequest& request) {
  constexpr std::string_view kStage = "persistence";
  const std::string& turn_id = request.turn_id;
  const data::ChatMessageRecord* user = first_of(messages, turn_id, data::MessageRole::user);
  if (user && (user->content != request.prompt ||
               selection::explicit_tag_binding_from_metadata(user->metadata) !=
                   request.explicit_tag_binding)) {
    return fail("turn_id_conflict", kStage, turn_id,
                "the turn identifier is already bound to different user content");
  }
  const data::ChatMessageRecord* assistant =
      first_of(messages, turn_id, data::MessageRole::assistant);
  if (!assistant) return std::nullopt;
  if (!user) {
    return fail("turn_persistence_corrupt", kStage, turn_id,
                "an assistant turn exists without its user message");
  }
  const auto stored = assistant->metadata.is_object() ? assistant->metadata.find("turnEvidence")
                                                      : assistant->metadata.end();
  if (stored == assistant->metadata.end()) {
    return fail("turn_evidence_missing", kStage, turn_id,
                "the persisted assistant turn has no execution evidence");
  }
  auto evidence = read_persisted_turn_evidence(*stored);
  if (!evidence) return fail("turn_evidence_invalid", kStage, turn_id, evidence.error().message);
  if (evidence->explicit_tag_binding != request.explicit_tag_binding) {
    return fail("turn_id_conflict", kStage, turn_id,
                "the persisted explicit tag binding does not match the request");
  }
  if (auto checked = validate_turn_plan_evidence(*evidence); !checked) {
    return fail("turn_plan_evidence_invalid", kStage, turn_id, checked.error());
  }
  if (auto checked = validate_trusted_fact_evidence(*evidence); !checked) {
    return fail("turn_trusted_fact_evidence_invalid", kStage, turn_id, checked.error());
  }
  if (auto checked = validate_delivery_receipt_evidence(*evidence); !checked) {
    return fail("turn_delivery_receipt_invalid", kStage, turn_id, checked.error());
  }
  if (auto checked = answers::validate_structural_reductions_for_replay(
          evidence->structural_reductions, evidence->content_model_receipt,
          evidence->native_receipts);
      !checked) {
    return fail("turn_structural_reduction_evidence_invalid", kStage, turn_id, checked.error());
  }
  ChatTurnResult result;
  static_cast<TurnEvidence&>(result) = std::move(*evidence);
  result.schema_version = 6;
  result.turn_id = turn_id;
  result.replayed = true;
  result.user_message = *user;
  result.assistant_message = *assistant;
  return std::optional(std::move(result));
}

namespace {

// Where the accepted routing's JSON keeps the turn start; the routed turn's reader ignores it.
constexpr std::string_view kTurnStartKey = "modelTurnStart";

}  // namespace

std::expected<std::optional<AcceptedRouting>, ChatTurnError> load_accepted_routing(
    const data::store::DataStore& store, const SubmitChatTurnRequest& request,
    std::string_view turn_id) {
  constexpr std::string_view kStage = "routing_replay";
  const std::string digest = turn_request_digest(request);
  auto stored = data::store::load_accepted_turn_routing(store, request.turn_id);
  if (!stored) return std::unexpected(data_error(stored.error(), kStage, turn_id));
  if (!*stored) return std::nullopt;
  if ((*stored)->session_id != request.session_id || (*stored)->request_digest != digest) {
    return fail("turn_id_conflict", kStage, turn_id,
                "the turn identifier is already bound to different accepted routing");
  }
  const foundation::Json& json = (*stored)->result;
  auto routed = foundation::read_json_value<routing::RoutedTurn>(json);
  if (!routed) {
    return fail("turn_routing_evidence_invalid", kStage, turn_id, routed.error().message);
  }
  AcceptedRouting accepted{std::move(*routed), std::nullopt};
  if (const auto start = json.find(std::string(kTurnStartKey)); start != json.end()) {
    accepted.turn_start = *start;
  }
  return std::optional(std::move(accepted));
}

std::expected<std::optional<routing::RoutedTurn>, ChatTurnError> load_persisted_routing(
    const data::store::DataStore& store, const SubmitChatTurnRequest& request,
    std::string_view turn_id) {
  auto accepted = load_accepted_routing(store, request, turn_id);
  if (!accepted) return std::unexpected(std::move(accepted.error()));
  if (!*accepted) return std::nullopt;
  return std::optional(std::move((*accepted)->routed));
}

std::expected<routing::RoutedTurn, ChatTurnError> bind_and_persist_model_plan_route(
    const data::store::DataStore& store, const SubmitChatTurnRequest& request,
    const routing::TurnSnapshot& snapshot, routing::CapabilityManifest manifest,
    routing::RoutedTurn routed, std::string_view turn_id,
    const std::optional<foundation::Json>& turn_start) {
  auto persisted = load_persisted_routing(store, request, turn_id);
  if (!persisted) return std::unexpected(std::move(persisted.error()));
  if (!*persisted) {
    auto bound = routing::MicroRouter::bind_model_plan_without_worker(std::move(routed), snapshot,
                                                                      manifest);
    if (!bound) return fail(bound.error().code, "routing", turn_id, bound.error().message);
    foundation::Json json;
    try {
      json = foundation::write_json_value(*bound);
      if (turn_start) json[std::string(kTurnStartKey)] = *turn_start;
    } catch (const std::exception&) {
      return fail("turn_routing_evidence_invalid", "routing_persistence", turn_id,
                  "the accepted routing could not be written");
    }
    auto committed = data::store::commit_accepted_turn_routing(
        store, request.turn_id, request.session_id, turn_request_digest(request), json);
    if (!committed) {
      return std::unexpected(data_error(committed.error(), "routing_persistence", turn_id));
    }
    return std::move(*bound);
  }
  constexpr std::string_view kStage = "routing_replay";
  const routing::RoutedTurn& accepted = **persisted;
  auto snapshot_digest = routing::turn_snapshot_digest(snapshot);
  if (!snapshot_digest) {
    return fail("turn_snapshot_invalid", kStage, turn_id, snapshot_digest.error().message);
  }
  auto decision_digest = routing::turn_decision_digest(accepted.decision);
  if (!decision_digest) {
    return fail("turn_routing_evidence_invalid", kStage, turn_id,
                decision_digest.error().message);
  }
  auto manifest_digest = manifest.digest();
  if (!manifest_digest) {
    return fail("turn_capability_manifest_invalid", kStage, turn_id,
                manifest_digest.error().message);
  }
  if (accepted.target != routed.target ||
      accepted.receipt.snapshot_digest != *snapshot_digest ||
      accepted.receipt.decision_digest != *decision_digest ||
      accepted.receipt.capability_manifest_digest != *manifest_digest) {
    return fail("turn_context_changed", kStage, turn_id,
                "the accepted content-model plan changed before completion");
  }
  if (auto valid = routing::validate_turn_decision(snapshot, accepted.decision); !valid) {
    return fail("turn_routing_evidence_invalid", kStage, turn_id, valid.error().message);
  }
  return std::move(**persisted);
}

std::expected<ChatTurnResult, ChatTurnError> commit_turn_result(
    const data::store::DataStore& store, const SubmitChatTurnRequest& request,
    ChatTurnResult result) {
  foundation::Json json;
  try {
    json = to_json_value(result);
  } catch (const std::exception&) {
    return fail("turn_receipt_serialization_failed", "persistence", request.turn_id,
                "the turn result could not be written");
  }
  auto committed = data::store::commit_completed_turn_with_fact_set(
      store, request.turn_id, request.session_id, turn_request_digest(request), json,
      result.trusted_fact_set);
  if (!committed) {
    return std::unexpected(data_error(committed.error(), "persistence", request.turn_id));
  }
  auto bound = data::store::bind_chat_attachments_to_turn(store, request.session_id,
                                                          request.turn_id, request.attachment_ids);
  if (!bound) {
    return std::unexpected(data_error(bound.error(), "attachment_persistence", request.turn_id));
  }
  return result;
}

namespace {

constexpr std::array<std::string_view, 36> kFillerWords{
    "a",        "an",    "and",    "are",  "can",   "could",  "current", "do",    "does",
    "for",      "forecast", "from", "help", "how",   "i",      "in",      "is",    "it",
    "me",       "of",    "on",     "please", "the", "this",   "to",      "today", "tomorrow",
    "what",     "when",  "where",  "which", "who",   "why",    "with",    "would", "you"};

bool is_alphanumeric_at(std::string_view text, std::size_t at, std::size_t& next) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  UChar32 c = 0;
  next = at;
  U8_NEXT(bytes, next, text.size(), c);
  return c >= 0 && u_isalnum(c);
}

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string capitalised(std::string_view word) {
  const bool acronym = word.size() <= 4 && std::ranges::all_of(word, [](char c) {
    return c >= 'A' && c <= 'Z';
  });
  if (acronym) return std::string(word);
  std::size_t next = 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(word.data());
  UChar32 c = 0;
  U8_NEXT(bytes, next, word.size(), c);
  if (c < 0) return std::string(word);
  return foundation::to_upper_full(word.substr(0, next)) + std::string(word.substr(next));
}

// Runs of alphanumeric characters, "-" and "'", trimmed of "-" and "'".
std::vector<std::string> first_pass_words(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  auto flush = [&] {
    const std::size_t first = current.find_first_not_of("-'");
    const std::size_t last = current.find_last_not_of("-'");
    std::string word = first == std::string::npos ? "" : current.substr(first, last - first + 1);
    current.clear();
    if (word.empty()) return;
    if (std::ranges::find(kFillerWords, lower_ascii(word)) != kFillerWords.end()) return;
    words.push_back(std::move(word));
  };
  for (std::size_t at = 0; at < text.size();) {
    std::size_t next = at;
    if (text[at] == '-' || text[at] == '\'') {
      current.push_back(text[at]);
      ++at;
      continue;
    }
    if (is_alphanumeric_at(text, at, next)) {
      current.append(text.substr(at, next - at));
    } else {
      flush();
    }
    at = next > at ? next : at + 1;
  }
  flush();
  return words;
}

// Trims characters that are not alphanumeric from both ends of `piece`.
std::string trimmed_piece(std::string_view piece) {
  std::size_t first_alnum = std::string_view::npos;
  std::size_t last_alnum_end = 0;
  for (std::size_t at = 0; at < piece.size();) {
    std::size_t next = at;
    const bool alnum = is_alphanumeric_at(piece, at, next);
    if (next <= at) next = at + 1;
    if (alnum) {
      if (first_alnum == std::string_view::npos) first_alnum = at;
      last_alnum_end = next;
    }
    at = next;
  }
  if (first_alnum == std::string_view::npos) return "";
  return std::string(piece.substr(first_alnum, last_alnum_end - first_alnum));
}

// The byte length of the character at `at` (1 for an invalid byte).
std::size_t unit_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0xC0 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  return at + length <= text.size() ? length : 1;
}

bool is_white_space_at(std::string_view text, std::size_t at) {
  return foundation::trim_white_space(text.substr(at, unit_length(text, at))).empty();
}

// The first `limit` pieces of `text` between runs of white space.
std::vector<std::string> white_space_pieces(std::string_view text, std::size_t limit) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  while (at < text.size() && pieces.size() < limit) {
    while (at < text.size() && is_white_space_at(text, at)) at += unit_length(text, at);
    std::size_t end = at;
    while (end < text.size() && !is_white_space_at(text, end)) end += unit_length(text, end);
    if (end > at) pieces.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return pieces;
}

}  // namespace

std::string automatic_chat_title(std::string_view text) {
  std::vector<std::string> words;
  for (const std::string& word : first_pass_words(text)) {
    if (words.size() == 4) break;
    words.push_back(capitalised(word));
  }
  if (words.size() < 3) {
    words.clear();
    for (const std::string& piece : white_space_pieces(text, 4)) {
      std::string trimmed = trimmed_piece(piece);
      if (!trimmed.empty()) words.push_back(std::move(trimmed));
    }
  }
  static constexpr std::array<const char*, 3> kDefaults{"New", "VASK", "Conversation"};
  if (words.empty()) words.assign(kDefaults.begin(), kDefaults.end());
  if (words.size() == 1) words.insert(words.end(), {"VASK", "Conversation"});
  if (words.size() == 2) words.emplace_back("Conversation");
  std::string title;
  for (const std::string& word : words) {
    if (!title.empty()) title.push_back(' ');
    title.append(word);
  }
  return truncate_chars(title, 80);
}

bool has_computer_mutation(std::span<const std::string> capability_ids) {
  static constexpr std::array<std::string_view, 9> kMutating{
      "computer.key",    "computer.type",   "computer.focus",
      "computer.press",  "computer.select", "computer.scroll",
      "computer.submit", "computer.upload", "computer.drag_drop"};
  return std::ranges::any_of(capability_ids, [](const std::string& id) {
    return std::ranges::find(kMutating, id) != kMutating.end();
  });
}

}  // namespace vask::turns::runtime
