#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "execution/apple_apps/standin/answer_rows.hpp"
#include "execution/apple_apps/standin/notes_operations.hpp"
#include "execution/apple_apps/standin/notes_store.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::apple_apps::standin {
namespace {

namespace fs = std::filesystem;
namespace resolved = contracts::resolved;
using testing::answer_rows;

resolved::NotesCreate creation(std::string title, std::string body,
                               std::optional<std::string> account = std::nullopt,
                               std::optional<std::string> folder = std::nullopt) {
  resolved::NotesCreate request;
  request.account = std::move(account);
  request.folder = std::move(folder);
  request.title = std::move(title);
  request.body = std::move(body);
  request.binding = "b-note";
  return request;
}

resolved::NotesRead reading(std::uint64_t max_notes, bool include_body) {
  resolved::NotesRead request;
  request.max_notes = max_notes;
  request.include_body = include_body;
  return request;
}

void write_note(const fs::path& folder, const std::string& id, const std::string& text) {
  fs::create_directories(folder);
  std::ofstream(folder / id) << text;
}

class NotesOperations : public ::testing::Test {
 protected:
  test_support::TempDir home;
  fs::path root = home.path() / "Notes";
};

TEST_F(NotesOperations, ACreatedNoteIsAPrivateFileThatReadsBackAndIsListed) {
  auto id = create_note(creation("Groceries", "milk\neggs"), root);
  ASSERT_TRUE(id) << id.error().line;

  // With no account yet, the first write makes "Local" with its folder "Notes".
  const fs::path file = root / "Local" / "Notes" / *id;
  ASSERT_TRUE(fs::exists(file));
  EXPECT_TRUE(note_creation_seconds(*id).has_value()) << *id;
  struct stat status{};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  auto back = read_back_note(*id, root);
  ASSERT_TRUE(back) << back.error().line;
  EXPECT_EQ(answer_rows(*back), (std::vector<std::vector<std::string>>{{"Groceries", "Groceries\nmilk\neggs"}}));

  auto listed = read_notes(reading(10, true), root);
  ASSERT_TRUE(listed) << listed.error().line;
  const auto rows = answer_rows(*listed);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 5u);
  EXPECT_EQ(rows[0][0], *id);
  EXPECT_EQ(rows[0][1], "Groceries");
  EXPECT_EQ(rows[0][4], "Groceries\nmilk\neggs");
}

TEST_F(NotesOperations, TheContainerFollowsTheAccountAndFolderNamedOrTheDefaults) {
  const std::string id = "20260101T000000Z-0000000000000001.md";
  for (const char* folder : {"A/Notes", "A/Work", "B/Work", "B/Archive"}) {
    write_note(root / folder, id, std::string(folder) + "\nbody");
  }
  using Optional = std::optional<std::string>;
  const struct {
    Optional account, folder;
    const char* expected;  // the title of the note found there, or the failure line
  } cases[] = {
      {"B", "Work", "B/Work"},    {"A", std::nullopt, "A/Notes"},
      {std::nullopt, "Work", "A/Work"}, {std::nullopt, std::nullopt, "A/Notes"},
      {"Z", std::nullopt, "notes container unavailable"},
      {std::nullopt, "Nope", "notes container unavailable"},
      {"B", "Notes", "notes container unavailable"},
  };
  for (const auto& c : cases) {
    resolved::NotesRead request = reading(5, false);
    request.account = c.account;
    request.folder = c.folder;
    auto listed = read_notes(request, root);
    const std::string seen =
        listed ? (answer_rows(*listed).empty() ? "" : answer_rows(*listed)[0][1]) : listed.error().line;
    EXPECT_EQ(seen, c.expected) << c.account.value_or("-") << " " << c.folder.value_or("-");
  }
  // An account without folders gets "Notes" on its first write only.
  fs::create_directories(root / "C");
  resolved::NotesRead empty = reading(5, false);
  empty.account = "C";
  EXPECT_EQ(read_notes(empty, root).value(), "");
  EXPECT_FALSE(fs::exists(root / "C" / "Notes"));
  ASSERT_TRUE(create_note(creation("T", "b", "C"), root));
  EXPECT_TRUE(fs::exists(root / "C" / "Notes"));
}

