// The interface scheme: the page and its files are served in-process from the embedded assets at
// vask-ui://app/<path>, each with its MIME type and the page's content-security policy.
#pragma once

#include <string_view>

#include "desktop/scheme_handlers.hpp"
#include "foundation/error.hpp"

namespace vask::web_interface {

inline constexpr std::string_view kInterfaceScheme = "vask-ui";
// The page every window opens.
inline constexpr std::string_view kInterfacePageUrl = "vask-ui://app/index.html";
// Document preview images; the page loads them as images only (see the policy below). Its
// requests go to the handler registered for it, and are not found while there is none.
inline constexpr std::string_view kPreviewScheme = "vask-preview";
// The schemes a window's page loads from.
inline constexpr std::string_view kPageSchemes[] = {kInterfaceScheme, kPreviewScheme};

// Scripts and styles only from the interface itself, images also from document previews; no
// network, no inline script, no plug-ins or frames.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' vask-preview:";

// The response for one request of the interface scheme:
// - GET of an embedded asset: 200 with Content-Type (by extension) and Content-Security-Policy;
//   "vask-ui://app/" stands for index.html; a query or fragment is ignored;
// - any other URL of the scheme: 404; a method other than GET: 405 (both with an empty body);
// - an asset that does not decompress: 500.
desktop::SchemeResponse serve_interface_asset(const desktop::SchemeRequest& request);

// Registers serve_interface_asset for the interface scheme.
// Errors: those of SchemeHandlers::add.
foundation::Status register_interface_scheme(desktop::SchemeHandlers& schemes);

}  // namespace vask::web_interface
