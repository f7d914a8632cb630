// Reading a provider's server-sent event stream in one of the three request shapes: lines are
// split and bounded as they arrive, each complete event is parsed at once, text deltas go to the
// caller's sink on the reading thread, and token counts and the stop reason are kept.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud_transport/cloud_transport_error.hpp"
#include "foundation/json.hpp"
#include "provider_catalog/provider_protocol.hpp"

namespace vask::cloud_transport {

// Receives each non-empty text delta, in order, while the stream is read.
using TextDeltaSink = std::function<void(std::string_view)>;

inline constexpr std::size_t kMaxStreamLineBytes = 1'048'576;
inline constexpr std::size_t kMaxResponseBodyBytes = 1'048'576;
inline constexpr std::size_t kMaxStopReasonBytes = 64;

struct ProviderStreamResult {
  std::optional<std::uint64_t> input_tokens;
  std::optional<std::uint64_t> output_tokens;
  std::string response_bytes;  // every byte of the body as received
  std::string text;
  std::string thoughts;
  std::optional<std::string> stop_reason;
  bool end_signal_seen = false;  // [DONE], message_stop or a stop reason arrived
};

struct StreamDeltas {
  std::string text;
  std::string reasoning;
};

// The text and reasoning deltas of one event (either may be empty).
StreamDeltas stream_event_deltas(provider_catalog::ProviderProtocol protocol,
                                 const foundation::Json& event);

// Takes token counts (non-negative integers only) and the stop reason (strings only) from one
// event; earlier values stay when the event has none.
void update_stream_metadata(provider_catalog::ProviderProtocol protocol,
                            const foundation::Json& event, ProviderStreamResult& result);

// Trims `offered`, lowers ASCII letters, and stores it unless it is empty, longer than 64 bytes
// or holds a control character. Returns whether it was stored.
bool set_stream_stop_reason(std::optional<std::string>& slot, std::string_view offered);

// The whole-stream byte bound of a request allowed `max_output_tokens`: room for one event per
// token, at least 1 MiB.
std::uint64_t stream_byte_limit(std::uint32_t max_output_tokens);

// Whether a non-streamed answer has the top-level shape of a completion: Google a non-empty
// "candidates" array, Anthropic a "content" array, OpenAI-style a non-empty "choices" array.
bool has_completion_envelope(provider_catalog::ProviderProtocol protocol,
                             const foundation::Json& answer);

class ProviderStreamReader {
 public:
  // Requires: `sink` may be empty (deltas are then only accumulated).
  ProviderStreamReader(provider_catalog::ProviderProtocol protocol, std::uint64_t max_stream_bytes,
                       TextDeltaSink sink);

  // Takes the next bytes of the body. Errors: ResponseTooLarge (the stream or one line passes its
  // bound), ResponseNotJson (a line that is not UTF-8, an event that is not JSON). After an error
  // the reader must not be used again.
  TransportResult<void> push(std::string_view bytes);

  // Ends the body: the last event is consumed. Errors: those of push; ResponseUnreadable when the
  // stream never gave its shape's end signal; NoUsableResponse when the text is blank.
  TransportResult<ProviderStreamResult> finish();

 private:
  TransportResult<void> take_line(std::string_view line);
  TransportResult<void> consume_event();

  provider_catalog::ProviderProtocol protocol_;
  std::uint64_t max_stream_bytes_;
  TextDeltaSink sink_;
  ProviderStreamResult result_;
  std::string partial_line_;
  std::vector<std::string> data_lines_;
};

}  // namespace vask::cloud_transport
