// The ZIP container of Office packages (.docx, .xlsx): a bounded reader for packages from anywhere
// and a writer of stored (uncompressed) packages whose bytes depend only on the parts.
//
// Bounds: a package of at most 16 MiB, at most 4,096 entries, each part at most 8 MiB
// uncompressed and all parts together at most 16 MiB, counted while inflating so that a deflate
// bomb stops at the bound. Entries are stored or deflated, single-disk, unencrypted, without
// ZIP64; names are relative paths of plain components.
//
// Errors: code "office_package_invalid", message a fixed text beginning "office package".
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/error.hpp"

namespace vask::foundation::office_zip {

// Part name to the part's complete bytes, ordered by name (byte order).
using OfficeParts = std::map<std::string, std::string, std::less<>>;

inline constexpr std::size_t kMaxPackageBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxPartBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kMaxTotalPartBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxReadEntries = 4096;
inline constexpr std::size_t kMaxWrittenEntries = 256;

inline constexpr std::string_view kOfficePackageInvalid = "office_package_invalid";

// Whether `name` may name a part: not empty, no leading "/", no "\", no control character, no
// ".." or empty component, no drive letter ("C:").
bool is_safe_entry_name(std::string_view name);

// Unpacks `package`. Every entry's CRC-32 and sizes are checked, the local header's name and the
// data descriptor (when one is used) must agree with the central directory.
// Errors: "office package exceeds the native byte bound", "office package end record is
// missing", "office package uses unsupported multi-disk ZIP", "office package uses unsupported
// ZIP64", "office package has too many entries", "office package encryption or compression is
// unsupported", "office package entry path is unsafe", "office package contains a duplicate
// entry", "office package is truncated", "office package local and central names differ",
// "office package entry sizes did not match", "office package entry data is invalid",
// "office package entry failed CRC verification".
Result<OfficeParts> read_zip(std::string_view package);

// read_zip, except that the parts for which `leave_unread(name)` holds are checked (name, headers,
// method) but neither inflated, counted in the total nor returned: large parts read through
// PartStream with a bound of their own.
Result<OfficeParts> read_zip(std::string_view package,
                             const std::function<bool(std::string_view)>& leave_unread);

// One part of a package inflated piece by piece, so that a reader can stop early; at most
// `max_bytes` are produced. The size and CRC are checked once the part has been read to its end.
// Requires: `package` outlives the stream.
class PartStream {
 public:
  // Errors: read_zip's package and entry errors; "office package entry is missing".
  static Result<PartStream> open(std::string_view package, std::string_view name,
                                 std::size_t max_bytes);

  PartStream(PartStream&&) noexcept;
  PartStream& operator=(PartStream&&) noexcept;
  ~PartStream();

  // Up to `capacity` further bytes into `out`; 0 at the end.
  // Errors: "office package exceeds the native byte bound" past max_bytes, "office package entry
  // data is invalid", "office package entry sizes did not match", "office package entry failed
  // CRC verification".
  Result<std::size_t> read(char* out, std::size_t capacity);

 private:
  struct State;
  explicit PartStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The whole of one part through PartStream.
Result<std::string> read_part(std::string_view package, std::string_view name,
                              std::size_t max_bytes);

// Packs `parts` with every entry stored, in name order, version 20, the UTF-8 name flag, time 0
// and date 1980-01-01, no extra fields and no comments.
// Errors: "office package entry count is invalid" (none, or more than 256), "office package entry
// path is unsafe", "office package entry is too large" (a part over 8 MiB), "office package
// exceeds the native byte bound" (parts, or the package, over 16 MiB).
Result<std::string> write_store_zip(const OfficeParts& parts);

}  // namespace vask::foundation::office_zip
