#include "foundation/xml_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vask::foundation {
namespace {

TEST(XmlText, EscapesEntitiesAndReplacesWhatXmlCannotHold) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  const std::vector<Case> cases = {
      {"a & b <c> 'd' \"e\"", "a &amp; b &lt;c&gt; &apos;d&apos; &quot;e&quot;"},
      {"tab\there\nline\rcr", "tab\there\nline\rcr"},
      {std::string("nul\0x", 5), "nul\xEF\xBF\xBDx"},
      {"form\x0C" "feed \x01\x1F", "form\xEF\xBF\xBD" "feed \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},    // U+FFFE, U+FFFF
      {"caf\xC3\xA9 \xF0\x9D\x90\x80", "caf\xC3\xA9 \xF0\x9D\x90\x80"},  // é, a non-BMP letter
      {"bad \xC3 byte", "bad \xEF\xBF\xBD byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(xml_escaped(c.text), c.escaped) << c.text;
}

}  // namespace
}  // namespace vask::foundation
