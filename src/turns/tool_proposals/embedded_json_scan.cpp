// The embedded structure scan in one pass. Every start's bracket scan is simulated at once:
//  - A scan's string state (outside, inside, just after a reverse solidus) depends only on where
//    it started; scans in the same state at the same byte stay together for good. So at most three
//    lanes run side by side, one per state, and a start joins the lane that is outside a string
//    at its bracket (or opens one).
//  - Within a lane the pending starts form a stack of stacks: when two lanes meet, each keeps its
//    stack as a base under the brackets opened after the meeting. A closing bracket pops the top
//    of the shared part when there is one, or else acts on every base; a mismatch abandons all
//    starts beneath it at once. Each start is pushed once and popped or abandoned once, and a
//    node without brackets of its own always has two or more bases, so the work is linear.
//  - Each closed start is checked once, innermost first: nested structures were checked before
//    their parent closed, so the parent's check skips over them. Results are found by start
//    position through a table over the text, filled only once something closes.
//  - A run of opening brackets outside every string is pushed at once onto the one lane outside a
//    string (other lanes' states do not change on a bracket).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "foundation/unicode_text.hpp"
#include "turns/tool_proposals/json_extraction.hpp"

namespace vask::turns::tool_proposals {
namespace {

constexpr std::size_t kMaxNestingDepth = 128;
constexpr int kNoNode = -1;
// Positions are kept in 32 bits; longer texts are never scanned.
using Position = std::uint32_t;
constexpr std::size_t kMaxScannedBytes = UINT32_MAX - 1;
// A number without an exponent and with fewer integer digits than this is finite for certain.
constexpr std::size_t kSurelyFiniteDigits = 300;

enum class StringState : std::uint8_t { outside, inside, escaped };

bool is_opening(char c) { return c == '{' || c == '['; }
bool is_closing(char c) { return c == '}' || c == ']'; }
bool is_special(char c) {
  return c == '{' || c == '}' || c == '[' || c == ']' || c == '"' || c == '\\';
}
bool closes(char opening, char closing) {
  return (opening == '{' && closing == '}') || (opening == '[' && closing == ']');
}

StringState next_state(StringState state, char c) {
  switch (state) {
    case StringState::outside: return c == '"' ? StringState::inside : StringState::outside;
    case StringState::inside:
      if (c == '\\') return StringState::escaped;
      return c == '"' ? StringState::outside : StringState::inside;
    case StringState::escaped: return StringState::inside;
  }
  return state;
}

// Whether a closed structure passed its own check, and how deep it nests (itself counting one).
// Depths above the limit are all alike, so they are kept saturated in one byte.
struct Checked {
  Position end;  // 0 for a start not checked: no structure closes at position 0
  std::uint8_t depth;
  bool well_formed;
};

std::uint8_t saturated_depth(std::size_t depth) {
  return static_cast<std::uint8_t>(std::min<std::size_t>(depth, UINT8_MAX));
}

// The checked structures by start position, in a table made when the first one closes.
class CheckedStructures {
 public:
  explicit CheckedStructures(std::size_t text_size) : text_size_(text_size) {}

  const Checked* find(std::size_t start) const {
    if (!by_start_ || by_start_.get()[start].end == 0) return nullptr;
    return &by_start_.get()[start];
  }

  void add(std::size_t start, Checked result) {
    if (!by_start_) {
      // calloc: the zeroed pages of a large table come from the system untouched.
      by_start_.reset(static_cast<Checked*>(std::calloc(text_size_, sizeof(Checked))));
      if (!by_start_) throw std::bad_alloc();
    }
    by_start_.get()[start] = result;
  }

 private:
  std::size_t text_size_;
  struct Free {
    void operator()(Checked* table) const { std::free(table); }
  };
  std::unique_ptr<Checked, Free> by_start_;  // zeroed
};

// Strict checks of one closed structure whose nested structures were already checked: the
// grammar of JSON text between its brackets, with the strict reader's rules for strings (no raw
// control characters, known escapes, paired surrogates, well-formed UTF-8) and numbers (finite).
class StructureChecker {
 public:
  StructureChecker(std::string_view text, const CheckedStructures& checked)
      : text_(text), checked_(checked) {}

  Checked check(std::size_t start, std::size_t end) {
    at_ = start;
    end_ = end;
    depth_ = 1;
    const bool ok = text_[start] == '{' ? object_body() : array_body();
    return {static_cast<Position>(end), saturated_depth(depth_), ok && at_ == end_ + 1};
  }

