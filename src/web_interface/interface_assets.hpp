// The web interface's files (the page, its scripts and styles), embedded in the program
// Brotli-compressed at build time and looked up by their path under the interface scheme.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "foundation/error.hpp"

namespace vask::web_interface {

struct InterfaceAsset {
  std::string_view path;                      // "index.html", "vendor/purify.js"
  std::span<const unsigned char> compressed;  // Brotli stream
  std::size_t size = 0;                       // bytes once decompressed
};

// Every embedded asset, in the order the build listed them.
std::span<const InterfaceAsset> embedded_interface_assets();

// The embedded asset at `path`, or null.
const InterfaceAsset* find_interface_asset(std::string_view path);

// The asset's bytes. Error "interface_asset_corrupt" when the stream does not decompress to
// exactly `asset.size` bytes.
foundation::Result<std::string> decompress_interface_asset(const InterfaceAsset& asset);

// The MIME type served for `path`, by its extension ("application/octet-stream" when unknown).
std::string_view interface_asset_mime_type(std::string_view path);

}  // namespace vask::web_interface
