#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "execution/files/internal/file_operations.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::files {
namespace {

using foundation::Json;

constexpr bool kLenient = false;

// The `limit` smallest names seen, by bytes: a listing of a huge folder holds and examines no
// more entries than it returns.
class SmallestNames {
 public:
  explicit SmallestNames(std::uint64_t limit) : limit_(limit) {}

  void offer(std::string_view name) {
    if (limit_ == 0) return;
    if (heap_.size() < limit_) {
      heap_.emplace(name);
    } else if (name < heap_.top()) {
      heap_.pop();
      heap_.emplace(name);
    }
  }

  // The names kept, smallest first; empties the collection.
  std::vector<std::string> take_sorted() {
    std::vector<std::string> names;
    names.reserve(heap_.size());
    while (!heap_.empty()) {
      names.push_back(heap_.top());
      heap_.pop();
    }
    std::reverse(names.begin(), names.end());
    return names;
  }

 private:
  std::uint64_t limit_;
  std::priority_queue<std::string> heap_;  // the largest kept name on top
};

}  // namespace

FileExecution<Json> list_folder(const HomeDescriptor& home, const Json& arguments) {
  FileExecution<std::string> path = text_member(arguments, "path");
  if (!path) return std::unexpected(path.error());
  FileExecution<std::uint64_t> max_entries = count_member(arguments, "maxEntries");
  if (!max_entries) return std::unexpected(max_entries.error());
  FileExecution<FileIdentity> bound = identity_member(arguments, "target");
  if (!bound) return std::unexpected(bound.error());

  FileExecution<foundation::UniqueFd> fd = home.open_beneath(*path, O_RDONLY | O_DIRECTORY,
                                                             kLenient);
  if (!fd) return std::unexpected(fd.error());
  struct stat status {};
  if (::fstat(fd->get(), &status) != 0 || !same_target(*bound, status)) {
    return execution_failure(kFilesTargetChanged, "the folder changed after it was resolved");
  }
  FolderListing folder = list_open_folder(fd->get());
  if (!folder) {
    return execution_failure(kFilesIoFailed, "the folder could not be listed");
  }

  SmallestNames kept(*max_entries);
  std::uint64_t entry_count = 0;
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(folder.get());
    if (item == nullptr) {
      if (errno != 0) return execution_failure(kFilesIoFailed, "the folder could not be listed");
      break;
    }
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    ++entry_count;
    // A name that is not UTF-8 cannot be shown; it is counted and leaves the list truncated.
    if (foundation::is_valid_utf8(name)) kept.offer(name);
  }

  Json listed = Json::array();
  for (const std::string& name : kept.take_sorted()) {
    struct stat entry {};
    // An entry removed since it was read is left out.
    if (::fstatat(fd->get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const std::string_view kind = entry_kind(entry);
    Json item = Json::object();
    item["name"] = name;
    item["kind"] = std::string(kind);
    item["bytes"] = kind == kKindFile || kind == kKindLink
                        ? Json(static_cast<std::uint64_t>(entry.st_size))
                        : Json(nullptr);
    listed.push_back(std::move(item));
  }
  const bool truncated = listed.size() < entry_count;
  Json result = Json::object();
  result["canonicalPath"] = *path;
  result["entries"] = std::move(listed);
  result["entryCount"] = entry_count;
  result["truncated"] = truncated;
  return result;
}

}  // namespace vask::execution::files
