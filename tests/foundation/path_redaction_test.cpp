#include "foundation/path_redaction.hpp"

#include <string>

#include <gtest/gtest.h>

namespace vask::foundation {
namespace {

TEST(PathRedactionTest, ReplacesHomePaths) {
  struct Case {
    const char* name;
    std::string home;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"macOS home with a path", "", "open /Users/a/notes.txt now", "open ~/notes.txt now"},
      {"macOS home ends the text", "", "cwd=/Users/a", "cwd=~"},
      {"allowed name characters", "", "/Users/j.doe_2-x/Documents", "~/Documents"},
      {"name with a space", "", "/Users/Jane Doe/Desktop/a.pdf", "~/Desktop/a.pdf"},
      {"name with @ and non-ASCII", "", "/Users/j@ex/x /Users/Zoë/y", "~/x ~/y"},
      {"Linux home", "", "log at /home/x/.local/state", "log at ~/.local/state"},
      {"name ends at a line break", "", "/home/x\nnext line", "~\nnext line"},
      {"empty name stays", "", "/Users//x and /home/", "/Users//x and /home/"},
      {"not a home parent", "", "/homes/x and /Users", "/homes/x and /Users"},
      {"several occurrences", "", "/home/a/1:/Users/b/2", "~/1:~/2"},
      {"own home outside /home", "/var/lib/svc", "/var/lib/svc/data.db", "~/data.db"},
      {"own home ends the text", "/var/lib/svc/", "HOME=/var/lib/svc", "HOME=~"},
      {"own home before punctuation", "/srv/u", "/srv/u: denied", "~: denied"},
      {"longer name is not the home", "/srv/u", "/srv/u2/x", "/srv/u2/x"},
      {"relative home is ignored", "srv/u", "srv/u/x", "srv/u/x"},
      {"root home is ignored", "/", "/etc/hosts", "/etc/hosts"},
      {"no home path", "/home/a", "plain text", "plain text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sanitize_home_paths(c.text, c.home), c.expected);
  }
}

TEST(PathRedactionTest, SanitizesEveryStringInAValue) {
  const Json value = {
      {"path", "/home/a/x"},
      {"nested", {{"list", {"/Users/b", 7, true, nullptr, {{"deep", "/srv/me/y"}}}}}},
      {"/Users/key/", 1.5},
  };
  const Json expected = {
      {"path", "~/x"},
      {"nested", {{"list", {"~", 7, true, nullptr, {{"deep", "~/y"}}}}}},
      {"/Users/key/", 1.5},
  };
  EXPECT_EQ(sanitize_home_paths_in_value(value, "/srv/me"), expected);
}

TEST(PathRedactionTest, ProcessHomeIsUsedByDefault) {
  const std::string& home = process_home_folder();
  if (home.empty()) {
    GTEST_SKIP() << "HOME is not set to an absolute folder";
  }
  EXPECT_EQ(sanitize_home_paths(home + "/file"), "~/file");
  EXPECT_EQ(sanitize_home_paths_in_value(Json::array({home})), Json::array({"~"}));
}

}  // namespace
}  // namespace vask::foundation
