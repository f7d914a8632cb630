#include "model_supply/model_inspection.hpp"

#include <fcntl.h>
#include <gguf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <optional>
#include <system_error>

#include "foundation/file_digest.hpp"
#include "foundation/unicode_text.hpp"
#include "foundation/unique_fd.hpp"

namespace vask::model_supply {

namespace {

using model_registry::InspectedLocalModel;

constexpr std::string_view kGgufMagic = "GGUF";
constexpr std::size_t kModelIdDigestDigits = 24;

std::unexpected<data::NativeDataError> invalid(std::string_view diagnostic) {
  return std::unexpected(data::NativeDataError::make(kLocalModelInvalid, diagnostic));
}

struct GgufFree {
  void operator()(gguf_context* context) const { gguf_free(context); }
};

// A string metadata value, or nothing when the key is absent or not a string.
std::optional<std::string> metadata_text(const gguf_context* context, const char* key) {
  const std::int64_t index = gguf_find_key(context, key);
  if (index < 0 || gguf_get_kv_type(context, index) != GGUF_TYPE_STRING) return std::nullopt;
  return std::string(gguf_get_val_str(context, index));
}

bool same_identity(const struct stat& before, const struct stat& after) {
  return before.st_dev == after.st_dev && before.st_ino == after.st_ino &&
         before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
         before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

// Whether every tensor's data lies inside a file of `file_bytes`. The tensors follow the data
// offset one after another, each padded to the alignment, so the last one's end is the bound a
// loader reads up to; a cut-off file passes the metadata read and fails only when loaded.
bool tensor_data_fits(const gguf_context* context, std::uint64_t file_bytes) {
  const std::uint64_t data_offset = gguf_get_data_offset(context);
  for (std::int64_t tensor = 0; tensor < gguf_get_n_tensors(context); ++tensor) {
    const std::uint64_t offset = gguf_get_tensor_offset(context, tensor);
    const std::uint64_t size = gguf_get_tensor_size(context, tensor);
    if (data_offset > file_bytes || offset > file_bytes - data_offset ||
        size > file_bytes - data_offset - offset) {
      return false;
    }
  }
  return true;
}

bool starts_with_magic(const std::filesystem::path& path) {
  const foundation::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return false;
  std::array<char, 4> magic{};
  return ::read(file.get(), magic.data(), magic.size()) == static_cast<ssize_t>(magic.size()) &&
         std::string_view(magic.data(), magic.size()) == kGgufMagic;
}

}  // namespace

std::string clean_display_name(std::string_view name) {
  if (!foundation::is_valid_utf8(name)) return std::string(kDefaultLocalModelName);
  std::string_view trimmed = foundation::trim_white_space(name);
  std::size_t bytes = 0;
  for (std::size_t kept = 0; bytes < trimmed.size() && kept < kMaxDisplayNameCharacters; ++kept) {
    // Step over one UTF-8 encoded character: a lead byte and its continuation bytes.
    ++bytes;
    while (bytes < trimmed.size() && (static_cast<unsigned char>(trimmed[bytes]) & 0xC0) == 0x80) {
      ++bytes;
    }
  }
  trimmed = foundation::trim_white_space(trimmed.substr(0, bytes));
  return trimmed.empty() ? std::string(kDefaultLocalModelName) : std::string(trimmed);
}

std::expected<InspectedLocalModel, data::NativeDataError> inspect_local_model(
    const std::filesystem::path& picked, std::int64_t now_ms) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::canonical(picked, error);
  if (error) return invalid("the chosen file could not be read");
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) return invalid("the chosen file could not be read");
  // Checking the type first keeps a pipe or device from blocking the reads below.
  if (!S_ISREG(before.st_mode) || before.st_size == 0 || !starts_with_magic(path)) {
    return invalid("the chosen file is not a GGUF model");
  }
  gguf_init_params params{};
  params.no_alloc = true;
  params.ctx = nullptr;
  const std::unique_ptr<gguf_context, GgufFree> gguf(gguf_init_from_file(path.c_str(), params));
  if (!gguf) return invalid("the chosen file's GGUF metadata could not be read");
  std::optional<std::string> architecture = metadata_text(gguf.get(), "general.architecture");
  if (!architecture || foundation::trim_white_space(*architecture).empty() ||
      !foundation::is_valid_utf8(*architecture) ||
      foundation::count_scalar_values(*architecture) > kMaxDisplayNameCharacters) {
    return invalid("the chosen file's GGUF metadata names no model architecture");
  }
  const std::optional<std::string> name = metadata_text(gguf.get(), "general.name");
  if (!tensor_data_fits(gguf.get(), static_cast<std::uint64_t>(before.st_size))) {
    return invalid("the chosen file's tensor data is cut off");
  }

  foundation::Result<std::string> digest = foundation::sha256_file_hex(path);
  if (!digest) {
    return std::unexpected(data::NativeDataError::make(digest.error().code, digest.error().message));
  }
  struct stat after {};
  if (::stat(path.c_str(), &after) != 0 || !same_identity(before, after)) {
    return invalid("the chosen file changed while it was read");
  }

  InspectedLocalModel model;
  model.model_id = "local_model_" + digest->substr(0, kModelIdDigestDigits);
  model.display_name = clean_display_name(name.value_or(""));
  model.architecture = std::string(foundation::trim_white_space(*architecture));
  model.canonical_path = path;
  model.sha256 = std::move(*digest);
  model.byte_length = static_cast<std::uint64_t>(after.st_size);
  model.device = static_cast<std::int64_t>(after.st_dev);
  model.inode = static_cast<std::uint64_t>(after.st_ino);
  model.modified_seconds = after.st_mtim.tv_sec;
  model.modified_nanoseconds = after.st_mtim.tv_nsec;
  model.added_at_ms = now_ms;
  model.verified_at_ms = now_ms;
  return model;
}

}  // namespace vask::model_supply
