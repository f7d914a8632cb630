#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <fstream>

#include "execution/apple_apps/standin/answer_rows.hpp"
#include "execution/apple_apps/standin/photos_operations.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::apple_apps::standin {
namespace {

namespace fs = std::filesystem;
using testing::answer_rows;

void write_file(const fs::path& file, std::int64_t modified) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
  const struct utimbuf times{static_cast<time_t>(modified), static_cast<time_t>(modified)};
  ::utime(file.c_str(), &times);
}

contracts::resolved::PhotosCreateAlbum album(std::string title) {
  contracts::resolved::PhotosCreateAlbum request;
  request.title = std::move(title);
  request.binding = "b-album";
  return request;
}

class PhotosOperations : public ::testing::Test {
 protected:
  test_support::TempDir home;
  fs::path pictures = home.path() / "Pictures";
};

TEST_F(PhotosOperations, ReadsTheNewestMediaFilesOfTheTreeWithoutFollowingLinks) {
  // 60 pictures and videos spread over nested folders, file i modified at 1,000,000 + i.
  for (int i = 0; i < 60; ++i) {
    const char* folder = i % 3 == 0 ? "" : i % 3 == 1 ? "2025/summer" : "2025/summer/beach/day";
    const char* extension = i % 4 == 0 ? ".MP4" : ".jpg";
    write_file(pictures / folder / ("p" + std::to_string(i) + extension), 1'000'000 + i);
  }
  write_file(pictures / "notes.txt", 2'000'000);        // not media
  write_file(pictures / ".hidden" / "h.jpg", 2'000'000);  // a hidden folder
  fs::create_directory_symlink(pictures, pictures / "2025" / "loop");
  fs::create_symlink(pictures / "p0.MP4", pictures / "link.jpg");

  contracts::resolved::PhotosRead request;
  request.max_photos = 50;
  auto answer = read_photos(request, pictures);
  ASSERT_TRUE(answer) << answer.error().line;
  const auto rows = answer_rows(*answer);
  ASSERT_EQ(rows.size(), 50u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"2025/summer/beach/day/p59.jpg", "p59.jpg",
                                               rows[0][2], "false"}));
  EXPECT_EQ(rows[49][1], "p10.jpg");
  for (const auto& row : rows) EXPECT_EQ(row[0].find("loop"), std::string::npos) << row[0];
}

TEST_F(PhotosOperations, AnAlbumIsANewFolderAtTheTop) {
  auto created = create_album(album("Trip"), pictures);
  ASSERT_TRUE(created) << created.error().line;
  EXPECT_EQ(testing::split_answer(*created, '\x1f'),
            (std::vector<std::string>{"ok", "b-album", "Trip"}));
  EXPECT_TRUE(fs::is_directory(pictures / "Trip"));
}

TEST_F(PhotosOperations, ATitleThatIsNoPlainNameOrAnExistingAlbumCreatesNothing) {
  fs::create_directories(pictures / "Trip");
  const struct {
    std::string title;
    const char* line;
  } cases[] = {{"../x", "photo album title invalid"},
               {".", "photo album title invalid"},
               {"..", "photo album title invalid"},
               {"a/b", "photo album title invalid"},
               {std::string(256, 'a'), "photo album title invalid"},
               {"Trip", "photo album already exists"}};
  for (const auto& c : cases) {
    auto result = create_album(album(c.title), pictures);
    ASSERT_FALSE(result) << c.title;
    EXPECT_EQ(result.error().line, c.line) << c.title;
  }
  std::vector<fs::path> entries;
  for (const auto& entry : fs::recursive_directory_iterator(home.path())) entries.push_back(entry.path());
  std::ranges::sort(entries);
  EXPECT_EQ(entries, (std::vector<fs::path>{pictures, pictures / "Trip"}));
}

}  // namespace
}  // namespace vask::execution::apple_apps::standin
