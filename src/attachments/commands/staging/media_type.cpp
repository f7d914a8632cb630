#include "attachments/commands/staging/media_type.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "attachments/commands/staging/text_decoding.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::attachments::staging {
namespace {

bool starts_with_at(std::string_view bytes, std::size_t offset, std::string_view prefix) {
  return bytes.size() >= offset + prefix.size() && bytes.substr(offset, prefix.size()) == prefix;
}

// The image and PDF signatures, checked in order.
std::optional<std::string_view> signature_type(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (starts_with_at(bytes, 0, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts_with_at(bytes, 0, "\xff\xd8\xff"sv)) return "image/jpeg";
  if (starts_with_at(bytes, 0, "GIF87a") || starts_with_at(bytes, 0, "GIF89a")) return "image/gif";
  if (bytes.size() >= 12 && starts_with_at(bytes, 0, "RIFF") && starts_with_at(bytes, 8, "WEBP")) {
    return "image/webp";
  }
  if (starts_with_at(bytes, 0, "BM")) return "image/bmp";
  if (starts_with_at(bytes, 0, "II*\0"sv) || starts_with_at(bytes, 0, "MM\0*"sv)) {
    return "image/tiff";
  }
  if (bytes.size() >= 12 && starts_with_at(bytes, 4, "ftyp")) {
    for (std::string_view brand : {"mif1", "heic", "heix", "hevc", "hevx"}) {
      if (starts_with_at(bytes, 8, brand)) return "image/heic";
    }
  }
  if (starts_with_at(bytes, 0, "%PDF-")) return "application/pdf";
  return std::nullopt;
}

constexpr auto kExtensionTypes = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"md", "text/markdown"},
    {"markdown", "text/markdown"},
    {"xls", "application/vnd.ms-excel"},
    {"xml", "application/xml"},
    {"yml", "application/yaml"},
    {"yaml", "application/yaml"},
    {"csv", "text/csv"},
    {"tsv", "text/tab-separated-values"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"json", "application/json"},
    {"jsonl", "application/json"},
});

// The extension of the last component, ASCII letters lower-cased; nothing when there is none or
// it is not UTF-8.
std::optional<std::string> lower_extension(const std::filesystem::path& path) {
  std::string extension = path.filename().extension().string();
  if (extension.size() < 2) return std::nullopt;
  extension.erase(0, 1);
  if (!foundation::is_valid_utf8(extension)) return std::nullopt;
  std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return extension;
}

}  // namespace

bool is_plain_text_extension(std::string_view extension) {
  static constexpr auto kPlainText = std::to_array<std::string_view>(
      {"c",   "h",   "r",   "js",  "ts",  "rs",  "py",  "sh",   "cc",   "go",   "kt",   "rb",   "txt",  "log",
       "ini", "css", "jsx", "tsx", "zsh", "cpp", "hpp", "sql", "php", "toml", "conf", "java", "swift"});
  return std::find(kPlainText.begin(), kPlainText.end(), extension) != kPlainText.end();
}

std::string detect_media_type(const std::filesystem::path& canonical_path,
                              std::string_view bytes) {
  if (auto type = signature_type(bytes)) return std::string(*type);
  if (auto extension = lower_extension(canonical_path)) {
    for (const auto& [known, type] : kExtensionTypes) {
      if (*extension == known) return std::string(type);
    }
    if (is_plain_text_extension(*extension)) return "text/plain";
  }
  if (decode_text(bytes)) return "text/plain";
  return "application/octet-stream";
}

}  // namespace vask::attachments::staging
