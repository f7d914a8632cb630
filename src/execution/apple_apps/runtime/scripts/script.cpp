#include "execution/apple_apps/runtime/scripts/script.hpp"

#include <charconv>
#include <utility>

#include "foundation/json_writer.hpp"

namespace vask::execution::apple_apps::scripts {
namespace {

// Whether characters [first, last] (1-based) read as an unsigned decimal number; a leading plus
// sign is accepted, as the date reader does.
bool unsigned_number(std::string_view text, std::size_t first, std::size_t last) {
  std::string_view part = text.substr(first - 1, last - first + 1);
  if (part.starts_with('+')) part.remove_prefix(1);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  return error == std::errc() && end == part.data() + part.size();
}

// Only the six numeric fields are examined, never the separators between them.
bool due_value_readable(std::string_view due) {
  if (due.size() < 19) return false;
  constexpr std::pair<std::size_t, std::size_t> kFields[] = {{1, 4},   {6, 7},   {9, 10},
                                                             {12, 13}, {15, 16}, {18, 19}};
  for (const auto [first, last] : kFields) {
    if (!unsigned_number(due, first, last)) return false;
  }
  return true;
}

foundation::Json request_object(const contracts::ResolvedAppleAppArguments& request,
                                const AppleAutomationOptions& options) {
  foundation::Json text = foundation::Json::object();
  text["request"] = request.to_json_value();
  text["mailRoot"] = options.mail_root.string();
  text["sendmailPath"] = options.sendmail_path.string();
  text["notesRoot"] = options.notes_root.string();
  text["picturesRoot"] = options.pictures_root.string();
  return text;
}

}  // namespace

ScriptResult<std::string> script(const contracts::ResolvedAppleAppArguments& request,
                                 const AppleAutomationOptions& options) {
  if (const auto* create =
          std::get_if<contracts::resolved::RemindersCreate>(&request.alternative)) {
    if (create->due_local_iso && !due_value_readable(*create->due_local_iso)) {
      return std::unexpected(failure("apple_date_invalid", false));
    }
  }
  return foundation::write_compact_json(request_object(request, options));
}

std::string notes_step_script(const contracts::ResolvedAppleAppArguments& request,
                              std::string_view step, std::optional<std::string_view> note_id,
                              const AppleAutomationOptions& options) {
  foundation::Json text = request_object(request, options);
  text["notesStep"] = step;
  if (note_id) text["noteId"] = *note_id;
  return foundation::write_compact_json(text);
}

}  // namespace vask::execution::apple_apps::scripts
