#include "execution/apple_apps/standin/photos_operations.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "execution/apple_apps/standin/answer_text.hpp"
#include "foundation/private_files.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::apple_apps::standin {
namespace fs = std::filesystem;
namespace {

constexpr int kMaxDepth = 8;
constexpr std::size_t kMaxEntries = 20'000;

constexpr std::array<std::string_view, 21> kMediaExtensions = {
    ".jpg", ".jpeg", ".png",  ".gif", ".heic", ".heif", ".webp", ".tif", ".tiff", ".bmp", ".dng",
    ".raw", ".avif", ".mp4",  ".mov", ".m4v",  ".avi",  ".mkv",  ".webm", ".3gp", ".mts"};

bool is_media(const fs::path& file) {
  const std::string extension = foundation::to_lower_full(file.extension().string());
  return std::ranges::find(kMediaExtensions, extension) != kMediaExtensions.end();
}

struct MediaFile {
  std::string id;
  std::string name;
  std::int64_t modified_unix_seconds = 0;
};

std::unexpected<StandinFailure> failure_of(const std::error_code& error) {
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
    return standin_failure(kNotPermitted);
  }
  return standin_failure("pictures folder unreadable");
}

}  // namespace

StandinResult<std::string> read_photos(const contracts::resolved::PhotosRead& request,
                                       const fs::path& pictures) {
  std::vector<AnswerRow> rows;
  std::error_code error;
  if (!fs::exists(pictures, error)) {
    if (error) return failure_of(error);
    return join_rows(rows);
  }
  // Links are neither followed nor listed: a loop of them cannot hold the walk.
  fs::recursive_directory_iterator walk(pictures, fs::directory_options::skip_permission_denied,
                                        error);
  if (error) return failure_of(error);
  std::vector<MediaFile> media;
  std::size_t seen = 0;
  for (; walk != fs::recursive_directory_iterator() && seen < kMaxEntries; walk.increment(error)) {
    if (error) return failure_of(error);
    ++seen;
    const fs::directory_entry& entry = *walk;
    const std::string name = entry.path().filename().string();
    struct stat status{};
    if (::lstat(entry.path().c_str(), &status) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      if (name.starts_with('.') || walk.depth() + 1 >= kMaxDepth) walk.disable_recursion_pending();
      continue;
    }
    if (!S_ISREG(status.st_mode) || name.starts_with('.') || !is_media(entry.path())) continue;
    const std::string id = entry.path().lexically_relative(pictures).string();
    if (!foundation::is_valid_utf8(id)) continue;
    media.push_back({id, name, static_cast<std::int64_t>(status.st_mtime)});
  }
  if (error) return failure_of(error);
  std::ranges::sort(media, [](const MediaFile& a, const MediaFile& b) {
    if (a.modified_unix_seconds != b.modified_unix_seconds) {
      return a.modified_unix_seconds > b.modified_unix_seconds;
    }
    return a.id < b.id;
  });
  for (const MediaFile& file : media) {
    if (rows.size() >= request.max_photos) break;
    rows.push_back({file.id, file.name, iso_local_time(file.modified_unix_seconds), "false"});
  }
  return join_rows(rows);
}

bool is_plain_folder_name(std::string_view title) {
  return !title.empty() && title.size() <= 255 && title != "." && title != ".." &&
         title.find('/') == std::string_view::npos && title.find('\0') == std::string_view::npos;
}

StandinResult<std::string> create_album(const contracts::resolved::PhotosCreateAlbum& request,
                                        const fs::path& pictures) {
  if (!is_plain_folder_name(request.title)) return standin_failure("photo album title invalid");
  std::error_code error;
  if (fs::exists(pictures, error)) {
    fs::directory_iterator entries(pictures, error);
    if (error) return failure_of(error);
    for (const fs::directory_entry& entry : entries) {
      if (entry.path().filename() == request.title) {
        return standin_failure("photo album already exists");
      }
    }
  } else if (error) {
    return failure_of(error);
  } else if (!foundation::ensure_private_directory(pictures)) {
    return standin_failure("pictures folder unwritable");
  }
  // The title is one plain component, checked above; mkdir refuses a name taken meanwhile.
  const fs::path album = pictures / request.title;
  if (::mkdir(album.c_str(), 0700) != 0) {
    if (errno == EEXIST) return standin_failure("photo album already exists");
    return failure_of(std::error_code(errno, std::generic_category()));
  }
  if (!fs::is_directory(album, error) || album.filename() != request.title) {
    return standin_failure("photo album title mismatch");
  }
  return write_answer(request.binding, request.title);
}

}  // namespace vask::execution::apple_apps::standin
