#include "foundation/office_zip.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/zip_builder.hpp"

// The cases name only the fields of an entry that they make wrong.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vask::foundation::office_zip {
namespace {

using test_support::build_zip;
using test_support::RawArchive;
using test_support::RawEntry;
std::string build(const RawArchive& archive) { return build_zip(archive); }

TEST(OfficeZip, WrittenPackageReadsBackAndIsByteStable) {
  const OfficeParts parts{{"b/part.xml", "<b/>"}, {"[Content_Types].xml", "<Types/>"},
                          {"a.txt", std::string(3, '\0')}};
  auto first = write_store_zip(parts);
  ASSERT_TRUE(first.has_value()) << first.error().message;
  EXPECT_EQ(*first, *write_store_zip(parts));
  auto read = read_zip(*first);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(*read, parts);
  // Entries are laid out in byte order of their names: "[" (0x5B) before "a".
  EXPECT_LT(first->find("[Content_Types].xml"), first->find("a.txt"));
  EXPECT_LT(first->find("a.txt"), first->find("b/part.xml"));
}

TEST(OfficeZip, DeflatedEntriesAndDataDescriptorsRead) {
  const std::string text(100000, 'x');
  RawArchive archive{{{.name = "word/document.xml", .data = text, .deflated = true},
                      {.name = "d.xml", .data = "<d/>", .deflated = true, .descriptor = true}}};
  auto read = read_zip(build(archive));
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->at("word/document.xml"), text);
  EXPECT_EQ(read->at("d.xml"), "<d/>");
}

TEST(OfficeZip, HostileArchivesAreRefusedWithTheirMessages) {
  const std::string bomb(kMaxPartBytes + 1, '\0');
  const std::string half(kMaxPartBytes - 16, 'a');
  struct Case {
    const char* what;
    RawArchive archive;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"deflate bomb declaring a small size",
       {{{.name = "a", .data = bomb, .deflated = true,
          .declared_size_delta = -static_cast<std::int64_t>(kMaxPartBytes)}}},
       "office package exceeds the native byte bound"},
      {"parts over the total bound",
       {{{.name = "a", .data = half, .deflated = true},
         {.name = "b", .data = half, .deflated = true},
         {.name = "c", .data = half, .deflated = true}}},
       "office package exceeds the native byte bound"},
      {"duplicate names",
       {{{.name = "a", .data = "1"}, {.name = "a", .data = "2"}}},
       "office package contains a duplicate entry"},
      {"absolute name", {{{.name = "/etc/x", .data = "1"}}}, "office package entry path is unsafe"},
      {"parent component", {{{.name = "a/../../x", .data = "1"}}},
       "office package entry path is unsafe"},
      {"backslash", {{{.name = "a\\x", .data = "1"}}}, "office package entry path is unsafe"},
      {"control character", {{{.name = "a\x01x", .data = "1"}}},
       "office package entry path is unsafe"},
      {"drive letter", {{{.name = "C:x", .data = "1"}}}, "office package entry path is unsafe"},
      {"CRC mismatch", {{{.name = "a", .data = "hello", .crc_delta = 1}}},
       "office package entry failed CRC verification"},
      {"size mismatch", {{{.name = "a", .data = "hello", .deflated = true, .declared_size_delta = 1}}},
       "office package entry sizes did not match"},
      {"descriptor disagreeing with the directory",
       {{{.name = "a", .data = "hello", .deflated = true, .descriptor = true,
          .descriptor_crc_delta = 1}}},
       "office package entry sizes did not match"},
      {"encrypted entry", {{{.name = "a", .data = "hello", .flags = 1}}},
       "office package encryption or compression is unsupported"},
      {"other method", {{{.name = "a", .data = "hello", .method_override = 12}}},
       "office package encryption or compression is unsupported"},
      {"multi-disk", {{{.name = "a", .data = "1"}}, 1}, "office package uses unsupported multi-disk ZIP"},
      {"entry on another disk", {{{.name = "a", .data = "1", .start_disk = 2}}},
       "office package uses unsupported multi-disk ZIP"},
      {"ZIP64 locator", {{{.name = "a", .data = "1"}}, 0, true},
       "office package uses unsupported ZIP64"},
      {"local and central names differ", {{{.name = "a.xml", .data = "1", .local_name = "b.xml"}}},
       "office package local and central names differ"},
  };
  for (const Case& c : cases) {
    auto read = read_zip(build(c.archive));
    ASSERT_FALSE(read.has_value()) << c.what;
    EXPECT_EQ(read.error().message, c.message) << c.what;
    EXPECT_EQ(read.error().code, kOfficePackageInvalid) << c.what;
  }
}

