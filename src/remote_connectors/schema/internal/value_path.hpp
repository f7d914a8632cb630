// Where in a value a check stands: "$" for the root, then "/" and a member name or an element
// index per step. Each step lives on the checker's stack and points to its parent; the text is
// written only when an error names it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vask::remote_connectors::schema {

class ValuePath {
 public:
  static ValuePath root() { return ValuePath(nullptr, {}, 0); }

  // The steps into a member and into an element. The result refers to this path and `name`, so
  // both must outlive it.
  ValuePath member(std::string_view name) const { return ValuePath(this, name, kMemberStep); }
  ValuePath element(std::size_t index) const { return ValuePath(this, {}, index); }

  // "$/tags/2". Member names pass through privacy_safe_diagnostic_field_name, so a long or
  // unusual name written by a model or a remote service never appears verbatim.
  std::string text() const;

 private:
  static constexpr std::size_t kMemberStep = static_cast<std::size_t>(-1);

  ValuePath(const ValuePath* parent, std::string_view name, std::size_t index)
      : parent_(parent), name_(name), index_(index) {}

  const ValuePath* parent_;
  std::string_view name_;
  std::size_t index_;  // the element index, or kMemberStep for a member
};

}  // namespace vask::remote_connectors::schema
