#include "desktop/native_dialogs.hpp"

#include <utility>

namespace vask::desktop {

namespace {

// The one entry of a single-entry panel. A confirmed panel with no entry or several is the
// implementation's fault, reported instead of guessed at.
foundation::Result<std::optional<DialogSelection>> single_entry(
    foundation::Result<DialogAnswer> answer) {
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!*answer) return std::optional<DialogSelection>();
  if ((*answer)->size() != 1) {
    return foundation::fail("native_dialog_failed",
                            "the native panel answered " + std::to_string((*answer)->size()) +
                                " entries where it allows one");
  }
  return std::optional<DialogSelection>(std::move((*answer)->front()));
}

}  // namespace

foundation::Result<std::optional<DialogSelection>> NativeDialogs::pick_folder(
    std::optional<std::filesystem::path> starting_folder) {
  return single_entry(show(DialogRequest{DialogKind::folder, {}, std::move(starting_folder)}));
}

foundation::Result<std::optional<DialogSelection>> NativeDialogs::pick_file(
    std::vector<FileTypeFilter> filters) {
  return single_entry(show(DialogRequest{DialogKind::file, std::move(filters), std::nullopt}));
}

foundation::Result<std::optional<std::vector<DialogSelection>>> NativeDialogs::pick_files(
    std::vector<FileTypeFilter> filters) {
  auto answer = show(DialogRequest{DialogKind::files, std::move(filters), std::nullopt});
  if (answer && *answer && (*answer)->empty()) {
    return foundation::fail("native_dialog_failed",
                            "the native panel was confirmed without an entry");
  }
  return answer;
}

foundation::Result<DialogAnswer> HeadlessDialogs::show(const DialogRequest&) {
  return foundation::fail(kNativeDialogUnavailable,
                          "native dialogs cannot be shown in a run without windows");
}

void ScriptedDialogs::push(ScriptedAnswer answer) {
  std::lock_guard lock(mutex_);
  script_.push_back(std::move(answer));
}

void ScriptedDialogs::push_path(std::filesystem::path path) {
  push(DialogAnswer(std::vector{DialogSelection::local(std::move(path))}));
}

void ScriptedDialogs::push_cancel() { push(DialogAnswer()); }

foundation::Result<DialogAnswer> ScriptedDialogs::show(const DialogRequest& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
  if (script_.empty()) {
    return foundation::fail(kNativeDialogScriptExhausted,
                            "no scripted answer is left for this native panel");
  }
  ScriptedAnswer answer = std::move(script_.front());
  script_.pop_front();
  return answer;
}

std::vector<DialogRequest> ScriptedDialogs::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace vask::desktop
