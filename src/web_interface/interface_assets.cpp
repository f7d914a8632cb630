#include "web_interface/interface_assets.hpp"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace vask::web_interface {

const InterfaceAsset* find_interface_asset(std::string_view path) {
  for (const InterfaceAsset& asset : embedded_interface_assets()) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

foundation::Result<std::string> decompress_interface_asset(const InterfaceAsset& asset) {
  std::string bytes(asset.size, '\0');
  std::size_t size = bytes.size();
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &size,
                              reinterpret_cast<uint8_t*>(bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.size) {
    return foundation::fail("interface_asset_corrupt",
                            "the embedded interface file " + std::string(asset.path) +
                                " does not decompress");
  }
  return bytes;
}

std::string_view interface_asset_mime_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  for (const auto& [extension, type] : kTypes) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

}  // namespace vask::web_interface
