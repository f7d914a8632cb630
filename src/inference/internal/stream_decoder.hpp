// The text of one completion on its way to the caller. Token pieces arrive as bytes; an
// incremental UTF-8 decoder holds back an incomplete character and replaces malformed bytes
// with U+FFFD; the channel-aware stream decoder then releases only the visible answer: text of
// a "final" or "text" channel (or text with no channel header), never a hidden channel, and
// nothing after an end-of-turn marker. A grammar-constrained answer is read verbatim instead:
// all its text is the answer, marker text inside a JSON string included.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vask::inference::worker {

using DeltaCallback = std::function<void(std::string_view)>;

class Utf8StreamDecoder {
 public:
  // The complete characters of everything fed so far that were not returned before.
  std::string feed(std::string_view bytes);

 private:
  std::string held_;
};

class CompletionStreamDecoder {
 public:
  enum class State { header, visible, hidden, closed, verbatim };
  enum class Reading { channels, verbatim };

  // `on_delta` receives each released chunk, in order; it may be empty.
  explicit CompletionStreamDecoder(DeltaCallback on_delta, Reading reading = Reading::channels)
      : on_delta_(std::move(on_delta)),
        state_(reading == Reading::verbatim ? State::verbatim : State::header) {}

  // Appends decoded text and releases what can be released.
  void push(std::string_view text);

  // At the end of generation: releases the pending text when visible, unless it is a cut
  // marker of two or more bytes; drops it otherwise. Verbatim text is never pending.
  void finish();

  // Releases the first `bytes` bytes of the pending text as one chunk; 0 does nothing.
  // Requires: `bytes` is at most the pending size and falls on a character boundary.
  void emit_prefix(std::size_t bytes);

  State state() const { return state_; }
  const std::string& emitted() const { return emitted_; }
  const std::string& pending() const { return pending_; }

 private:
  // One step of the state machine; false when it must wait for more text.
  bool step();

  DeltaCallback on_delta_;
  State state_;
  std::string pending_;
  std::string emitted_;
};

}  // namespace vask::inference::worker
