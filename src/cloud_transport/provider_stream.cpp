#include "cloud_transport/provider_stream.hpp"

#include <algorithm>

#include "foundation/json_reader.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::cloud_transport {

namespace {

using foundation::Json;
using provider_catalog::ProviderProtocol;

constexpr std::uint64_t kStreamBytesPerOutputToken = 512;
constexpr std::uint64_t kMaxStreamBytes = 128ULL * 1024 * 1024;

const Json* at_pointer(const Json& json, const char* pointer) {
  const Json::json_pointer path(pointer);
  return json.contains(path) ? &json.at(path) : nullptr;
}

const Json* member(const Json& json, const char* key) {
  if (!json.is_object()) return nullptr;
  auto found = json.find(key);
  return found == json.end() ? nullptr : &*found;
}

bool is_string(const Json* value) { return value != nullptr && value->is_string(); }

std::optional<std::uint64_t> token_count(const Json& event, const char* pointer) {
  const Json* value = at_pointer(event, pointer);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  return std::nullopt;
}

}  // namespace

StreamDeltas stream_event_deltas(ProviderProtocol protocol, const Json& event) {
  StreamDeltas deltas;
  switch (protocol) {
    case ProviderProtocol::google_generate_content: {
      const Json* candidates = member(event, "candidates");
      if (candidates == nullptr || !candidates->is_array()) break;
      for (const Json& candidate : *candidates) {
        const Json* parts = at_pointer(candidate, "/content/parts");
        if (parts == nullptr || !parts->is_array()) continue;
        for (const Json& part : *parts) {
          const Json* text = member(part, "text");
          if (!is_string(text)) continue;
          const Json* thought = member(part, "thought");
          const bool is_thought =
              thought != nullptr && thought->is_boolean() && thought->get<bool>();
          (is_thought ? deltas.reasoning : deltas.text) += text->get_ref<const std::string&>();
        }
      }
      break;
    }
    case ProviderProtocol::anthropic_messages: {
      const Json* type = member(event, "type");
      const Json* delta_type = at_pointer(event, "/delta/type");
      if (!is_string(type) || *type != "content_block_delta" || !is_string(delta_type)) break;
      if (*delta_type == "text_delta") {
        if (const Json* text = at_pointer(event, "/delta/text"); is_string(text)) {
          deltas.text = text->get<std::string>();
        }
      } else if (*delta_type == "thinking_delta") {
        if (const Json* thinking = at_pointer(event, "/delta/thinking"); is_string(thinking)) {
          deltas.reasoning = thinking->get<std::string>();
        }
      }
      break;
    }
    case ProviderProtocol::open_ai_chat_completions: {
      const Json* delta = at_pointer(event, "/choices/0/delta");
      if (delta == nullptr) break;
      if (const Json* content = member(*delta, "content"); is_string(content)) {
        deltas.text = content->get<std::string>();
      } else if (content != nullptr && content->is_array()) {
        for (const Json& element : *content) {
          if (const Json* text = member(element, "text"); is_string(text)) {
            deltas.text += text->get_ref<const std::string&>();
          }
        }
      }
      if (const Json* reasoning = member(*delta, "reasoning_content"); is_string(reasoning)) {
        deltas.reasoning = reasoning->get<std::string>();
      } else if (const Json* fallback = member(*delta, "reasoning"); is_string(fallback)) {
        deltas.reasoning = fallback->get<std::string>();
      }
      break;
    }
  }
  return deltas;
}

void update_stream_metadata(ProviderProtocol protocol, const Json& event,
                            ProviderStreamResult& result) {
  const char* input = "/usage/prompt_tokens";
  const char* output = "/usage/completion_tokens";
  const char* stop = "/choices/0/finish_reason";
  if (protocol == ProviderProtocol::google_generate_content) {
    input = "/usageMetadata/promptTokenCount";
    output = "/usageMetadata/candidatesTokenCount";
    stop = "/candidates/0/finishReason";
  } else if (protocol == ProviderProtocol::anthropic_messages) {
    input = "/message/usage/input_tokens";
    output = "/usage/output_tokens";
    stop = "/delta/stop_reason";
  }
  if (auto count = token_count(event, input)) result.input_tokens = count;
  if (auto count = token_count(event, output)) result.output_tokens = count;
  if (const Json* reason = at_pointer(event, stop); is_string(reason)) {
    if (set_stream_stop_reason(result.stop_reason, reason->get_ref<const std::string&>())) {
      result.end_signal_seen = true;
    }
  }
  if (protocol == ProviderProtocol::anthropic_messages) {
    if (const Json* type = member(event, "type"); is_string(type) && *type == "message_stop") {
      result.end_signal_seen = true;
    }
  }
}

