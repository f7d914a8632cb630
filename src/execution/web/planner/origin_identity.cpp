#include "execution/web/planner/origin_identity.hpp"

#include <array>
#include <vector>

#include "foundation/unicode_scalars.hpp"
#include "foundation/unicode_text.hpp"
#include "url/url.hpp"

namespace vask::execution::web::planner {
namespace {

constexpr std::size_t kMaxFingerprintWords = 96;
constexpr std::array<std::string_view, 7> kSecondLevelLabels = {"ac",  "co",  "com", "edu",
                                                                "gov", "net", "org"};

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string identity_of_text(std::string_view text) {
  std::string_view trimmed = foundation::trim_white_space(text);
  while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  return ascii_lower(trimmed);
}

std::string identity_of_domain(std::string_view host) {
  while (host.ends_with('.')) host.remove_suffix(1);
  const std::string lower = ascii_lower(host);
  if (lower.find('.') == std::string::npos) return lower;

  std::vector<std::string_view> labels;
  std::string_view rest = lower;
  while (!rest.empty()) {
    const std::size_t dot = rest.find('.');
    const std::string_view label = rest.substr(0, dot);
    if (!label.empty()) labels.push_back(label);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  }
  if (labels.size() < 3) return lower;
  const std::string_view last = labels.back();
  const std::string_view before = labels[labels.size() - 2];
  std::size_t kept = 2;
  if (last.size() == 2 &&
      std::ranges::find(kSecondLevelLabels, before) != kSecondLevelLabels.end()) {
    kept = 3;
  }
  std::string identity;
  for (std::size_t i = labels.size() - kept; i < labels.size(); ++i) {
    if (!identity.empty()) identity += '.';
    identity += labels[i];
  }
  return identity;
}

bool is_word_character(char32_t scalar) {
  return (scalar >= '0' && scalar <= '9') || (scalar >= 'a' && scalar <= 'z') ||
         (scalar >= 'A' && scalar <= 'Z') || foundation::is_alphabetic_or_numeric(scalar);
}

}  // namespace

std::string normalized_origin_identity(std::string_view origin) {
  const auto parsed = url::parse(origin);
  if (!parsed || parsed->host.empty()) return identity_of_text(origin);
  switch (parsed->host_kind) {
    case url::HostKind::ipv4:
      return parsed->host;
    case url::HostKind::ipv6:
      return parsed->host.substr(1, parsed->host.size() - 2);
    case url::HostKind::domain:
      break;
  }
  return identity_of_domain(parsed->host);
}

std::set<std::string> syndication_fingerprint(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const foundation::Utf8Unit& unit : foundation::utf8_units(text)) {
    if (is_word_character(unit.scalar)) {
      for (const char32_t lower : foundation::lowercase_scalar(unit.scalar)) {
        foundation::append_utf8(word, lower);
      }
      continue;
    }
    if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
      if (words.size() == kMaxFingerprintWords) break;
    }
  }
  if (!word.empty() && words.size() < kMaxFingerprintWords) words.push_back(std::move(word));

  std::set<std::string> pairs;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) pairs.insert(words[i] + '\0' + words[i + 1]);
  return pairs;
}

}  // namespace vask::execution::web::planner
