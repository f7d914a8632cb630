// The native open panels (one folder, one file, several files) as one interface, so that every
// picker of the application goes through the same facility: the window host gives it a real
// form, a headless run one that refuses, and tests a scripted one. The application registers
// its dialogs as managed state (NativeDialogs); command bodies look them up there.
//
// Every call blocks until the user answers: call it from a blocking-pool thread, never from an
// IPC or task-pool thread. Implementations are thread-safe.
#pragma once

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "foundation/error.hpp"

namespace vask::desktop {

inline constexpr const char* kNativeDialogUnavailable = "native_dialog_unavailable";
inline constexpr const char* kNativeDialogScriptExhausted = "native_dialog_script_exhausted";

enum class DialogKind { folder, file, files };

// A named file type the panel offers, e.g. {"GGUF models", {"gguf"}} (extensions without dot).
struct FileTypeFilter {
  std::string name;
  std::vector<std::string> extensions;

  friend bool operator==(const FileTypeFilter&, const FileTypeFilter&) = default;
};

struct DialogRequest {
  DialogKind kind = DialogKind::file;
  std::vector<FileTypeFilter> filters;  // not used by the folder panel
  std::optional<std::filesystem::path> starting_folder;

  friend bool operator==(const DialogRequest&, const DialogRequest&) = default;
};

// One chosen entry: a local path, or the location text (a URI) of something that is not a local
// file, which callers refuse with their own "invalid selection" error.
struct DialogSelection {
  std::variant<std::filesystem::path, std::string> location;

  static DialogSelection local(std::filesystem::path path) { return {std::move(path)}; }
  static DialogSelection non_local(std::string uri) { return {std::move(uri)}; }

  // The local path, or null when the entry is not a local file.
  const std::filesystem::path* local_path() const {
    return std::get_if<std::filesystem::path>(&location);
  }

  friend bool operator==(const DialogSelection&, const DialogSelection&) = default;
};

// What the user chose, in the panel's order; nothing when the panel was cancelled.
using DialogAnswer = std::optional<std::vector<DialogSelection>>;

class NativeDialogs {
 public:
  virtual ~NativeDialogs() = default;

  // Shows the panel `request` describes and waits for the user. A confirmed panel answers at
  // least one selection (exactly one for the folder and one-file panels).
  // Errors: the implementation's own when the panel cannot be shown.
  virtual foundation::Result<DialogAnswer> show(const DialogRequest& request) = 0;

  // The three panels, each answering one entry (or several for pick_files), or nothing when the
  // user cancelled. Errors: those of show().
  foundation::Result<std::optional<DialogSelection>> pick_folder(
      std::optional<std::filesystem::path> starting_folder = std::nullopt);
  foundation::Result<std::optional<DialogSelection>> pick_file(
      std::vector<FileTypeFilter> filters = {});
  foundation::Result<std::optional<std::vector<DialogSelection>>> pick_files(
      std::vector<FileTypeFilter> filters = {});
};

// The dialogs of a run without windows: every panel fails with kNativeDialogUnavailable.
class HeadlessDialogs final : public NativeDialogs {
 public:
  foundation::Result<DialogAnswer> show(const DialogRequest& request) override;
};

// Answers panels from a script, in order, whatever their kind, and records what was asked. A
// panel shown after the script ran out fails with kNativeDialogScriptExhausted.
class ScriptedDialogs final : public NativeDialogs {
 public:
  using ScriptedAnswer = foundation::Result<DialogAnswer>;

  // Queues the answer of the next panel not yet answered.
  void push(ScriptedAnswer answer);
  // Queues one local selection of `path`.
  void push_path(std::filesystem::path path);
  // Queues a cancelled panel.
  void push_cancel();

  foundation::Result<DialogAnswer> show(const DialogRequest& request) override;

  // The panels shown so far, oldest first.
  std::vector<DialogRequest> requests() const;

 private:
  mutable std::mutex mutex_;
  std::deque<ScriptedAnswer> script_;
  std::vector<DialogRequest> requests_;
};

}  // namespace vask::desktop
