#include "execution/web/retrieval/source_hosts.hpp"

#include <array>
#include <string>

#include "foundation/unicode_text.hpp"

namespace vask::execution::web::retrieval {
namespace {

// Registrable domains of sites whose posts nobody moderates as a publisher would.
constexpr std::array<std::string_view, 14> kSocialAndForumDomains = {
    "4chan.org",     "8kun.top",    "discord.com", "discordapp.com", "facebook.com",
    "instagram.com", "quora.com",   "reddit.com",  "redd.it",        "threads.net",
    "tiktok.com",    "tumblr.com",  "twitter.com", "x.com"};

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return lower;
}

bool is_domain_or_below(std::string_view host, std::string_view domain) {
  return host == domain ||
         (host.size() > domain.size() && host.ends_with(domain) &&
          host[host.size() - domain.size() - 1] == '.');
}

}  // namespace

bool is_host_or_subdomain(std::string_view host, std::string_view domain) {
  return ascii_lower(host) == ascii_lower(domain) || is_domain_or_below(ascii_lower(host), domain);
}

bool is_unmoderated_social_or_forum_url(const url::Url& url) {
  if (url.host.empty()) return true;
  const std::string host = foundation::to_lower_full(url.host);
  for (std::string_view domain : kSocialAndForumDomains) {
    if (is_domain_or_below(host, domain)) return true;
  }
  return false;
}

}  // namespace vask::execution::web::retrieval