TEST_F(NotesOperations, UpdateRewritesTheOneNoteAndDeleteMovesItToTheTrash) {
  auto id = create_note(creation("Plan", "draft"), root);
  ASSERT_TRUE(id);
  resolved::NotesUpdate update;
  update.note_id = *id;
  update.title = "Plan v2";
  update.body = "final";
  update.binding = "b-update";
  auto updated = update_note(update, root);
  ASSERT_TRUE(updated) << updated.error().line;
  EXPECT_EQ(testing::split_answer(*updated, '\x1f'),
            (std::vector<std::string>{"ok", "b-update", *id}));
  EXPECT_EQ(answer_rows(read_back_note(*id, root).value())[0][1], "Plan v2\nfinal");

  resolved::NotesDelete removal;
  removal.note_id = *id;
  removal.binding = "b-delete";
  ASSERT_TRUE(delete_note(removal, root));
  EXPECT_TRUE(fs::exists(root / kNotesTrashFolder / *id));
  EXPECT_EQ(read_notes(reading(5, false), root).value(), "");
  // Gone, so a second delete or update finds no such note.
  EXPECT_EQ(delete_note(removal, root).error().line, "note binding not unique");
}

TEST_F(NotesOperations, AnIdThatIsNoNoteNameOrNamesTwoNotesIsRefused) {
  const std::string id = "20260101T000000Z-00000000000000aa.md";
  write_note(root / "A" / "Notes", id, "One\nbody");
  write_note(root / "A" / "Other", id, "Two\nbody");
  fs::create_directories(home.path() / "outside");
  std::ofstream(home.path() / "outside" / "x.md") << "Outside\nbody";
  for (const std::string& bad : {id, std::string("../outside/x.md"), std::string("x.md"),
                                 std::string("20260231T000000Z-00000000000000aa.md")}) {
    resolved::NotesDelete removal;
    removal.note_id = bad;
    removal.binding = "b";
    auto result = delete_note(removal, root);
    ASSERT_FALSE(result) << bad;
    EXPECT_EQ(result.error().line, "note binding not unique") << bad;
  }
  EXPECT_TRUE(fs::exists(home.path() / "outside" / "x.md"));
  EXPECT_FALSE(fs::exists(root / kNotesTrashFolder));
}

TEST_F(NotesOperations, EnumerationListsTheTitledNotesWithLocalCreationFieldsUpTo200) {
  write_note(root / "A" / "Notes", "20260324T081500Z-0000000000000001.md", "Trip\nday one");
  write_note(root / "A" / "Notes", "20260324T081501Z-0000000000000002.md", "Other\nx");
  write_note(root / "A" / "Notes", "not-a-note.md", "Trip\nskipped");
  auto rows = enumerate_titled_notes(creation("Trip", "ignored"), root);
  ASSERT_TRUE(rows) << rows.error().line;
  const auto parsed = answer_rows(*rows);
  ASSERT_EQ(parsed.size(), 1u);
  ASSERT_EQ(parsed[0].size(), 9u);
  EXPECT_EQ(parsed[0][0], "20260324T081500Z-0000000000000001.md");
  EXPECT_EQ(parsed[0][2], "Trip\nday one");
  EXPECT_EQ(parsed[0][3], "2026");

  for (int i = 0; i < 201; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "20250101T000000Z-%016x.md", i + 16);
    write_note(root / "A" / "Notes", id, "Trip\ncopy");
  }
  EXPECT_EQ(enumerate_titled_notes(creation("Trip", "x"), root).value(),
            kNotesEnumerationExhausted);
}

}  // namespace
}  // namespace vask::execution::apple_apps::standin
