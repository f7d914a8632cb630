#include "web_interface/interface_scheme.hpp"

#include <optional>
#include <string>

#include <spdlog/spdlog.h>

#include "web_interface/interface_assets.hpp"

namespace vask::web_interface {
namespace {

constexpr std::string_view kOrigin = "vask-ui://app/";

// The asset path of `url`, or nothing when the URL is not under the interface's origin.
std::optional<std::string_view> asset_path(std::string_view url) {
  if (!url.starts_with(kOrigin)) return std::nullopt;
  std::string_view path = url.substr(kOrigin.size());
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty()) return "index.html";
  return path;
}

}  // namespace

desktop::SchemeResponse serve_interface_asset(const desktop::SchemeRequest& request) {
  desktop::SchemeResponse response;
  if (request.method != "GET") {
    response.status = 405;
    return response;
  }
  const std::optional<std::string_view> path = asset_path(request.url);
  const InterfaceAsset* asset = path ? find_interface_asset(*path) : nullptr;
  if (asset == nullptr) {
    response.status = 404;
    return response;
  }
  auto bytes = decompress_interface_asset(*asset);
  if (!bytes) {
    spdlog::error("{}", bytes.error().message);
    response.status = 500;
    return response;
  }
  response.headers = {{"Content-Type", std::string(interface_asset_mime_type(asset->path))},
                      {"Content-Security-Policy", std::string(kContentSecurityPolicy)}};
  response.body = std::move(*bytes);
  return response;
}

foundation::Status register_interface_scheme(desktop::SchemeHandlers& schemes) {
  return schemes.add(std::string(kInterfaceScheme),
                     [](const desktop::AppHandle&, const desktop::SchemeRequest& request) {
                       return serve_interface_asset(request);
                     });
}

}  // namespace vask::web_interface
