#include "inference/contracts/completion_request.hpp"

#include <algorithm>
#include <utility>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::inference::contracts {
namespace {

using foundation::Json;
using worker::GemmaWorkerError;
using worker::WorkerErrorKind;

constexpr std::size_t kMaxIdentifierBytes = 160;
constexpr std::size_t kMaxMessages = 48;
constexpr std::size_t kMaxMessageBytes = 131072;
constexpr std::size_t kMaxTotalMessageBytes = 262144;
constexpr std::size_t kMaxSchemaBytes = 131072;
constexpr std::uint32_t kMaxOutputTokens = 8192;
constexpr std::uint32_t kMinContextTokens = 4096;
constexpr std::uint32_t kMaxContextTokens = 32768;
constexpr std::size_t kMaxImages = 5;
constexpr std::size_t kMaxImageBytes = 8388608;
constexpr std::size_t kMaxTotalImageBytes = 20971520;

std::unexpected<GemmaWorkerError> refuse(WorkerErrorKind kind) {
  return std::unexpected(GemmaWorkerError(kind));
}

bool valid_identifier(std::string_view trimmed) {
  return !trimmed.empty() && trimmed.size() <= kMaxIdentifierBytes &&
         !foundation::has_control_character(trimmed);
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool valid_schema_identifier(std::string_view trimmed) {
  return !trimmed.empty() && trimmed.size() <= kMaxIdentifierBytes &&
         std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '.' || c == '/' || c == ':' || c == '_';
         });
}

std::uint32_t saturated_length(std::size_t length) {
  return context_capacity::saturate_u32(length);
}

std::expected<void, GemmaWorkerError> validate_messages(
    const std::vector<LocalChatMessage>& messages) {
  if (messages.empty() || messages.size() > kMaxMessages) {
    return refuse(WorkerErrorKind::message_count_invalid);
  }
  std::size_t total = 0;
  LocalChatRole expected = LocalChatRole::user;
  bool saw_user = false;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const std::string_view trimmed = foundation::trim_white_space(messages[i].content);
    if (trimmed.empty() || trimmed.size() > kMaxMessageBytes ||
        trimmed.find('\0') != std::string_view::npos) {
      return refuse(WorkerErrorKind::message_content_invalid);
    }
    total += trimmed.size();
    if (total > kMaxTotalMessageBytes) return refuse(WorkerErrorKind::messages_too_large);
    const LocalChatRole role = messages[i].role;
    if (role == LocalChatRole::system) {
      if (i != 0) return refuse(WorkerErrorKind::role_order_invalid);
      continue;
    }
    if (role != expected) return refuse(WorkerErrorKind::role_order_invalid);
    saw_user = saw_user || role == LocalChatRole::user;
    expected = role == LocalChatRole::user ? LocalChatRole::assistant : LocalChatRole::user;
  }
  if (!saw_user || messages.back().role != LocalChatRole::user) {
    return refuse(WorkerErrorKind::role_order_invalid);
  }
  return {};
}

std::expected<void, GemmaWorkerError> validate_schema(LocalCompletionRequest& request,
                                                      ValidatedLocalCompletion& validated) {
  const std::string_view schema =
      request.json_schema ? foundation::trim_white_space(*request.json_schema) : "";
  if (schema.empty()) {
    if (request.authoritative_json_schema_sha256 || request.schema_identifier ||
        request.grammar_projection) {
      return refuse(WorkerErrorKind::json_schema_invalid);
    }
    return {};
  }
  if (schema.size() > kMaxSchemaBytes) return refuse(WorkerErrorKind::json_schema_invalid);
  auto parsed = foundation::read_json(schema);
  if (!parsed || !parsed->is_object()) return refuse(WorkerErrorKind::json_schema_invalid);
  if (!request.authoritative_json_schema_sha256 ||
      !foundation::is_hex_digest_either_case(*request.authoritative_json_schema_sha256)) {
    return refuse(WorkerErrorKind::json_schema_invalid);
  }
  const std::string authoritative = ascii_lower(*request.authoritative_json_schema_sha256);
  std::string identifier(kDefaultSchemaIdentifier);
  if (request.schema_identifier) {
    const std::string_view trimmed = foundation::trim_white_space(*request.schema_identifier);
    if (!valid_schema_identifier(trimmed)) return refuse(WorkerErrorKind::json_schema_invalid);
    identifier = std::string(trimmed);
  }
  if (request.grammar_projection) {
    const StructuredOutputProjectionDiagnostics& projection = *request.grammar_projection;
    const bool consistent =
        projection.authoritative_schema_sha256 == authoritative &&
        projection.grammar_projection_sha256 == foundation::sha256_hex(schema) &&
        projection.grammar_projection_bytes == saturated_length(schema.size()) &&
        foundation::is_hex_digest_either_case(projection.authoritative_schema_sha256) &&
        foundation::is_hex_digest_either_case(projection.grammar_projection_sha256) &&
        foundation::is_hex_digest_either_case(projection.stripped_constraint_digest) &&
        projection.stripped_constraint_count >=
            saturated_length(projection.stripped_constraints.size());
    if (!consistent) return refuse(WorkerErrorKind::json_schema_invalid);
  }
  validated.json_schema = std::string(schema);
  validated.authoritative_json_schema_sha256 = authoritative;
  validated.schema_identifier = std::move(identifier);
  validated.grammar_projection = std::move(request.grammar_projection);
  return {};
}