 private:
  void skip_white_space() {
    while (at_ < end_ && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' ||
                          text_[at_] == '\r')) {
      ++at_;
    }
  }

  bool consume(char c) {
    if (at_ >= end_ + 1 || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  bool object_body() {
    ++at_;
    skip_white_space();
    if (consume('}')) return at_ == end_ + 1;
    while (true) {
      skip_white_space();
      if (at_ >= end_ || text_[at_] != '"' || !string_token()) return false;
      skip_white_space();
      if (!consume(':')) return false;
      if (!member_value()) return false;
      skip_white_space();
      if (consume(',')) continue;
      return consume('}');
    }
  }

  bool array_body() {
    ++at_;
    skip_white_space();
    if (consume(']')) return at_ == end_ + 1;
    while (true) {
      if (!member_value()) return false;
      skip_white_space();
      if (consume(',')) continue;
      return consume(']');
    }
  }

  bool member_value() {
    skip_white_space();
    if (at_ >= end_) return false;
    const char c = text_[at_];
    if (is_opening(c)) return nested(at_);
    if (c == '"') return string_token();
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    return number_token();
  }

  bool nested(std::size_t start) {
    const Checked* found = checked_.find(start);
    if (found == nullptr || !found->well_formed) return false;
    depth_ = std::max<std::size_t>(depth_, std::size_t{found->depth} + 1);
    at_ = std::size_t{found->end} + 1;
    return at_ <= end_;
  }

  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word || at_ + word.size() > end_) return false;
    at_ += word.size();
    return true;
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  std::size_t digits(std::size_t from) const {
    while (from < end_ && is_digit(text_[from])) ++from;
    return from;
  }

  bool number_token() {
    const std::size_t start = at_;
    std::size_t i = at_;
    if (i < end_ && text_[i] == '-') ++i;
    if (i >= end_ || !is_digit(text_[i])) return false;
    const std::size_t integer_start = i;
    i = text_[i] == '0' ? i + 1 : digits(i);
    const std::size_t integer_digits = i - integer_start;
    if (i < end_ && text_[i] == '.') {
      if (i + 1 >= end_ || !is_digit(text_[i + 1])) return false;
      i = digits(i + 1);
    }
    const bool has_exponent = i < end_ && (text_[i] == 'e' || text_[i] == 'E');
    if (has_exponent) {
      ++i;
      if (i < end_ && (text_[i] == '+' || text_[i] == '-')) ++i;
      if (i >= end_ || !is_digit(text_[i])) return false;
      i = digits(i);
    }
    if (has_exponent || integer_digits >= kSurelyFiniteDigits) {
      const std::string token(text_.substr(start, i - start));
      if (!std::isfinite(std::strtod(token.c_str(), nullptr))) return false;
    }
    at_ = i;
    return true;
  }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // The code unit of "\uXXXX" at `at`, or -1.
  long unicode_escape(std::size_t at) const {
    if (at + 6 > end_ || text_[at] != '\\' || text_[at + 1] != 'u') return -1;
    long unit = 0;
    for (std::size_t k = 2; k < 6; ++k) {
      const int digit = hex_value(text_[at + k]);
      if (digit < 0) return -1;
      unit = unit * 16 + digit;
    }
    return unit;
  }

  bool string_token() {
    std::size_t i = at_ + 1;
    std::size_t run_start = i;  // start of the raw bytes not yet checked as UTF-8
    while (i < end_) {
      const auto c = static_cast<unsigned char>(text_[i]);
      if (c == '"') {
        if (!foundation::is_valid_utf8(text_.substr(run_start, i - run_start))) return false;
        at_ = i + 1;
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') {
        ++i;
        continue;
      }
      if (!foundation::is_valid_utf8(text_.substr(run_start, i - run_start))) return false;
      if (i + 1 >= end_) return false;
      const char kind = text_[i + 1];
      if (kind == 'u') {
        const long unit = unicode_escape(i);
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          const long low = unicode_escape(i + 6);
          if (low < 0xDC00 || low > 0xDFFF) return false;
          i += 12;
        } else {
          i += 6;
        }
      } else if (kind == '"' || kind == '\\' || kind == '/' || kind == 'b' || kind == 'f' ||
                 kind == 'n' || kind == 'r' || kind == 't') {
        i += 2;
      } else {
        return false;
      }
      run_start = i;
    }
    return false;
  }

