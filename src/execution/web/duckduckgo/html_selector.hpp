// A matcher for the few fixed CSS selector forms the lite result page is read with: a type, a
// class, "[attr]", "[attr='v']", compounds of those, the descendant combinator and selector
// lists. It matches during one walk of the document in document order, carrying per element a
// small state of which leading compounds its ancestors satisfied, so a descendant selector never
// walks back up the tree and the cost stays linear in the document whatever its depth.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode;

namespace vask::execution::web::duckduckgo {

// The value of `element`'s attribute `name` (lower case, as the HTML parser writes names); none
// when it has no such attribute.
std::optional<std::string_view> attribute_value(const _xmlNode* element, std::string_view name);

class HtmlSelector {
 public:
  // `text` as a selector list. Requires: `text` is one of the supported forms (the selectors are
  // fixed texts of this program); anything else aborts, as a programming fault.
  explicit HtmlSelector(std::string_view text);

  // The match state an element hands down to its children; a document's root gets `initial()`.
  using State = std::uint64_t;
  static constexpr State initial() { return 0; }

  // Whether `element` matches, given its parent's state, and the state for its children.
  bool matches(const _xmlNode* element, State parent_state, State& child_state) const;

 private:
  struct AttributeTest {
    std::string name;
    bool has_value = false;
    std::string value;
  };
  struct Compound {
    std::string type;  // empty: any element
    std::vector<std::string> classes;
    std::vector<AttributeTest> attributes;
  };
  // One selector of the list: compounds joined by the descendant combinator, leftmost first.
  struct Complex {
    std::vector<Compound> compounds;
    unsigned first_bit = 0;  // where its compounds' bits start in the state
  };

  static bool compound_matches(const Compound& compound, const _xmlNode* element);

  std::vector<Complex> selectors_;
};

}  // namespace vask::execution::web::duckduckgo