bool leading_bytes_match(std::string_view media_type, std::string_view bytes) {
  if (media_type == "image/jpeg") return bytes.starts_with("\xFF\xD8\xFF");
  if (media_type == "image/png") return bytes.starts_with("\x89PNG\r\n\x1A\n");
  if (media_type == "image/gif") return bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a");
  if (media_type == "image/bmp") return bytes.starts_with("BM");
  return false;
}

}  // namespace

std::string ValidatedLocalCompletion::input_digest() const {
  Json messages_json = Json::array();
  for (const LocalChatMessage& message : messages) {
    Json entry = Json::object();
    entry["role"] = std::string(foundation::enum_text(message.role));
    entry["content"] = message.content;
    messages_json.push_back(std::move(entry));
  }
  Json document = Json::object();
  document["schemaVersion"] = 7;
  document["requestId"] = request_id;
  document["messages"] = std::move(messages_json);
  document["budgetPhase"] = std::string(foundation::enum_text(budget_phase));
  document["maxOutputTokens"] = max_output_tokens;
  document["contextLimitTokens"] = context_limit_tokens;
  document["samplingProfile"] = std::string(foundation::enum_text(sampling_profile));
  document["jsonSchema"] = json_schema ? Json(*json_schema) : Json(nullptr);
  document["authoritativeJsonSchemaSha256"] =
      authoritative_json_schema_sha256 ? Json(*authoritative_json_schema_sha256) : Json(nullptr);
  return foundation::digest_compact_json(document);
}

Validation LocalCompletionRequest::validate_with_context_capacity(
    std::uint32_t context_capacity) && {
  const std::string_view id = foundation::trim_white_space(request_id);
  if (!valid_identifier(id)) return refuse(WorkerErrorKind::request_id_invalid);
  if (auto checked = validate_messages(messages); !checked) {
    return std::unexpected(checked.error());
  }
  const std::uint32_t output = max_output_tokens.value_or(kDefaultMaxOutputTokens);
  if (output < 1 || output > kMaxOutputTokens) {
    return refuse(WorkerErrorKind::output_limit_invalid);
  }
  const std::uint32_t requested = context_limit_tokens.value_or(kDefaultContextLimitTokens);
  if (requested < kMinContextTokens || requested > kMaxContextTokens) {
    return refuse(WorkerErrorKind::context_limit_invalid);
  }
  const std::uint32_t effective = std::min(requested, std::max(context_capacity, kMinContextTokens));
  if (output >= effective) return refuse(WorkerErrorKind::context_limit_invalid);

  ValidatedLocalCompletion validated;
  if (auto checked = validate_schema(*this, validated); !checked) {
    return std::unexpected(checked.error());
  }
  validated.request_id = std::string(id);
  validated.messages = std::move(messages);
  validated.max_output_tokens = output;
  validated.context_limit_tokens = effective;
  validated.sampling_profile = sampling_profile;
  validated.budget_phase = budget_phase;
  return validated;
}

std::expected<ValidatedLocalVisionCompletion, worker::GemmaWorkerError>
LocalVisionCompletionRequest::validate_with_context_capacity(std::uint32_t context_capacity) && {
  auto text = std::move(completion).validate_with_context_capacity(context_capacity);
  if (!text) return std::unexpected(text.error());
  if (images.empty() || images.size() > kMaxImages) {
    return refuse(WorkerErrorKind::vision_image_count_invalid);
  }
  ValidatedLocalVisionCompletion validated{std::move(*text), {}};
  std::size_t total = 0;
  for (LocalVisionInput& image : images) {
    const std::string_view id = foundation::trim_white_space(image.attachment_id);
    if (!valid_identifier(id)) return refuse(WorkerErrorKind::vision_image_identity_invalid);
    if (image.bytes.empty() || image.bytes.size() > kMaxImageBytes) {
      return refuse(WorkerErrorKind::vision_image_too_large);
    }
    total += image.bytes.size();
    if (total > kMaxTotalImageBytes) return refuse(WorkerErrorKind::vision_images_too_large);
    if (!leading_bytes_match(image.media_type, image.bytes)) {
      return refuse(WorkerErrorKind::vision_image_unsupported);
    }
    std::string digest = foundation::sha256_hex(image.bytes);
    if (image.sha256.size() != 64 || ascii_lower(image.sha256) != digest) {
      return refuse(WorkerErrorKind::vision_image_digest_mismatch);
    }
    validated.images.push_back(
        {std::string(id), std::move(image.media_type), std::move(digest), std::move(image.bytes)});
  }
  return validated;
}

}  // namespace vask::inference::contracts
