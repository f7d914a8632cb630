#include "turns/selection/configured_name_match.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vask::turns::selection {
namespace {

struct NameCase {
  const char* request;
  const char* name;
  bool explicit_name;
};

TEST(ConfiguredNameMatch, WholeWordsOnly) {
  const std::vector<NameCase> cases = {
      {"use gh now", "gh", false},  // shorter than 3 bytes
      {"please ask the notes hub today", "  Notes Hub ", true},
      {"open notebook", "note", false},
      {"open 2note", "note", false},
      {"open note\u00E9", "note", false},  // a letter of another script after it
      {"ask \u4E2Dnote", "note", false},
      {"note, then more", "note", true},
      {"(note)", "note", true},
      {"notebook and note", "note", true},  // a later occurrence stands alone
      {"notes\thub", "notes\thub", false},
      {"notes\nhub", "notes\nhub", false},
      {"", "note", false},
      {"STRASSE", "stra\u00DFe", false},  // lowercase mapping, not case folding
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(configured_resource_name_is_explicit(c.request, c.name), c.explicit_name)
        << c.request << " / " << c.name;
  }
}

}  // namespace
}  // namespace vask::turns::selection
