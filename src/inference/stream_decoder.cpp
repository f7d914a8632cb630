#include "inference/internal/stream_decoder.hpp"

#include <algorithm>
#include <array>

#include "foundation/unicode_text.hpp"

namespace vask::inference::worker {
namespace {

constexpr std::string_view kChannelOpen = "<|channel>";
constexpr std::string_view kChannelClose = "<channel|>";
constexpr std::array<std::string_view, 7> kMarkers = {
    kChannelOpen,    kChannelClose,  "<turn|>", "<|end_of_turn|>", "<end_of_turn>",
    "<|turn>user", "<start_of_turn>user"};
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The expected length of a UTF-8 sequence from its lead byte; 0 for a byte that cannot lead.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The longest suffix of `text` that is a proper prefix of `marker` (at most its length - 1).
std::size_t prefix_suffix(std::string_view text, std::string_view marker) {
  for (std::size_t length = std::min(text.size(), marker.size() - 1); length > 0; --length) {
    if (marker.starts_with(text.substr(text.size() - length))) return length;
  }
  return 0;
}

std::string ascii_lower_trimmed(std::string_view text) {
  std::string name(foundation::trim_white_space(text));
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

}  // namespace

std::string Utf8StreamDecoder::feed(std::string_view bytes) {
  held_ += bytes;
  std::string out;
  std::size_t at = 0;
  while (at < held_.size()) {
    const auto lead = static_cast<unsigned char>(held_[at]);
    const std::size_t length = sequence_length(lead);
    if (length == 0) {
      out += kReplacement;
      ++at;
      continue;
    }
    std::size_t have = 1;
    while (have < length && at + have < held_.size() &&
           is_continuation(static_cast<unsigned char>(held_[at + have]))) {
      ++have;
    }
    if (have < length) {
      if (at + have == held_.size()) break;  // incomplete so far: wait for the next piece
      out += kReplacement;
      at += have;
      continue;
    }
    const std::string_view sequence(held_.data() + at, length);
    if (foundation::is_valid_utf8(sequence)) {
      out += sequence;
      at += length;
    } else {
      out += kReplacement;
      ++at;
    }
  }
  held_.erase(0, at);
  return out;
}

void CompletionStreamDecoder::emit_prefix(std::size_t bytes) {
  if (bytes == 0) return;
  const std::string chunk = pending_.substr(0, bytes);
  pending_.erase(0, bytes);
  emitted_ += chunk;
  if (on_delta_) on_delta_(chunk);
}

void CompletionStreamDecoder::push(std::string_view text) {
  pending_ += text;
  while (step()) {
  }
}

void CompletionStreamDecoder::finish() {
  // What visible text still holds back is a possible marker start; a lone "<" is text, a longer
  // cut marker such as "<|chan" is not.
  const bool cut_marker =
      pending_.size() > 1 && std::any_of(kMarkers.begin(), kMarkers.end(), [&](auto marker) {
        return pending_.size() < marker.size() && marker.starts_with(pending_);
      });
  if (state_ == State::visible && !cut_marker) emit_prefix(pending_.size());
  pending_.clear();
}

bool CompletionStreamDecoder::step() {
  switch (state_) {
    case State::header: {
      if (pending_.size() <= kChannelOpen.size() && kChannelOpen.starts_with(pending_)) {
        return false;
      }
      if (!pending_.starts_with(kChannelOpen)) {
        state_ = State::visible;
        return true;
      }
      const std::size_t close = pending_.find(kChannelClose, kChannelOpen.size());
      if (close == std::string::npos) return false;
      const std::string name = ascii_lower_trimmed(
          std::string_view(pending_).substr(kChannelOpen.size(), close - kChannelOpen.size()));
      pending_.erase(0, close + kChannelClose.size());
      state_ = name == "final" || name == "text" ? State::visible : State::hidden;
      return true;
    }
    case State::visible: {
      std::size_t earliest = std::string::npos;
      std::string_view which;
      for (std::string_view marker : kMarkers) {
        const std::size_t found = pending_.find(marker);
        if (found < earliest) earliest = found, which = marker;
      }
      if (earliest != std::string::npos) {
        emit_prefix(earliest);
        if (which == kChannelOpen) {
          state_ = State::header;
        } else {
          pending_.clear();
          state_ = State::closed;
        }
        return true;
      }
      std::size_t keep = 0;
      for (std::string_view marker : kMarkers) keep = std::max(keep, prefix_suffix(pending_, marker));
      emit_prefix(pending_.size() - keep);
      return false;
    }
    case State::hidden: {
      const std::size_t open = pending_.find(kChannelOpen);
      if (open != std::string::npos) {
        pending_.erase(0, open);
        state_ = State::header;
        return true;
      }
      pending_.erase(0, pending_.size() - prefix_suffix(pending_, kChannelOpen));
      return false;
    }
    case State::closed:
      pending_.clear();
      return false;
    case State::verbatim:
      emit_prefix(pending_.size());
      return false;
  }
  return false;
}

}  // namespace vask::inference::worker
