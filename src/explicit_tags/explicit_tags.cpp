#include "explicit_tags/explicit_tags.hpp"

#include <cstddef>

#include "foundation/digest.hpp"

namespace vask::explicit_tags {
namespace {

constexpr std::string_view kMail[] = {"apple.mail.read", "apple.mail.draft"};
constexpr std::string_view kSearch[] = {"web.public.retrieve", "web.public.research"};
constexpr std::string_view kCalendar[] = {"apple.calendar.read", "apple.calendar.create"};
constexpr std::string_view kDocument[] = {"deliverables.export_executive_docx"};
constexpr std::string_view kSpreadsheet[] = {"deliverables.export_financial_xlsx"};
constexpr std::string_view kContact[] = {"apple.contacts.lookup"};
constexpr std::string_view kMemo[] = {"apple.notes.read", "apple.notes.create"};
constexpr std::string_view kShortcuts[] = {"apple.shortcuts.list", "apple.shortcuts.run"};
constexpr std::string_view kClipboard[] = {"apple.system.get_clipboard",
                                           "apple.system.set_clipboard"};
constexpr std::string_view kFiles[] = {"files.list", "files.read"};
constexpr std::string_view kGoogle[] = {
    "google.gmail.list_messages", "google.gmail.read_thread",    "google.gmail.draft_message",
    "google.gmail.send_message",  "google.calendar.list_events", "google.calendar.create_event",
    "google.drive.search",        "google.drive.read_file"};
constexpr std::string_view kGmail[] = {"google.gmail.list_messages", "google.gmail.read_thread",
                                       "google.gmail.draft_message", "google.gmail.send_message"};
constexpr std::string_view kDrive[] = {"google.drive.search", "google.drive.read_file"};
constexpr std::string_view kMemory[] = {"memory.internal.read", "memory.internal.remember"};
constexpr std::string_view kTerminal[] = {"terminal.exec"};
constexpr std::string_view kDiagnose[] = {"system.diagnostics"};

}  // namespace

std::string_view explicit_tag_role_text(ExplicitTagId tag) {
  return tag == ExplicitTagId::search || tag == ExplicitTagId::contact ? "source" : "primary";
}

std::span<const std::string_view> tag_capability_ids(ExplicitTagId tag) {
  switch (tag) {
    case ExplicitTagId::mail: return kMail;
    case ExplicitTagId::search: return kSearch;
    case ExplicitTagId::calendar: return kCalendar;
    case ExplicitTagId::document: return kDocument;
    case ExplicitTagId::spreadsheet: return kSpreadsheet;
    case ExplicitTagId::contact: return kContact;
    case ExplicitTagId::memo: return kMemo;
    case ExplicitTagId::shortcuts: return kShortcuts;
    case ExplicitTagId::clipboard: return kClipboard;
    case ExplicitTagId::files: return kFiles;
    case ExplicitTagId::google: return kGoogle;
    case ExplicitTagId::gmail: return kGmail;
    case ExplicitTagId::drive: return kDrive;
    case ExplicitTagId::memory: return kMemory;
    case ExplicitTagId::terminal: return kTerminal;
    case ExplicitTagId::shell: return kTerminal;
    case ExplicitTagId::diagnose: return kDiagnose;
  }
  return {};
}

const std::string& explicit_tag_registry_digest() {
  static const std::string digest = [] {
    foundation::Json entries = foundation::Json::array();
    for (const auto& entry : enum_texts(ExplicitTagId{})) {
      if (entry.value == ExplicitTagId::diagnose) continue;  // known to bindings, never listed
      foundation::Json ids = foundation::Json::array();
      for (const std::string_view id : tag_capability_ids(entry.value)) ids.push_back(id);
      entries.push_back(
          foundation::Json::array({entry.text, explicit_tag_role_text(entry.value), ids}));
    }
    return foundation::digest_compact_json(entries);
  }();
  return digest;
}

}  // namespace vask::explicit_tags
