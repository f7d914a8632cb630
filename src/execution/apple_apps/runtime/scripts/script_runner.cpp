#include "execution/apple_apps/runtime/scripts/script_runner.hpp"

#include <charconv>
#include <string>
#include <utility>

#include "foundation/child_process.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::apple_apps::scripts {
namespace {

constexpr char kUnitSeparator = '\x1f';

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

NativeExecutionFailure failure(std::string_view code, bool outcome_unknown) {
  return {std::string(code), std::string(code), outcome_unknown};
}

NativeExecutionFailure classify(std::string_view standard_error) {
  // Only ASCII markers are looked for, so lowering ASCII letters byte by byte finds the same
  // matches as decoding first would.
  const std::string text = ascii_lower(standard_error);
  if (contains(text, "vask_mail_mailbox_unavailable")) {
    return failure("apple_mail_mailbox_unavailable", false);
  }
  constexpr std::string_view kContactMarker = "vask_mail_contact_unresolved:";
  if (const auto at = text.find(kContactMarker); at != std::string::npos) {
    const char* digits = text.data() + at + kContactMarker.size();
    const char* end = text.data() + text.size();
    std::uint64_t index = 0;
    const auto [stop, error] = std::from_chars(digits, end, index);
    if (error == std::errc() && stop != digits) {
      return {"apple_mail_contact_unresolved", "contactIndex=" + std::to_string(index), false};
    }
  }
  for (std::string_view phrase : {"not authorized", "not permitted", "-1743", "-10004"}) {
    if (contains(text, phrase)) return failure("apple_permission_required", false);
  }
  return failure("apple_automation_execution_failed", false);
}

std::vector<std::string> split_at(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    pieces.emplace_back(text.substr(start, at - start));
    if (at == std::string_view::npos) return pieces;
    start = at + 1;
  }
}

ScriptResult<std::vector<std::string>> fields(std::string_view answer, std::size_t expected) {
  std::vector<std::string> pieces = split_at(answer, kUnitSeparator);
  if (pieces.size() != expected) return std::unexpected(failure("apple_result_invalid", false));
  return pieces;
}

ScriptResult<std::string> run_osascript_at(const std::filesystem::path& program,
                                           std::string_view request,
                                           std::chrono::nanoseconds limit) {
  foundation::ChildProcessOptions options;
  options.command.program = program.string();
  options.standard_input = std::string(request);
  // The child's limit in whole milliseconds, never rounded down to nothing.
  options.time_limit = std::chrono::ceil<std::chrono::milliseconds>(limit);
  options.max_output_bytes = kScriptOutputKeptBytes;
  auto outcome = foundation::run_child_process(options);
  if (!outcome) {
    const bool not_started = outcome.error().code == foundation::kProcessSpawnFailed;
    return std::unexpected(not_started ? failure("apple_automation_unavailable", false)
                                       : failure("apple_automation_result_failed", true));
  }
  if (outcome->timed_out) return std::unexpected(failure("apple_automation_timeout", false));
  if (outcome->standard_output.size() > kScriptOutputMaxBytes ||
      outcome->standard_error.size() > kScriptOutputMaxBytes || outcome->standard_output_truncated ||
      outcome->standard_error_truncated) {
    return std::unexpected(failure("apple_automation_output_too_large", false));
  }
  if (outcome->status.exit_code == 0) {
    std::string answer = std::move(outcome->standard_output);
    if (!foundation::is_valid_utf8(answer)) {
      return std::unexpected(failure("apple_automation_output_invalid_utf8", false));
    }
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
    return answer;
  }
  if (outcome->status.exit_code == kAutomationUnavailableExit) {
    return std::unexpected(failure("apple_automation_unavailable", false));
  }
  return std::unexpected(classify(outcome->standard_error));
}

}  // namespace vask::execution::apple_apps::scripts
