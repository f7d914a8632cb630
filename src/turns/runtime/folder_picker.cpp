#include "turns/runtime/folder_picker.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace vask::turns::runtime {
namespace {

using PickedFolder = std::expected<std::optional<std::filesystem::path>, std::string>;

// Shared by the waiting caller and the thread that shows the panel.
struct PendingPanel {
  std::mutex mutex;
  std::condition_variable_any answered;
  std::optional<foundation::Result<std::optional<desktop::DialogSelection>>> answer;
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The local path of a "file" URL with path segments and no host other than "localhost".
std::optional<std::filesystem::path> local_path_of(std::string_view url) {
  constexpr std::string_view kScheme = "file://";
  if (url.size() < kScheme.size() ||
      !std::equal(kScheme.begin(), kScheme.end(), url.begin(),
                  [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
    return std::nullopt;
  }
  url.remove_prefix(kScheme.size());
  const std::size_t slash = url.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = url.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  const std::string_view encoded = url.substr(slash);
  if (encoded.find_first_of("?#") != std::string_view::npos || encoded == "/") return std::nullopt;
  std::string path;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      path.push_back(encoded[i]);
      continue;
    }
    if (i + 2 >= encoded.size()) return std::nullopt;
    const int high = hex_value(encoded[i + 1]);
    const int low = hex_value(encoded[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return std::filesystem::path(path);
}

PickedFolder folder_of(const foundation::Result<std::optional<desktop::DialogSelection>>& answer) {
  if (!answer) return std::unexpected(answer.error().message);
  if (!*answer) return std::optional<std::filesystem::path>();
  if (const auto* path = (*answer)->local_path()) return std::optional(*path);
  auto local = local_path_of(std::get<std::string>((*answer)->location));
  if (!local) return std::unexpected(std::string(kInvalidPickedFolder));
  return local;
}

}  // namespace

FolderPicker folder_picker_over(std::shared_ptr<desktop::NativeDialogs> dialogs) {
  return [dialogs = std::move(dialogs)](const std::optional<std::filesystem::path>& start,
                                        const foundation::CancellationToken& cancel)
             -> PickedFolder {
    auto pending = std::make_shared<PendingPanel>();
    std::thread([dialogs, pending, start] {
      auto answer = dialogs->pick_folder(start);
      std::lock_guard lock(pending->mutex);
      pending->answer = std::move(answer);
      pending->answered.notify_all();
    }).detach();
    std::unique_lock lock(pending->mutex);
    if (!pending->answered.wait(lock, cancel.stop_token(),
                                [&] { return pending->answer.has_value(); })) {
      return std::unexpected(std::string("the folder picker was given up: the turn was cancelled"));
    }
    return folder_of(*pending->answer);
  };
}

}  // namespace vask::turns::runtime
