// The native open panels on GTK: each panel is a GtkFileChooserNative run on the GTK loop's thread
// while the asking thread waits. Panels still waiting when the loop ends answer
// kNativeDialogUnavailable, so no worker waits for a loop that will not run again.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "desktop/native_dialogs.hpp"
#include "foundation/error.hpp"

typedef struct _GtkWindow GtkWindow;

namespace vask::desktop::gtk {

class GtkNativeDialogs final : public NativeDialogs {
 public:
  // `schedule` runs a job on the loop's thread (it may drop the job when the loop is gone);
  // `parent` gives the window the panels belong to (null: none).
  GtkNativeDialogs(std::function<void(std::function<void()>)> schedule,
                   std::function<GtkWindow*()> parent);

  // Requires: not called on the loop's thread.
  foundation::Result<DialogAnswer> show(const DialogRequest& request) override;

  // Panels are shown from now on / no longer: every panel still waiting then answers
  // kNativeDialogUnavailable. Only on the loop's thread.
  void open();
  void close();

 private:
  using Pending = std::shared_ptr<std::promise<foundation::Result<DialogAnswer>>>;

  void settle(const Pending& pending, foundation::Result<DialogAnswer> answer);

  std::function<void(std::function<void()>)> schedule_;
  std::function<GtkWindow*()> parent_;
  std::mutex mutex_;
  bool open_ = false;
  std::vector<Pending> pending_;
};

}  // namespace vask::desktop::gtk
