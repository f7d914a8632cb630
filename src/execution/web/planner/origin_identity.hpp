// The one notion of "site" used for independence of sources and for a run's domain limit, and
// the fingerprint that finds the same article republished elsewhere. Pure; never fail; any thread.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace vask::execution::web::planner {

// The site of a canonical origin, URL or host text: an IP host as written by the URL Standard
// (IPv6 without brackets); a domain host without trailing dots, reduced to its last two labels, or
// three when it ends in a two-letter label after "ac", "co", "com", "edu", "gov", "net" or "org";
// a text that is not a URL with a host, trimmed, without trailing "/", ASCII lower-cased. Port,
// scheme and path never count.
std::string normalized_origin_identity(std::string_view origin);

// The pairs of consecutive words among the first 96 words of `text`, each pair joined by NUL, in
// byte order. A word is a run of alphanumeric characters (Unicode Alphabetic or numeric), each
// mapped to its full lower case on its own. At most 95 members.
std::set<std::string> syndication_fingerprint(std::string_view text);

}  // namespace vask::execution::web::planner