bool set_stream_stop_reason(std::optional<std::string>& slot, std::string_view offered) {
  const std::string_view trimmed = foundation::trim_white_space(offered);
  if (trimmed.empty() || trimmed.size() > kMaxStopReasonBytes || foundation::has_control_character(trimmed)) {
    return false;
  }
  std::string lowered(trimmed);
  std::ranges::transform(lowered, lowered.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  slot = std::move(lowered);
  return true;
}

std::uint64_t stream_byte_limit(std::uint32_t max_output_tokens) {
  return std::clamp<std::uint64_t>(max_output_tokens * kStreamBytesPerOutputToken,
                                   kMaxResponseBodyBytes, kMaxStreamBytes);
}

bool has_completion_envelope(ProviderProtocol protocol, const Json& answer) {
  switch (protocol) {
    case ProviderProtocol::google_generate_content: {
      const Json* candidates = member(answer, "candidates");
      return candidates != nullptr && candidates->is_array() && !candidates->empty();
    }
    case ProviderProtocol::anthropic_messages: {
      const Json* content = member(answer, "content");
      return content != nullptr && content->is_array();
    }
    case ProviderProtocol::open_ai_chat_completions: {
      const Json* choices = member(answer, "choices");
      return choices != nullptr && choices->is_array() && !choices->empty();
    }
  }
  return false;
}

ProviderStreamReader::ProviderStreamReader(ProviderProtocol protocol,
                                           std::uint64_t max_stream_bytes, TextDeltaSink sink)
    : protocol_(protocol), max_stream_bytes_(max_stream_bytes), sink_(std::move(sink)) {}

TransportResult<void> ProviderStreamReader::push(std::string_view bytes) {
  if (result_.response_bytes.size() + bytes.size() > max_stream_bytes_) {
    return transport_failure(CloudTransportErrorKind::ResponseTooLarge);
  }
  result_.response_bytes.append(bytes);
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::size_t taken = end == std::string_view::npos ? bytes.size() : end + 1;
    if (partial_line_.size() + taken > kMaxStreamLineBytes) {
      return transport_failure(CloudTransportErrorKind::ResponseTooLarge);
    }
    partial_line_.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (end == std::string_view::npos) break;
    std::string line = std::move(partial_line_);
    partial_line_.clear();
    if (auto taken_line = take_line(line); !taken_line) return taken_line;
  }
  return {};
}

TransportResult<ProviderStreamResult> ProviderStreamReader::finish() {
  if (!partial_line_.empty()) {
    std::string line = std::move(partial_line_);
    partial_line_.clear();
    if (auto taken = take_line(line); !taken) return std::unexpected(taken.error());
  }
  if (auto consumed = consume_event(); !consumed) return std::unexpected(consumed.error());
  if (!result_.end_signal_seen) {
    return transport_failure(CloudTransportErrorKind::ResponseUnreadable);
  }
  if (foundation::trim_white_space(result_.text).empty()) {
    return transport_failure(CloudTransportErrorKind::NoUsableResponse);
  }
  return std::move(result_);
}

TransportResult<void> ProviderStreamReader::take_line(std::string_view line) {
  if (!foundation::is_valid_utf8(line)) {
    return transport_failure(CloudTransportErrorKind::ResponseNotJson);
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty()) return consume_event();
  if (line.starts_with("data:")) {
    std::string_view data = line.substr(5);
    if (data.starts_with(' ')) data.remove_prefix(1);
    data_lines_.emplace_back(data);
  }
  return {};
}

TransportResult<void> ProviderStreamReader::consume_event() {
  if (data_lines_.empty()) return {};
  std::string joined;
  for (std::size_t i = 0; i < data_lines_.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += data_lines_[i];
  }
  data_lines_.clear();
  if (foundation::trim_white_space(joined) == "[DONE]") {
    if (protocol_ == ProviderProtocol::open_ai_chat_completions) result_.end_signal_seen = true;
    return {};
  }
  foundation::Result<Json> event = foundation::read_json(joined);
  if (!event) return transport_failure(CloudTransportErrorKind::ResponseNotJson);
  StreamDeltas deltas = stream_event_deltas(protocol_, *event);
  if (!deltas.text.empty()) {
    result_.text += deltas.text;
    if (sink_) sink_(deltas.text);
  }
  result_.thoughts += deltas.reasoning;
  update_stream_metadata(protocol_, *event, result_);
  return {};
}

}  // namespace vask::cloud_transport
