// Expected opaque names were computed outside the code under test:
// `printf '%s' '<name>' | sha256sum | cut -c1-16`.
#include "foundation/diagnostic_field_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vask::foundation {
namespace {

TEST(PrivacySafeDiagnosticFieldNameTest, Table) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"source-backed.doc:field_2", "source-backed.doc:field_2"},
      {"", ""},
      {std::string(64, 'x'), std::string(64, 'x')},
      {std::string(65, 'x'), "opaque_field_9537c5fdf120482f"},
      {"a b", "opaque_field_c8687a08aa5d6ed2"},
      {"\xc3\xa9", "opaque_field_4a99557e4033c353"},  // é
      {std::string("a\0b", 3), "opaque_field_59b271ae1bbcb1d3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(privacy_safe_diagnostic_field_name(c.name), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace vask::foundation
