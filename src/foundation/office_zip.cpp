#include "foundation/office_zip.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <set>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vask::foundation::office_zip {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::size_t kCentralHeaderBytes = 46;
constexpr std::size_t kEndRecordBytes = 22;
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagDescriptor = 0x0008;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
constexpr std::uint16_t kFlagUtf8Name = 0x0800;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;

std::unexpected<Error> package_error(std::string_view message) {
  return fail(std::string(kOfficePackageInvalid), std::string(message));
}

std::uint16_t read_u16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(read_u16(bytes, at)) |
         static_cast<std::uint32_t>(read_u16(bytes, at + 2)) << 16;
}

void put_u16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>(value >> 8));
}

void put_u32(std::string& out, std::uint32_t value) {
  put_u16(out, static_cast<std::uint16_t>(value & 0xffff));
  put_u16(out, static_cast<std::uint16_t>(value >> 16));
}

std::uint32_t crc_of(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto chunk = static_cast<uInt>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + done), chunk);
    done += chunk;
  }
  return static_cast<std::uint32_t>(crc);
}

struct CentralEntry {
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressed_size = 0;
  std::uint32_t uncompressed_size = 0;
  std::uint32_t local_offset = 0;
};

struct InflaterEnd {
  void operator()(z_stream* stream) const {
    inflateEnd(stream);
    delete stream;
  }
};

// Inflates raw deflate data, stopping as soon as the output would pass `limit` bytes.
Result<std::string> inflate_bounded(std::string_view compressed, std::size_t limit) {
  std::unique_ptr<z_stream, InflaterEnd> stream(new z_stream{});
  if (inflateInit2(stream.get(), -MAX_WBITS) != Z_OK) {
    stream.reset();
    return package_error("office package entry data is invalid");
  }
  stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream->avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  std::array<char, 64 * 1024> buffer{};
  for (;;) {
    stream->next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream->avail_out = static_cast<uInt>(buffer.size());
    const int status = inflate(stream.get(), Z_NO_FLUSH);
    const std::size_t produced = buffer.size() - stream->avail_out;
    if (out.size() + produced > limit) {
      return package_error("office package exceeds the native byte bound");
    }
    out.append(buffer.data(), produced);
    if (status == Z_STREAM_END) break;
    if (status != Z_OK || (produced == 0 && stream->avail_in == 0)) {
      return package_error("office package entry data is invalid");
    }
  }
  if (stream->avail_in != 0) return package_error("office package entry data is invalid");
  return out;
}

// The offset of the end record, searched backwards over the largest possible comment.
std::optional<std::size_t> find_end_record(std::string_view package) {
  if (package.size() < kEndRecordBytes) return std::nullopt;
  const std::size_t last = package.size() - kEndRecordBytes;
  const std::size_t first = last > 0xffff ? last - 0xffff : 0;
  for (std::size_t at = last + 1; at-- > first;) {
    if (read_u32(package, at) == kEndSignature &&
        at + kEndRecordBytes + read_u16(package, at + 20) == package.size()) {
      return at;
    }
  }
  return std::nullopt;
}

Result<std::vector<CentralEntry>> read_central_directory(std::string_view package,
                                                         std::size_t end_at) {
  const std::uint16_t disk = read_u16(package, end_at + 4);
  const std::uint16_t directory_disk = read_u16(package, end_at + 6);
  const std::uint16_t entries_here = read_u16(package, end_at + 8);
  const std::uint16_t entries = read_u16(package, end_at + 10);
  const std::uint32_t directory_size = read_u32(package, end_at + 12);
  const std::uint32_t directory_offset = read_u32(package, end_at + 16);
  if (entries == 0xffff || directory_size == 0xffffffff || directory_offset == 0xffffffff ||
      (end_at >= 20 && read_u32(package, end_at - 20) == kZip64LocatorSignature)) {
    return package_error("office package uses unsupported ZIP64");
  }
  if (disk != 0 || directory_disk != 0 || entries_here != entries) {
    return package_error("office package uses unsupported multi-disk ZIP");
  }
  if (entries > kMaxReadEntries) return package_error("office package has too many entries");
  if (static_cast<std::size_t>(directory_offset) + directory_size > end_at) {
    return package_error("office package is truncated");
  }
  std::vector<CentralEntry> central;
  std::size_t at = directory_offset;
  const std::size_t directory_end = static_cast<std::size_t>(directory_offset) + directory_size;
  for (std::uint16_t index = 0; index < entries; ++index) {
    if (at + kCentralHeaderBytes > directory_end || read_u32(package, at) != kCentralSignature) {
      return package_error("office package is truncated");
    }
    CentralEntry entry;
    entry.flags = read_u16(package, at + 8);
    entry.method = read_u16(package, at + 10);
    entry.crc = read_u32(package, at + 16);
    entry.compressed_size = read_u32(package, at + 20);
    entry.uncompressed_size = read_u32(package, at + 24);
    const std::size_t name_length = read_u16(package, at + 28);
    const std::size_t extra_length = read_u16(package, at + 30);
    const std::size_t comment_length = read_u16(package, at + 32);
    const std::uint16_t start_disk = read_u16(package, at + 34);
    entry.local_offset = read_u32(package, at + 42);
    const std::size_t record_end =
        at + kCentralHeaderBytes + name_length + extra_length + comment_length;
    if (record_end > directory_end) return package_error("office package is truncated");
    entry.name = std::string(package.substr(at + kCentralHeaderBytes, name_length));
    if (entry.compressed_size == 0xffffffff || entry.uncompressed_size == 0xffffffff ||
        entry.local_offset == 0xffffffff) {
      return package_error("office package uses unsupported ZIP64");
    }
    if (start_disk != 0) return package_error("office package uses unsupported multi-disk ZIP");
    central.push_back(std::move(entry));
    at = record_end;
  }
  return central;
}

