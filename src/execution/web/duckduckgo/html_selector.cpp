#include "execution/web/duckduckgo/html_selector.hpp"

#include <libxml/tree.h>

#include <cstdlib>
#include <optional>

namespace vask::execution::web::duckduckgo {
namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

[[noreturn]] void unsupported_selector() { std::abort(); }

std::string_view take_name(std::string_view& text) {
  std::size_t end = 0;
  while (end < text.size() && is_name_char(text[end])) ++end;
  const std::string_view name = text.substr(0, end);
  text.remove_prefix(end);
  return name;
}

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

const char* as_chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// Whether the whitespace-separated class list `classes` holds `wanted`.
bool has_class(std::string_view classes, std::string_view wanted) {
  std::size_t at = 0;
  while (at < classes.size()) {
    const std::size_t start = classes.find_first_not_of(" \t\n\r\f", at);
    if (start == std::string_view::npos) return false;
    std::size_t end = classes.find_first_of(" \t\n\r\f", start);
    if (end == std::string_view::npos) end = classes.size();
    if (classes.substr(start, end - start) == wanted) return true;
    at = end;
  }
  return false;
}

}  // namespace

std::optional<std::string_view> attribute_value(const _xmlNode* element, std::string_view name) {
  for (const xmlAttr* attribute = element->properties; attribute != nullptr;
       attribute = attribute->next) {
    if (attribute->name == nullptr || name != as_chars(attribute->name)) continue;
    const xmlNode* text = attribute->children;
    if (text == nullptr) return std::string_view();
    // The HTML parser keeps an attribute's value as one text node.
    if (text->next == nullptr && text->type == XML_TEXT_NODE && text->content != nullptr) {
      return std::string_view(as_chars(text->content));
    }
    return std::nullopt;
  }
  return std::nullopt;
}

HtmlSelector::HtmlSelector(std::string_view text) {
  unsigned bit = 0;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    std::string_view part = trim_spaces(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    Complex complex;
    complex.first_bit = bit;
    while (!part.empty()) {
      Compound compound;
      compound.type = std::string(take_name(part));
      while (!part.empty() && part.front() != ' ') {
        if (part.front() == '.') {
          part.remove_prefix(1);
          compound.classes.emplace_back(take_name(part));
        } else if (part.front() == '[') {
          part.remove_prefix(1);
          AttributeTest test{std::string(take_name(part)), false, {}};
          if (part.starts_with("='")) {
            const std::size_t close = part.find('\'', 2);
            if (close == std::string_view::npos) unsupported_selector();
            test.has_value = true;
            test.value = std::string(part.substr(2, close - 2));
            part.remove_prefix(close + 1);
          }
          if (!part.starts_with(']')) unsupported_selector();
          part.remove_prefix(1);
          compound.attributes.push_back(std::move(test));
        } else {
          unsupported_selector();
        }
      }
      if (compound.type.empty() && compound.classes.empty() && compound.attributes.empty()) {
        unsupported_selector();
      }
      complex.compounds.push_back(std::move(compound));
      part = trim_spaces(part);
    }
    if (complex.compounds.empty()) unsupported_selector();
    bit += static_cast<unsigned>(complex.compounds.size());
    selectors_.push_back(std::move(complex));
  }
  if (selectors_.empty() || bit > 64) unsupported_selector();
}

bool HtmlSelector::compound_matches(const Compound& compound, const _xmlNode* element) {
  if (!compound.type.empty() &&
      xmlStrcasecmp(element->name, reinterpret_cast<const xmlChar*>(compound.type.c_str())) != 0) {
    return false;
  }
  if (!compound.classes.empty()) {
    const std::optional<std::string_view> classes = attribute_value(element, "class");
    if (!classes) return false;
    for (const std::string& wanted : compound.classes) {
      if (!has_class(*classes, wanted)) return false;
    }
  }
  for (const AttributeTest& test : compound.attributes) {
    const std::optional<std::string_view> value = attribute_value(element, test.name);
    if (!value || (test.has_value && *value != test.value)) return false;
  }
  return true;
}

// Bit first_bit + i of a state says that the element or one of its ancestors matched compound
// i of that selector with compounds 0..i-1 matched further up, in order.
bool HtmlSelector::matches(const _xmlNode* element, State parent_state, State& child_state) const {
  bool matched = false;
  State state = parent_state;
  for (const Complex& complex : selectors_) {
    const std::size_t last = complex.compounds.size() - 1;
    for (std::size_t i = 0; i <= last; ++i) {
      const bool prefix_ready =
          i == 0 || (parent_state >> (complex.first_bit + i - 1) & 1U) != 0;
      if (!prefix_ready || !compound_matches(complex.compounds[i], element)) continue;
      if (i == last) matched = true;
      state |= State{1} << (complex.first_bit + i);
    }
  }
  child_state = state;
  return matched;
}

}  // namespace vask::execution::web::duckduckgo
