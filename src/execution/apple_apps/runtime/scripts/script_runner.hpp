// Runs the Apple-app automation program once: one request on standard input, its answer text
// or one coded failure out. The program answers as the Apple-app scripts do (rows joined by
// character 30, fields by 31, multi-values by 29; or an error line on standard error), so the
// classification here is the scripts' own.
//
// Thread safety: keeps no state; calls are independent and may run at once. Each call blocks
// its thread for up to the limit, so it runs on blocking threads only.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "execution/direct/native_executor.hpp"

namespace vask::execution::apple_apps::scripts {

using direct::NativeExecutionFailure;
template <class T>
using ScriptResult = std::expected<T, NativeExecutionFailure>;

// Each output stream keeps this many bytes; one more than the largest accepted answer.
inline constexpr std::uint64_t kScriptOutputKeptBytes = 2'097'153;
inline constexpr std::uint64_t kScriptOutputMaxBytes = 2'097'152;
// The program's exit status for a store or tool that is missing.
inline constexpr int kAutomationUnavailableExit = 69;

// A failure whose diagnostic is its code.
NativeExecutionFailure failure(std::string_view code, bool outcome_unknown);

// Maps the standard error of a run that ended badly to a failure (flag false): the mailbox and
// unresolved-contact markers, then the refusal phrases, else "apple_automation_execution_failed".
NativeExecutionFailure classify(std::string_view standard_error);

// The pieces of `text` between the characters `separator`, empty ones included.
std::vector<std::string> split_at(std::string_view text, char separator);

// Splits `answer` at every character 31; exactly `expected` pieces, or "apple_result_invalid".
ScriptResult<std::vector<std::string>> fields(std::string_view answer, std::size_t expected);

// Starts `program` with `request` on standard input, kills its process group at `limit`, and
// returns its standard output without the trailing carriage returns and line feeds. The child is
// killed and reaped on every path. Failures: "apple_automation_unavailable" (no start, or exit
// 69), "apple_automation_result_failed" (flag true: a pipe failed), "apple_automation_timeout",
// "apple_automation_output_too_large", "apple_automation_output_invalid_utf8", or the
// classification of standard error for any other non-zero end.
ScriptResult<std::string> run_osascript_at(const std::filesystem::path& program,
                                           std::string_view request,
                                           std::chrono::nanoseconds limit);

}  // namespace vask::execution::apple_apps::scripts