// Where an entry's stored data lies, once its local header, its data descriptor and its declared
// size (at most `limit`) are checked.
Result<std::string_view> locate_entry(std::string_view package, std::size_t directory_offset,
                                      const CentralEntry& entry, std::size_t limit) {
  if ((entry.flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0 ||
      (entry.method != kMethodStored && entry.method != kMethodDeflated)) {
    return package_error("office package encryption or compression is unsupported");
  }
  if (!is_safe_entry_name(entry.name)) return package_error("office package entry path is unsafe");
  if (entry.uncompressed_size > limit) {
    return package_error("office package exceeds the native byte bound");
  }
  const std::size_t at = entry.local_offset;
  if (at + kLocalHeaderBytes > directory_offset || read_u32(package, at) != kLocalSignature) {
    return package_error("office package is truncated");
  }
  const std::uint16_t local_flags = read_u16(package, at + 6);
  const std::uint16_t local_method = read_u16(package, at + 8);
  const std::size_t name_length = read_u16(package, at + 26);
  const std::size_t extra_length = read_u16(package, at + 28);
  const std::size_t data_at = at + kLocalHeaderBytes + name_length + extra_length;
  if (data_at > directory_offset) return package_error("office package is truncated");
  if (package.substr(at + kLocalHeaderBytes, name_length) != entry.name) {
    return package_error("office package local and central names differ");
  }
  if ((local_flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0 ||
      local_method != entry.method) {
    return package_error("office package encryption or compression is unsupported");
  }
  if (data_at + entry.compressed_size > directory_offset) {
    return package_error("office package is truncated");
  }
  if ((local_flags & kFlagDescriptor) != 0) {
    std::size_t descriptor_at = data_at + entry.compressed_size;
    if (descriptor_at + 4 <= directory_offset &&
        read_u32(package, descriptor_at) == kDescriptorSignature) {
      descriptor_at += 4;
    }
    if (descriptor_at + 12 > directory_offset) return package_error("office package is truncated");
    if (read_u32(package, descriptor_at) != entry.crc ||
        read_u32(package, descriptor_at + 4) != entry.compressed_size ||
        read_u32(package, descriptor_at + 8) != entry.uncompressed_size) {
      return package_error("office package entry sizes did not match");
    }
  } else if (read_u32(package, at + 14) != entry.crc ||
             read_u32(package, at + 18) != entry.compressed_size ||
             read_u32(package, at + 22) != entry.uncompressed_size) {
    return package_error("office package entry sizes did not match");
  }
  if (entry.method == kMethodStored && entry.compressed_size != entry.uncompressed_size) {
    return package_error("office package entry sizes did not match");
  }
  return package.substr(data_at, entry.compressed_size);
}

// The entry's bytes, checked against its local header, its data descriptor and its CRC.
// `budget` is what the parts read so far leave of the total bound.
Result<std::string> read_entry(std::string_view package, std::size_t directory_offset,
                               const CentralEntry& entry, std::size_t budget) {
  const std::size_t limit = std::min(kMaxPartBytes, budget);
  auto data = locate_entry(package, directory_offset, entry, limit);
  if (!data) return std::unexpected(data.error());
  std::string bytes;
  if (entry.method == kMethodStored) {
    bytes = std::string(*data);
  } else {
    auto inflated = inflate_bounded(*data, limit);
    if (!inflated) return std::unexpected(inflated.error());
    if (inflated->size() != entry.uncompressed_size) {
      return package_error("office package entry sizes did not match");
    }
    bytes = std::move(*inflated);
  }
  if (crc_of(bytes) != entry.crc) {
    return package_error("office package entry failed CRC verification");
  }
  return bytes;
}

// The package's central directory and where it starts, with the package-level checks done.
struct Directory {
  std::vector<CentralEntry> entries;
  std::size_t offset = 0;
};

Result<Directory> read_directory(std::string_view package) {
  if (package.size() > kMaxPackageBytes) {
    return package_error("office package exceeds the native byte bound");
  }
  const std::optional<std::size_t> end_at = find_end_record(package);
  if (!end_at) return package_error("office package end record is missing");
  auto central = read_central_directory(package, *end_at);
  if (!central) return std::unexpected(central.error());
  return Directory{std::move(*central), read_u32(package, *end_at + 16)};
}

}  // namespace

bool is_safe_entry_name(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return false;
  }
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || byte < 0x20 || byte == 0x7f) return false;
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    const std::string_view component = name.substr(start, slash - start);
    if (component.empty() || component == "..") return false;
    start = slash + 1;
  }
  return true;
}

