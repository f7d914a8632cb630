// Splits an answer of the automation program into rows and fields, and writes its requests, for
// the tests' checks.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vask::execution::apple_apps::standin::testing {

inline std::vector<std::string> split_answer(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      pieces.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

// The rows of a read answer, each split into its fields; "" gives no rows.
inline std::vector<std::vector<std::string>> answer_rows(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  if (text.empty()) return rows;
  for (const std::string& row : split_answer(text, '\x1e')) rows.push_back(split_answer(row, '\x1f'));
  return rows;
}

// The request text of `record` (a resolved record's JSON) with the mail root `mail_root` and the
// notes and pictures folders "Notes" and "Pictures" beside it; `extra` holds further members,
// each starting with a comma.
inline std::string automation_request(std::string_view record,
                                      const std::filesystem::path& mail_root,
                                      std::string_view extra = "") {
  const std::filesystem::path home = mail_root.parent_path();
  return std::string(R"({"request":)") + std::string(record) + R"(,"mailRoot":")" +
         mail_root.string() + R"(","sendmailPath":"/usr/sbin/sendmail","notesRoot":")" +
         (home / "Notes").string() + R"(","picturesRoot":")" + (home / "Pictures").string() +
         "\"" + std::string(extra) + "}";
}

}  // namespace vask::execution::apple_apps::standin::testing
