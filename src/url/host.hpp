// The host step of URL parsing: curl's host text checked and serialised as the URL Standard
// would serialise it. Internal to the url area.
#pragma once

#include <optional>
#include <string>

#include "url/url.hpp"

namespace vask::url::detail {

struct Host {
  std::string text;  // the serialisation
  HostKind kind = HostKind::domain;
};

// `host` as curl gives it (an IPv6 address in brackets); none when the Standard would read it
// differently or refuse it.
std::optional<Host> serialize_host(const std::string& host);

}  // namespace vask::url::detail