Result<OfficeParts> read_zip(std::string_view package) {
  return read_zip(package, [](std::string_view) { return false; });
}

Result<OfficeParts> read_zip(std::string_view package,
                             const std::function<bool(std::string_view)>& leave_unread) {
  auto directory = read_directory(package);
  if (!directory) return std::unexpected(directory.error());
  OfficeParts parts;
  std::set<std::string_view> names;
  std::size_t total = 0;
  for (const CentralEntry& entry : directory->entries) {
    if (!names.insert(entry.name).second) {
      return package_error("office package contains a duplicate entry");
    }
    if (leave_unread(entry.name)) {
      auto data = locate_entry(package, directory->offset, entry,
                               std::numeric_limits<std::size_t>::max());
      if (!data) return std::unexpected(data.error());
      continue;
    }
    auto bytes = read_entry(package, directory->offset, entry, kMaxTotalPartBytes - total);
    if (!bytes) return std::unexpected(bytes.error());
    total += bytes->size();
    parts.emplace(entry.name, std::move(*bytes));
  }
  return parts;
}

struct PartStream::State {
  std::string_view data;
  std::size_t consumed = 0;  // of data, for a stored entry
  std::uint32_t expected_crc = 0;
  std::uint64_t expected_size = 0;
  std::size_t max_bytes = 0;
  bool deflated = false;
  bool finished = false;
  std::unique_ptr<z_stream, InflaterEnd> inflater;
  uLong crc = crc32(0L, Z_NULL, 0);
  std::uint64_t produced = 0;
};

PartStream::PartStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
PartStream::PartStream(PartStream&&) noexcept = default;
PartStream& PartStream::operator=(PartStream&&) noexcept = default;
PartStream::~PartStream() = default;

Result<PartStream> PartStream::open(std::string_view package, std::string_view name,
                                    std::size_t max_bytes) {
  auto directory = read_directory(package);
  if (!directory) return std::unexpected(directory.error());
  const auto entry = std::ranges::find(directory->entries, name, &CentralEntry::name);
  if (entry == directory->entries.end()) return package_error("office package entry is missing");
  auto data = locate_entry(package, directory->offset, *entry, max_bytes);
  if (!data) return std::unexpected(data.error());
  auto state = std::make_unique<State>();
  state->data = *data;
  state->expected_crc = entry->crc;
  state->expected_size = entry->uncompressed_size;
  state->max_bytes = max_bytes;
  state->deflated = entry->method == kMethodDeflated;
  if (state->deflated) {
    state->inflater.reset(new z_stream{});
    if (inflateInit2(state->inflater.get(), -MAX_WBITS) != Z_OK) {
      delete state->inflater.release();
      return package_error("office package entry data is invalid");
    }
    state->inflater->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data->data()));
    state->inflater->avail_in = static_cast<uInt>(data->size());
  }
  return PartStream(std::move(state));
}