  std::string_view text_;
  const CheckedStructures& checked_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;  // position of the closing bracket
  std::size_t depth_ = 1;
};

// A stack of positions grown with realloc, which moves a large block's pages instead of copying
// them: degenerate texts push one position per byte.
class PositionStack {
 public:
  PositionStack() = default;
  PositionStack(PositionStack&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  PositionStack& operator=(PositionStack&&) = delete;
  PositionStack(const PositionStack&) = delete;
  PositionStack& operator=(const PositionStack&) = delete;
  ~PositionStack() { std::free(data_); }

  bool empty() const { return size_ == 0; }
  Position back() const { return data_[size_ - 1]; }
  void pop_back() { --size_; }

  // Pushes `from`..`to` - 1.
  void push_range(std::size_t from, std::size_t to) {
    const std::size_t needed = size_ + (to - from);
    if (needed > capacity_) grow(needed);
    for (std::size_t position = from; position < to; ++position) {
      data_[size_++] = static_cast<Position>(position);
    }
  }

 private:
  void grow(std::size_t needed) {
    const std::size_t capacity = std::max({needed, capacity_ * 2, std::size_t{16}});
    void* grown = std::realloc(data_, capacity * sizeof(Position));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<Position*>(grown);
    capacity_ = capacity;
  }

  Position* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The pending starts of the scans: nodes hold the starts pushed since their lane last met
// another (`opens`, bottom first) and the stacks they sat on (`bases`). Nodes are never freed
// before the scan ends, so abandoning a whole subtree costs nothing.
class PendingStarts {
 public:
  struct Closed {
    std::size_t start;
    std::size_t end;
  };

  // Pushes the starts `from`..`to` - 1.
  int push_run(int root, std::size_t from, std::size_t to) {
    if (root == kNoNode) {
      nodes_.push_back({});
      root = static_cast<int>(nodes_.size() - 1);
    }
    nodes_[root].opens.push_range(from, to);
    return root;
  }

  int join(int a, int b) {
    if (a == kNoNode) return b;
    if (b == kNoNode) return a;
    nodes_.push_back({{}, {a, b}});
    return static_cast<int>(nodes_.size() - 1);
  }

  // Applies a closing bracket to every scan pending under `root`; returns the new root.
  int close(int root, std::string_view text, std::size_t at, std::vector<Closed>& closed) {
    if (holds_own_starts(root)) {
      const auto start = close_own_start(root, text, at);
      if (start) closed.push_back({*start, at});
      return root;
    }
    return close_through_bases(root, text, at, closed);
  }

  // Whether the bracket acts on the root's own starts alone: then close_own_start applies.
  bool holds_own_starts(int root) const { return !nodes_[root].opens.empty(); }

  // Applies a closing bracket to a root holding starts of its own; gives the start it closes, or
  // nothing when it does not match (the root then becomes kNoNode).
  std::optional<Position> close_own_start(int& root, std::string_view text, std::size_t at) {
    Node& node = nodes_[root];
    const Position top = node.opens.back();
    if (!closes(text[top], text[at])) {
      root = kNoNode;
      return std::nullopt;
    }
    node.opens.pop_back();
    if (node.opens.empty()) root = settle(root);
    return top;
  }

 private:
  int close_through_bases(int root, std::string_view text, std::size_t at,
                          std::vector<Closed>& closed) {
    std::vector<Frame>& frames = frames_;
    frames.clear();
    frames.push_back({root, 0});
    int replacement = kNoNode;
    bool returning = false;
    while (!frames.empty()) {
      const Frame frame = frames.back();
      Node& node = nodes_[frame.node];
      if (returning) {
        node.bases[frame.next_base - 1] = replacement;
        returning = false;
      }
      if (!node.opens.empty()) {
        const Position top = node.opens.back();
        if (closes(text[top], text[at])) {
          node.opens.pop_back();
          closed.push_back({top, at});
          replacement = settle(frame.node);
        } else {
          replacement = kNoNode;
        }
        frames.pop_back();
        returning = true;
        continue;
      }
      if (frame.next_base < node.bases.size()) {
        frames.back().next_base += 1;
        frames.push_back({node.bases[frame.next_base], 0});
        continue;
      }
      std::erase(node.bases, kNoNode);
      replacement = settle(frame.node);
      frames.pop_back();
      returning = true;
    }
    return replacement;
  }

  struct Node {
    PositionStack opens;
    std::vector<int> bases;
  };
  struct Frame {
    int node;
    std::size_t next_base;
  };

  // The node itself, or what stands for it once it holds no starts of its own.
  int settle(int index) {
    const Node& node = nodes_[index];
    if (!node.opens.empty()) return index;
    std::erase(nodes_[index].bases, kNoNode);
    if (node.bases.empty()) return kNoNode;
    if (node.bases.size() == 1) return node.bases.front();
    return index;
  }

  std::vector<Node> nodes_;
  std::vector<Frame> frames_;
};

}  // namespace

std::optional<std::string_view> embedded_json_structure(std::string_view text) {
  if (text.size() > kMaxScannedBytes) return std::nullopt;
  struct Lane {
    StringState state;
    int root;
  };
  std::vector<Lane> lanes;
  PendingStarts pending;
  std::vector<PendingStarts::Closed> closed;
  CheckedStructures checked(text.size());
  StructureChecker checker(text, checked);
  std::optional<std::size_t> best;
  const auto check_closed = [&](std::size_t start, std::size_t end) {
    const Checked result = checker.check(start, end);
    checked.add(start, result);
    if (result.well_formed && result.depth <= kMaxNestingDepth && (!best || start < *best)) {
      best = start;
    }
  };

  for (std::size_t at = 0; at < text.size(); ++at) {
    // Bytes other than brackets, quotation marks and reverse solidi change nothing unless a lane
    // has just read a reverse solidus inside a string.
    const bool any_escaped = std::ranges::any_of(
        lanes, [](const Lane& lane) { return lane.state == StringState::escaped; });
    if (!any_escaped) {
      while (at < text.size() && !is_special(text[at])) ++at;
      if (at == text.size()) break;
    }
    const char c = text[at];
    if (!any_escaped && is_opening(c)) {
      auto outside = std::ranges::find_if(
          lanes, [](const Lane& lane) { return lane.state == StringState::outside; });
      if (outside == lanes.end()) {
        if (best) continue;
        lanes.push_back({StringState::outside, kNoNode});
        outside = lanes.end() - 1;
      }
      std::size_t run_end = at + 1;
      while (run_end < text.size() && is_opening(text[run_end])) ++run_end;
      outside->root = pending.push_run(outside->root, at, run_end);
      at = run_end - 1;
      continue;
    }
    if (!any_escaped && is_closing(c)) {
      // A run of closing brackets acts on the lane outside a string alone, until it is emptied.
      const auto outside = std::ranges::find_if(
          lanes, [](const Lane& lane) { return lane.state == StringState::outside; });
      if (outside == lanes.end()) continue;
      for (; at < text.size() && is_closing(text[at]) && outside->root != kNoNode; ++at) {
        if (pending.holds_own_starts(outside->root)) {
          if (const auto start = pending.close_own_start(outside->root, text, at)) {
            check_closed(*start, at);
          }
          continue;
        }
        closed.clear();
        outside->root = pending.close(outside->root, text, at, closed);
        for (const auto& [start, end] : closed) check_closed(start, end);
      }
      --at;
      if (outside->root == kNoNode) lanes.erase(outside);
      if (best && lanes.empty()) break;
      continue;
    }
    if (is_opening(c) && !best) {
      const bool has_outside_lane = std::ranges::any_of(
          lanes, [](const Lane& lane) { return lane.state == StringState::outside; });
      if (!has_outside_lane) lanes.push_back({StringState::outside, kNoNode});
    }
    closed.clear();
    for (Lane& lane : lanes) {
      if (lane.state == StringState::outside) {
        if (is_opening(c)) lane.root = pending.push_run(lane.root, at, at + 1);
        if (is_closing(c) && lane.root != kNoNode) {
          lane.root = pending.close(lane.root, text, at, closed);
        }
      }
      lane.state = next_state(lane.state, c);
    }
    if (!closed.empty()) {
      for (const auto& [start, end] : closed) check_closed(start, end);
      std::erase_if(lanes, [](const Lane& lane) { return lane.root == kNoNode; });
      if (best && lanes.empty()) break;
    }
    if (c == '"' || c == '\\' || any_escaped) {
      for (std::size_t i = 0; i < lanes.size(); ++i) {
        for (std::size_t j = i + 1; j < lanes.size();) {
          if (lanes[j].state == lanes[i].state) {
            lanes[i].root = pending.join(lanes[i].root, lanes[j].root);
            lanes.erase(lanes.begin() + static_cast<std::ptrdiff_t>(j));
          } else {
            ++j;
          }
        }
      }
    }
  }
  if (!best) return std::nullopt;
  return text.substr(*best, checked.find(*best)->end - *best + 1);
}

}  // namespace vask::turns::tool_proposals
