// Maildir++ stores written by tests and benchmarks: single message files with a chosen receive
// time, and a generated mailbox of many messages in the forms mail takes (multipart, quoted-
// printable, RFC 2047 headers, Latin-1, HTML only) with one file that is no message at all.
#pragma once

#include <sys/stat.h>
#include <utime.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vask::test_support {

inline void make_maildir(const std::filesystem::path& folder) {
  for (const char* part : {"cur", "new", "tmp"}) std::filesystem::create_directories(folder / part);
}

// Writes `content` as message file `name` in `folder`'s cur (flags after ":2,", e.g. "S") or, when
// `flags` is nothing, in its new; its modification time is `received_unix_seconds`.
inline std::filesystem::path write_message(const std::filesystem::path& folder,
                                           const std::string& name, std::string_view content,
                                           std::int64_t received_unix_seconds,
                                           std::optional<std::string_view> flags = std::nullopt) {
  const std::filesystem::path file =
      flags ? folder / "cur" / (name + ":2," + std::string(*flags)) : folder / "new" / name;
  std::ofstream(file, std::ios::binary) << content;
  const struct utimbuf times{static_cast<time_t>(received_unix_seconds),
                             static_cast<time_t>(received_unix_seconds)};
  ::utime(file.c_str(), &times);
  return file;
}

// The forms of the generated messages, by index modulo 6.
enum class GeneratedForm { multipart, quoted_printable, encoded_subject, latin1, html_only, plain };

inline GeneratedForm generated_form(std::size_t index) {
  return static_cast<GeneratedForm>(index % 6);
}

inline std::string generated_message_id(std::size_t index) {
  return "m" + std::to_string(index) + "@fixture.example";
}

// Message `index` of the generated mailbox; `padding` bytes of filler text end its body.
inline std::string generated_message(std::size_t index, std::size_t padding = 0) {
  const std::string id = generated_message_id(index);
  const std::string filler(padding, 'x');
  std::string head = "From: Sender " + std::to_string(index) + " <s" + std::to_string(index) +
                     "@fixture.example>\nTo: me@fixture.example\nMessage-ID: <" + id +
                     ">\nDate: Tue, 15 Dec 2026 10:00:00 +0000\nMIME-Version: 1.0\n";
  const std::string label = "Message " + std::to_string(index);
  switch (generated_form(index)) {
    case GeneratedForm::multipart:
      return head + "Subject: " + label +
             "\nContent-Type: multipart/alternative; boundary=\"b\"\n\n--b\n"
             "Content-Type: text/plain; charset=utf-8\n\nPlain part " + filler +
             "\n--b\nContent-Type: text/html; charset=utf-8\n\n<p>HTML part</p>\n--b--\n";
    case GeneratedForm::quoted_printable:
      return head + "Subject: " + label +
             "\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: "
             "quoted-printable\n\nCaf=C3=A9 au lait " + filler + "\n";
    case GeneratedForm::encoded_subject:
      return head + "Subject: =?UTF-8?B?w4lsw6hndWU=?= " + std::to_string(index) +
             "\nContent-Type: text/plain; charset=utf-8\n\nEncoded subject " + filler + "\n";
    case GeneratedForm::latin1:
      return head + "Subject: " + label +
             "\nContent-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: 8bit\n\n"
             "Gr\xfc\xdf" "e " + filler + "\n";
    case GeneratedForm::html_only:
      return head + "Subject: " + label +
             "\nContent-Type: text/html; charset=utf-8\n\n<html><head><style>p{}</style></head>"
             "<body><p>Only <b>HTML</b></p><script>x()</script></body></html>" + filler + "\n";
    case GeneratedForm::plain:
      break;
  }
  return head + "Subject: " + label + "\nContent-Type: text/plain\n\nPlain " + filler + "\n";
}

// Writes `count` generated messages into the Maildir `folder`; message i is received at
// `first_received + i` (so the last is the newest) and is read (cur, flag S) when i is even,
// unread (new) when odd. Message `unparseable` is bytes that hold no header at all.
inline void write_generated_maildir(const std::filesystem::path& folder, std::size_t count,
                                    std::optional<std::size_t> unparseable = std::nullopt,
                                    std::size_t padding = 0,
                                    std::int64_t first_received = 1'800'000'000) {
  make_maildir(folder);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string content = unparseable == i ? std::string("\x01\x02 no header here\n\nbody")
                                                 : generated_message(i, padding);
    const auto flags = i % 2 == 0 ? std::optional<std::string_view>("S") : std::nullopt;
    write_message(folder, "fixture" + std::to_string(i), content,
                  first_received + static_cast<std::int64_t>(i), flags);
  }
}

// Every file under `root` with its size and modification time, to show that nothing changed.
inline std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> snapshot_files(
    const std::filesystem::path& root) {
  std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    struct stat status {};
    ::stat(entry.path().c_str(), &status);
    files[entry.path().string()] = {entry.file_size(), static_cast<std::int64_t>(status.st_mtime)};
  }
  return files;
}

}  // namespace vask::test_support
