// LibreOffice as a real consumer of the Office files we write: one headless conversion per call,
// with a fresh profile, a time limit and no network. Under `unshare -rn` (a fresh user and network
// namespace) where the kernel allows it; otherwise the profile alone keeps it offline (links never
// updated, no update check). The profile also makes workbooks recalculate on load, so that its
// results can be held against our cached ones.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error.hpp"

namespace vask::test_support {

// The converter's "csv" target that writes every sheet, raw values, UTF-8, to
// "<name>-<sheet>.csv".
inline constexpr std::string_view kCsvEverySheet =
    "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1";

// Converts `input` to `target` (e.g. "pdf", "txt:Text (encoded):UTF8", kCsvEverySheet, "docx")
// into `output_folder`, with a profile in `work_folder`. Returns the files it wrote. The converter
// exits 0 even when it cannot load a file, so callers check that the file they expect is there.
// Errors: the child process's errors; "office_conversion_failed" when it exits otherwise or times
// out (120 s).
foundation::Result<std::vector<std::filesystem::path>> convert_with_office(
    const std::filesystem::path& input, std::string_view target,
    const std::filesystem::path& output_folder, const std::filesystem::path& work_folder);

// The bytes of the file at `path` ("" when it cannot be read).
std::string read_file(const std::filesystem::path& path);

// The rows of a CSV text, each its fields: comma separated, double quotes around fields, "" inside
// them.
std::vector<std::vector<std::string>> parse_csv(const std::string& text);

}  // namespace vask::test_support
