#include "support/office_consumer.hpp"

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

#include "foundation/child_process.hpp"

namespace vask::test_support {
namespace {

constexpr std::chrono::seconds kConversionLimit{120};

// Settings of a fresh profile: recalculate workbooks on load, never update links (Calc's "never"
// is 1, Writer's is 0), never look for updates.
constexpr std::string_view kProfileSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>1</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Jobs/Jobs/org.openoffice.Office.Jobs:Job['UpdateCheck']/Arguments"><prop oor:name="AutoCheckEnabled" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";

bool network_namespace_available() {
  static const bool available = [] {
    foundation::ChildProcessOptions probe;
    probe.command.program = "unshare";
    probe.command.arguments = {"-rn", "true"};
    probe.time_limit = std::chrono::seconds(10);
    auto outcome = foundation::run_child_process(probe);
    return outcome && outcome->status.succeeded();
  }();
  return available;
}

std::set<std::filesystem::path> files_in(const std::filesystem::path& folder) {
  std::set<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) files.insert(entry.path());
  return files;
}

}  // namespace

foundation::Result<std::vector<std::filesystem::path>> convert_with_office(
    const std::filesystem::path& input, std::string_view target,
    const std::filesystem::path& output_folder, const std::filesystem::path& work_folder) {
  const std::filesystem::path profile = work_folder / "office-profile";
  std::filesystem::create_directories(profile / "user");
  std::filesystem::create_directories(output_folder);
  std::ofstream(profile / "user" / "registrymodifications.xcu") << kProfileSettings;
  const std::set<std::filesystem::path> before = files_in(output_folder);

  std::vector<std::string> arguments = {"--headless",
                                        "--norestore",
                                        "-env:UserInstallation=file://" + profile.string(),
                                        "--convert-to",
                                        std::string(target),
                                        "--outdir",
                                        output_folder.string(),
                                        input.string()};
  foundation::ChildProcessOptions options;
  options.command.program = "soffice";
  if (network_namespace_available()) {
    arguments.insert(arguments.begin(), {"-rn", "soffice"});
    options.command.program = "unshare";
  }
  options.command.arguments = std::move(arguments);
  options.command.environment = {{"HOME", work_folder.string()}};
  options.time_limit = kConversionLimit;
  auto outcome = foundation::run_child_process(options);
  if (!outcome) return std::unexpected(outcome.error());
  if (outcome->timed_out || !outcome->status.succeeded()) {
    return foundation::fail("office_conversion_failed",
                            "the office converter failed: " + outcome->standard_error);
  }
  std::vector<std::filesystem::path> written;
  for (const auto& file : files_in(output_folder)) {
    if (!before.contains(file)) written.push_back(file);
  }
  return written;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (quoted) {
      if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
        rows.back().back() += '"';
        ++at;
      } else if (c == '"') {
        quoted = false;
      } else {
        rows.back().back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\n') {
      rows.emplace_back(1);
    } else if (c != '\r') {
      rows.back().back() += c;
    }
  }
  if (rows.back().size() == 1 && rows.back().front().empty()) rows.pop_back();
  return rows;
}

}  // namespace vask::test_support