Result<std::size_t> PartStream::read(char* out, std::size_t capacity) {
  State& s = *state_;
  if (s.finished || capacity == 0) return std::size_t{0};
  std::size_t produced = 0;
  bool at_end = false;
  if (!s.deflated) {
    produced = std::min(capacity, s.data.size() - s.consumed);
    std::copy_n(s.data.data() + s.consumed, produced, out);
    s.consumed += produced;
    at_end = s.consumed == s.data.size();
  } else {
    while (produced == 0 && !at_end) {
      s.inflater->next_out = reinterpret_cast<Bytef*>(out);
      s.inflater->avail_out = static_cast<uInt>(std::min<std::size_t>(capacity, 1u << 20));
      const uInt before = s.inflater->avail_out;
      const int status = inflate(s.inflater.get(), Z_NO_FLUSH);
      produced = before - s.inflater->avail_out;
      if (status == Z_STREAM_END) {
        if (s.inflater->avail_in != 0) return package_error("office package entry data is invalid");
        at_end = true;
      } else if (status != Z_OK || (produced == 0 && s.inflater->avail_in == 0)) {
        return package_error("office package entry data is invalid");
      }
    }
  }
  s.produced += produced;
  if (s.produced > s.max_bytes) return package_error("office package exceeds the native byte bound");
  s.crc = crc32(s.crc, reinterpret_cast<const Bytef*>(out), static_cast<uInt>(produced));
  if (at_end) {
    s.finished = true;
    if (s.produced != s.expected_size) {
      return package_error("office package entry sizes did not match");
    }
    if (static_cast<std::uint32_t>(s.crc) != s.expected_crc) {
      return package_error("office package entry failed CRC verification");
    }
  }
  return produced;
}

Result<std::string> read_part(std::string_view package, std::string_view name,
                              std::size_t max_bytes) {
  auto stream = PartStream::open(package, name, max_bytes);
  if (!stream) return std::unexpected(stream.error());
  std::string bytes;
  std::array<char, 64 * 1024> buffer{};
  for (;;) {
    auto count = stream->read(buffer.data(), buffer.size());
    if (!count) return std::unexpected(count.error());
    if (*count == 0) return bytes;
    bytes.append(buffer.data(), *count);
  }
}

Result<std::string> write_store_zip(const OfficeParts& parts) {
  if (parts.empty() || parts.size() > kMaxWrittenEntries) {
    return package_error("office package entry count is invalid");
  }
  std::size_t total = 0;
  for (const auto& [name, bytes] : parts) {
    if (!is_safe_entry_name(name) || name.size() > 0xffff) {
      return package_error("office package entry path is unsafe");
    }
    if (bytes.size() > kMaxPartBytes) return package_error("office package entry is too large");
    total += bytes.size();
  }
  if (total > kMaxTotalPartBytes) {
    return package_error("office package exceeds the native byte bound");
  }
  std::string out;
  std::string directory;
  // One allocation for the whole package: growing a string of several MiB step by step copies
  // it again at each step.
  std::size_t names = 0;
  for (const auto& [name, bytes] : parts) names += name.size();
  out.reserve(total + 2 * names + parts.size() * (kLocalHeaderBytes + kCentralHeaderBytes) +
              kEndRecordBytes);
  constexpr std::uint16_t kVersion = 20;
  constexpr std::uint16_t kDate1980 = 0x0021;
  for (const auto& [name, bytes] : parts) {
    const auto offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = crc_of(bytes);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const auto name_length = static_cast<std::uint16_t>(name.size());
    put_u32(out, kLocalSignature);
    for (std::uint16_t value : {kVersion, kFlagUtf8Name, kMethodStored, std::uint16_t{0}, kDate1980}) {
      put_u16(out, value);
    }
    put_u32(out, crc);
    put_u32(out, size);
    put_u32(out, size);
    put_u16(out, name_length);
    put_u16(out, 0);
    out += name;
    out += bytes;

    put_u32(directory, kCentralSignature);
    for (std::uint16_t value :
         {kVersion, kVersion, kFlagUtf8Name, kMethodStored, std::uint16_t{0}, kDate1980}) {
      put_u16(directory, value);
    }
    put_u32(directory, crc);
    put_u32(directory, size);
    put_u32(directory, size);
    for (std::uint16_t value : {name_length, std::uint16_t{0}, std::uint16_t{0}, std::uint16_t{0},
                                std::uint16_t{0}}) {
      put_u16(directory, value);
    }
    put_u32(directory, 0);
    put_u32(directory, offset);
    directory += name;
    if (out.size() + directory.size() + kEndRecordBytes > kMaxPackageBytes) {
      return package_error("office package exceeds the native byte bound");
    }
  }
  const auto directory_offset = static_cast<std::uint32_t>(out.size());
  const auto entries = static_cast<std::uint16_t>(parts.size());
  out += directory;
  put_u32(out, kEndSignature);
  for (std::uint16_t value : {std::uint16_t{0}, std::uint16_t{0}, entries, entries}) {
    put_u16(out, value);
  }
  put_u32(out, static_cast<std::uint32_t>(directory.size()));
  put_u32(out, directory_offset);
  put_u16(out, 0);
  return out;
}

}  // namespace vask::foundation::office_zip
