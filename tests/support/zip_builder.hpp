// A ZIP archive built byte by byte for tests, each field of an entry open to being made wrong on
// purpose (CRC, sizes, names, flags, method, disk numbers), entries stored or deflated.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vask::test_support {

inline void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>((value >> 8) & 0xff));
}
inline void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}

inline std::string raw_deflate(const std::string& bytes) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// One entry of a hand-built archive; every field can be made wrong on purpose.
struct RawEntry {
  std::string name;
  std::string data;
  bool deflated = false;
  std::string local_name;  // empty: same as name
  std::uint16_t flags = 0;
  std::uint16_t method_override = 0xffff;
  std::int64_t crc_delta = 0;
  std::int64_t declared_size_delta = 0;
  bool descriptor = false;
  std::uint32_t descriptor_crc_delta = 0;
  std::uint32_t start_disk = 0;
};

struct RawArchive {
  std::vector<RawEntry> entries;
  std::uint16_t disk = 0;
  bool zip64_locator = false;
};

inline std::string build_zip(const RawArchive& archive) {
  std::string out;
  std::string directory;
  for (const RawEntry& entry : archive.entries) {
    const std::string stored = entry.deflated ? raw_deflate(entry.data) : entry.data;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()),
              static_cast<uInt>(entry.data.size())) + entry.crc_delta);
    const std::uint16_t method =
        entry.method_override != 0xffff ? entry.method_override : (entry.deflated ? 8 : 0);
    const auto size = static_cast<std::uint32_t>(entry.data.size() + entry.declared_size_delta);
    const std::uint16_t flags = static_cast<std::uint16_t>(entry.flags | (entry.descriptor ? 8 : 0));
    const std::string local_name = entry.local_name.empty() ? entry.name : entry.local_name;
    const auto offset = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, flags);
    put16(out, method);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, entry.descriptor ? 0 : crc);
    put32(out, entry.descriptor ? 0 : static_cast<std::uint32_t>(stored.size()));
    put32(out, entry.descriptor ? 0 : size);
    put16(out, static_cast<std::uint32_t>(local_name.size()));
    put16(out, 0);
    out += local_name + stored;
    if (entry.descriptor) {
      put32(out, 0x08074b50);
      put32(out, crc + entry.descriptor_crc_delta);
      put32(out, static_cast<std::uint32_t>(stored.size()));
      put32(out, size);
    }
    put32(directory, 0x02014b50);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, flags);
    put16(directory, method);
    put16(directory, 0);
    put16(directory, 0x21);
    put32(directory, crc);
    put32(directory, static_cast<std::uint32_t>(stored.size()));
    put32(directory, size);
    put16(directory, static_cast<std::uint32_t>(entry.name.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, entry.start_disk);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, offset);
    directory += entry.name;
  }
  const auto directory_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  if (archive.zip64_locator) {
    put32(out, 0x07064b50);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, archive.disk);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(archive.entries.size()));
  put16(out, static_cast<std::uint32_t>(archive.entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directory_offset);
  put16(out, 0);
  return out;
}

}  // namespace vask::test_support