TEST(OfficeZip, TruncatedAndOversizedPackagesAreRefused) {
  const std::string whole = build({{{.name = "a.xml", .data = std::string(200, 'a')}}});
  EXPECT_EQ(read_zip(whole.substr(0, whole.size() - 5)).error().message,
            "office package end record is missing");
  // Cut out the middle of the data: the directory then points past what is left.
  std::string cut = whole.substr(0, 40) + whole.substr(140);
  EXPECT_EQ(read_zip(cut).error().message, "office package is truncated");
  EXPECT_EQ(read_zip(std::string(kMaxPackageBytes + 1, 'a')).error().message,
            "office package exceeds the native byte bound");
  RawArchive many;
  for (int i = 0; i <= static_cast<int>(kMaxReadEntries); ++i) {
    many.entries.push_back({.name = "p" + std::to_string(i), .data = ""});
  }
  EXPECT_EQ(read_zip(build(many)).error().message, "office package has too many entries");
}

TEST(OfficeZip, WriterRefusesWhatItCannotPack) {
  OfficeParts many;
  for (int i = 0; i <= static_cast<int>(kMaxWrittenEntries); ++i) many["p" + std::to_string(i)];
  EXPECT_EQ(write_store_zip({}).error().message, "office package entry count is invalid");
  EXPECT_EQ(write_store_zip(many).error().message, "office package entry count is invalid");
  EXPECT_EQ(write_store_zip({{"../x", "1"}}).error().message, "office package entry path is unsafe");
  EXPECT_EQ(write_store_zip({{"a", std::string(kMaxPartBytes + 1, 'a')}}).error().message,
            "office package entry is too large");
  EXPECT_EQ(write_store_zip({{"a", std::string(kMaxPartBytes, 'a')},
                             {"b", std::string(kMaxPartBytes, 'b')}})
                .error()
                .message,
            "office package exceeds the native byte bound");
}

// A part left unread by read_zip is streamed with a bound of its own: past the 8 MiB part bound
// here, cut at its own bound there, and checked against its CRC once read to the end.
TEST(OfficeZip, LargePartsAreStreamedUnderTheirOwnBound) {
  const std::string large(kMaxPartBytes + 1024, 'x');
  const std::string package =
      build(RawArchive{{RawEntry{"big.xml", large, true}, RawEntry{"small.rels", "r"}}});
  EXPECT_EQ(read_zip(package).error().message, "office package exceeds the native byte bound");
  auto parts = read_zip(package, [](std::string_view name) { return name == "big.xml"; });
  ASSERT_TRUE(parts.has_value()) << parts.error().message;
  EXPECT_EQ(parts->size(), 1u);
  EXPECT_TRUE(parts->contains("small.rels"));

  auto stream = PartStream::open(package, "big.xml", 2 * kMaxPartBytes);
  ASSERT_TRUE(stream.has_value());
  std::string read;
  char buffer[1000];
  for (;;) {
    auto count = stream->read(buffer, sizeof buffer);
    ASSERT_TRUE(count.has_value()) << count.error().message;
    if (*count == 0) break;
    read.append(buffer, *count);
  }
  EXPECT_EQ(read, large);

  EXPECT_EQ(read_part(package, "big.xml", kMaxPartBytes).error().message,
            "office package exceeds the native byte bound");
  EXPECT_EQ(read_part(package, "missing.xml", kMaxPartBytes).error().message,
            "office package entry is missing");
  RawEntry corrupt{"part.xml", "abc", true};
  corrupt.crc_delta = 1;
  EXPECT_EQ(read_part(build(RawArchive{{corrupt}}), "part.xml", 100).error().message,
            "office package entry failed CRC verification");
}

}  // namespace
}  // namespace vask::foundation::office_zip
