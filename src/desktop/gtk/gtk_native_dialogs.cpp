#include "desktop/gtk/gtk_native_dialogs.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <utility>

namespace vask::desktop::gtk {
namespace {

std::unexpected<foundation::Error> unavailable() {
  return foundation::fail(kNativeDialogUnavailable,
                          "the window that shows native panels is closed");
}

// Runs the panel on the loop's thread and waits for the user.
DialogAnswer run_chooser(GtkWindow* parent, const DialogRequest& request) {
  const bool folder = request.kind == DialogKind::folder;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      folder ? "Choose a Folder" : "Choose Files", parent,
      folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Open",
      "_Cancel");
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(files, request.kind == DialogKind::files);
  gtk_file_chooser_set_local_only(files, FALSE);
  if (!folder) {
    for (const FileTypeFilter& type : request.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, type.name.c_str());
      for (const std::string& extension : type.extensions) {
        gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
      }
      gtk_file_chooser_add_filter(files, filter);
    }
  }
  if (request.starting_folder) {
    gtk_file_chooser_set_current_folder(files, request.starting_folder->c_str());
  }
  DialogAnswer answer;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    answer.emplace();
    GSList* chosen = gtk_file_chooser_get_files(files);
    for (GSList* item = chosen; item != nullptr; item = item->next) {
      auto* file = static_cast<GFile*>(item->data);
      if (gchar* path = g_file_get_path(file)) {
        answer->push_back(DialogSelection::local(path));
        g_free(path);
      } else {
        gchar* uri = g_file_get_uri(file);
        answer->push_back(DialogSelection::non_local(uri != nullptr ? uri : ""));
        g_free(uri);
      }
      g_object_unref(file);
    }
    g_slist_free(chosen);
  }
  g_object_unref(chooser);
  return answer;
}

}  // namespace

GtkNativeDialogs::GtkNativeDialogs(std::function<void(std::function<void()>)> schedule,
                                   std::function<GtkWindow*()> parent)
    : schedule_(std::move(schedule)), parent_(std::move(parent)) {}

foundation::Result<DialogAnswer> GtkNativeDialogs::show(const DialogRequest& request) {
  auto pending = std::make_shared<std::promise<foundation::Result<DialogAnswer>>>();
  auto answer = pending->get_future();
  {
    std::lock_guard lock(mutex_);
    if (!open_) return unavailable();
    pending_.push_back(pending);
  }
  schedule_([this, pending, request] {
    {
      std::lock_guard lock(mutex_);
      if (std::ranges::find(pending_, pending) == pending_.end()) return;
    }
    settle(pending, run_chooser(parent_(), request));
  });
  return answer.get();
}

void GtkNativeDialogs::open() {
  std::lock_guard lock(mutex_);
  open_ = true;
}

void GtkNativeDialogs::close() {
  std::vector<Pending> waiting;
  {
    std::lock_guard lock(mutex_);
    open_ = false;
    waiting.swap(pending_);
  }
  for (const Pending& pending : waiting) pending->set_value(unavailable());
}

void GtkNativeDialogs::settle(const Pending& pending, foundation::Result<DialogAnswer> answer) {
  {
    std::lock_guard lock(mutex_);
    const auto found = std::ranges::find(pending_, pending);
    if (found == pending_.end()) return;
    pending_.erase(found);
  }
  pending->set_value(std::move(answer));
}

}  // namespace vask::desktop::gtk
