// Streams the answer text out of a JSON answer envelope ({"finalResponse": "...", ...}) while the
// envelope arrives in chunks, so that the interface can show the answer as it grows.
//
// Thread safety: one stream belongs to one model call and is fed from one thread at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vask::turns::answers {

class DirectResponseJsonStream {
 public:
  // Appends `chunk` and returns the answer text that became available with it, or nothing. The
  // joined results equal the decoded finalResponse string as far as it has arrived; an escape
  // sequence or a character cut by a chunk boundary is held back until it is complete, and
  // nothing is returned past text that is not a valid JSON string body. Each byte of the
  // envelope is looked at a bounded number of times, so a long answer costs linear time.
  std::optional<std::string> push(std::string_view chunk);

  // The raw text after the opening quote of the top-level "finalResponse" string value in
  // `text`, or nothing when `text` has none (yet).
  static std::optional<std::string_view> value_prefix(std::string_view text);

 private:
  // Where the search for the value stands.
  struct Scan {
    std::size_t position = 0;  // next byte of the buffer to look at
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
  };
  enum class ScanOutcome { found, not_found, needs_more };

  // Scans `text` from `scan`; on found, `value_start` is the offset after the opening quote.
  static ScanOutcome scan_for_value(std::string_view text, Scan& scan, std::size_t& value_start);

  // Before the value is found: the envelope so far. After: the raw value text not yet decoded
  // (at most an incomplete escape or character).
  std::string pending_;
  Scan scan_;
  bool value_found_ = false;
  bool finished_ = false;  // the closing quote was read, or the raw text cannot be decoded
};

}  // namespace vask::turns::answers
