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
//    their parent closed, so the parent's check skips over them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/unicode_text.hpp"
#include "turns/tool_proposals/json_extraction.hpp"

namespace vask::turns::tool_proposals {
namespace {

constexpr std::size_t kMaxNestingDepth = 128;
constexpr int kNoNode = -1;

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
struct Checked {
  std::size_t end = 0;
  bool well_formed = false;
  std::size_t depth = 0;
};

// Strict checks of one closed structure whose nested structures were already checked: the
// grammar of JSON text between its brackets, with the strict reader's rules for strings (no raw
// control characters, known escapes, paired surrogates, well-formed UTF-8) and numbers (finite).
class StructureChecker {
 public:
  StructureChecker(std::string_view text, const std::unordered_map<std::size_t, Checked>& checked)
      : text_(text), checked_(checked) {}

  Checked check(std::size_t start, std::size_t end) {
    at_ = start;
    end_ = end;
    depth_ = 1;
    const bool ok = text_[start] == '{' ? object_body() : array_body();
    return {end, ok && at_ == end_ + 1, depth_};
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
    const auto found = checked_.find(start);
    if (found == checked_.end() || !found->second.well_formed) return false;
    depth_ = std::max(depth_, found->second.depth + 1);
    at_ = found->second.end + 1;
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
    i = text_[i] == '0' ? i + 1 : digits(i);
    if (i < end_ && text_[i] == '.') {
      if (i + 1 >= end_ || !is_digit(text_[i + 1])) return false;
      i = digits(i + 1);
    }
    if (i < end_ && (text_[i] == 'e' || text_[i] == 'E')) {
      ++i;
      if (i < end_ && (text_[i] == '+' || text_[i] == '-')) ++i;
      if (i >= end_ || !is_digit(text_[i])) return false;
      i = digits(i);
    }
    const std::string token(text_.substr(start, i - start));
    if (!std::isfinite(std::strtod(token.c_str(), nullptr))) return false;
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
  const std::unordered_map<std::size_t, Checked>& checked_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;  // position of the closing bracket
  std::size_t depth_ = 1;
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

  int push(int root, std::size_t start) {
    if (root == kNoNode) {
      nodes_.push_back({{start}, {}});
      return static_cast<int>(nodes_.size() - 1);
    }
    nodes_[root].opens.push_back(start);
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
        const std::size_t top = node.opens.back();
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

 private:
  struct Node {
    std::vector<std::size_t> opens;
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
  struct Lane {
    StringState state;
    int root;
  };
  std::vector<Lane> lanes;
  PendingStarts pending;
  std::vector<PendingStarts::Closed> closed;
  std::unordered_map<std::size_t, Checked> checked;
  StructureChecker checker(text, checked);
  std::optional<std::size_t> best;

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
    if (is_opening(c) && !best) {
      const bool has_outside_lane = std::ranges::any_of(
          lanes, [](const Lane& lane) { return lane.state == StringState::outside; });
      if (!has_outside_lane) lanes.push_back({StringState::outside, kNoNode});
    }
    closed.clear();
    for (Lane& lane : lanes) {
      if (lane.state == StringState::outside) {
        if (is_opening(c)) lane.root = pending.push(lane.root, at);
        if (is_closing(c) && lane.root != kNoNode) {
          lane.root = pending.close(lane.root, text, at, closed);
        }
      }
      lane.state = next_state(lane.state, c);
    }
    if (!closed.empty()) {
      for (const auto& [start, end] : closed) {
        const Checked result = checker.check(start, end);
        checked.emplace(start, result);
        if (result.well_formed && result.depth <= kMaxNestingDepth && (!best || start < *best)) {
          best = start;
        }
      }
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
  return text.substr(*best, checked.at(*best).end - *best + 1);
}

}  // namespace vask::turns::tool_proposals
