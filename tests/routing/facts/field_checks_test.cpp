#include "routing/facts/field_checks.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fact_fixtures.hpp"

namespace vask::routing::facts {
namespace {

using enum TrustedFactErrorKind;
using fixtures::failure_of;
using Outcome = std::optional<TrustedFactErrorKind>;

TEST(FieldChecksTest, ErrorMessagesAreFixedPerCase) {
  const std::vector<std::pair<TrustedFactError, std::string>> cases = {
      {{InvalidIdentity, {}}, "trusted fact identity is invalid"},
      {{InvalidDigest, {}}, "trusted fact digest is invalid"},
      {{InvalidProvenance, {}}, "trusted fact provenance is invalid"},
      {{InvalidValue, {}}, "trusted fact value is invalid"},
      {{NotCanonical, {}}, "trusted facts are not canonical"},
      {{BoundsExceeded, {}}, "trusted fact bounds were exceeded"},
      {{Serialization, "writer broke"}, "trusted fact serialization failed: writer broke"},
  };
  for (const auto& [error, message] : cases) EXPECT_EQ(error.message(), message);
}

TEST(FieldChecksTest, IdentitiesAreShortRunsOfTheAllowedAsciiCharacters) {
  const std::vector<std::pair<std::string, Outcome>> cases = {
      {"Turn-1.a/b:c_D9", std::nullopt},        {std::string(320, 'x'), std::nullopt},
      {std::string(321, 'x'), InvalidIdentity}, {"", InvalidIdentity},
      {"two words", InvalidIdentity},           {"a+b", InvalidIdentity},
      {"caf\xC3\xA9", InvalidIdentity},         {"tab\there", InvalidIdentity},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(failure_of(validate_identity(text)), expected) << text;
  }
}

TEST(FieldChecksTest, TextsAreBoundedBeforeTheyAreCheckedForContent) {
  const std::vector<std::tuple<std::string, std::size_t, Outcome>> cases = {
      {std::string(8, 'a'), 8, std::nullopt},    {std::string(9, 'a'), 8, BoundsExceeded},
      {std::string(9, ' '), 8, BoundsExceeded},  {"   ", 8, InvalidValue},
      {"\xE2\x80\x83\n", 8, InvalidValue},  // EM SPACE and a newline are White_Space
      {"\xE2\x80\x8B", 8, std::nullopt},    // ZERO WIDTH SPACE is not
      {std::string("a\0b", 3), 8, InvalidValue},
  };
  for (const auto& [text, limit, expected] : cases) {
    EXPECT_EQ(failure_of(validate_text(text, limit)), expected) << text;
  }
}

TEST(FieldChecksTest, DigestsAreSixtyFourLowerCaseHexDigits) {
  const std::vector<std::pair<std::string, Outcome>> cases = {
      {std::string(32, 'a') + std::string(32, '9'), std::nullopt},
      {std::string(63, 'a'), InvalidDigest},
      {std::string(65, 'a'), InvalidDigest},
      {std::string(63, 'a') + "A", InvalidDigest},
      {std::string(63, 'a') + "g", InvalidDigest},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(failure_of(validate_digest(text)), expected) << text;
  }
}

TEST(FieldChecksTest, HttpsUrlCheck) {
  const std::vector<std::pair<std::string, Outcome>> cases = {
      {"https://example.com/a?b=c#d", std::nullopt},
      {"HTTPS://Example.COM/", std::nullopt},
      {"https://example.com:8443/path", std::nullopt},
      {"https://127.0.0.1/", std::nullopt},
      {"https://0x7f.1/", std::nullopt},  // both parsers read 127.0.0.1
      {"https://[::1]/", std::nullopt},
      {"https://b\xC3\xBC"
       "cher.de/",
       std::nullopt},
      {"https://xn--bcher-kva.de/", std::nullopt},
      {"https://@example.com/", std::nullopt},  // an empty user name is no user name
      {"https://example.com/" + std::string(2028, 'p'), std::nullopt},
      {"https://example.com/" + std::string(2029, 'p'), BoundsExceeded},
      {"   ", InvalidValue},
      {std::string("https://exa\0mple.com/", 21), InvalidValue},
      {"http://example.com/", InvalidValue},
      {"ftp://example.com/", InvalidValue},
      {"example.com/path", InvalidValue},
      {"https://", InvalidValue},
      {"https://user@example.com/", InvalidValue},
      {"https://:secret@example.com/", InvalidValue},
      {"https://user:secret@example.com/", InvalidValue},
      {"https://example.com:99999/", InvalidValue},
      // Texts that the two parsers would read differently.
      {" https://example.com/", InvalidValue},
      {"https://example.com/a b", InvalidValue},
      {"https://example.com/a\tb", InvalidValue},
      {"https:example.com/", InvalidValue},
      {"https:\\\\example.com\\path", InvalidValue},
      {"https://example.com\\path", InvalidValue},
      {"https://[fe80::1%25eth0]/", InvalidValue},
      {"https://1.2.3.4.5/", InvalidValue},
      {"https://256.1.1.1/", InvalidValue},
      {"https://shop.0x/", InvalidValue},
      {"https://xn--abc-.com/", InvalidValue},
      {"https://a\xE2\x80\x8D"
       "b.com/",
       InvalidValue},                              // ZERO WIDTH JOINER out of context
      {"https://caf\xC3\x28.com/", InvalidValue},  // not UTF-8
  };
  for (const auto& [url, expected] : cases) {
    EXPECT_EQ(failure_of(validate_https_url(url)), expected) << url;
  }
}

TEST(FieldChecksTest, CanonicalListsAreStrictlyAscendingAndFailOnTheFirstBadEntry) {
  using List = std::vector<std::string>;
  using Check = FactStatus (*)(std::span<const std::string>);
  const std::string d1 = std::string(64, '1');
  const std::string d2 = std::string(64, '2');
  const std::vector<std::tuple<const char*, Check, List, Outcome>> cases = {
      {"identities", validate_canonical_identities, {}, std::nullopt},
      {"identities", validate_canonical_identities, {"A", "a", "ab", "b"}, std::nullopt},
      {"identities", validate_canonical_identities, {"a", "a"}, NotCanonical},
      {"identities", validate_canonical_identities, {"b", "a"}, NotCanonical},
      {"identities", validate_canonical_identities, {"b", "a b"}, InvalidIdentity},
      {"digests", validate_canonical_digests, {d1, d2}, std::nullopt},
      {"digests", validate_canonical_digests, {d2, d1}, NotCanonical},
      {"digests", validate_canonical_digests, {d1, "AB"}, InvalidDigest},
      {"texts", validate_canonical_text_values, {"near", "open late"}, std::nullopt},
      {"texts", validate_canonical_text_values, {"open", "open"}, NotCanonical},
      {"texts", validate_canonical_text_values, {std::string(513, 'x')}, BoundsExceeded},
      {"texts", validate_canonical_text_values, {" "}, InvalidValue},
      {"urls", validate_canonical_https_urls, {}, std::nullopt},
      {"urls", validate_canonical_https_urls, {"https://a.com/", "https://b.com/"}, std::nullopt},
      {"urls", validate_canonical_https_urls, {"https://a.com/", "https://a.com/"}, InvalidValue},
      {"urls", validate_canonical_https_urls, {"https://b.com/", "https://a.com/"}, InvalidValue},
      {"urls", validate_canonical_https_urls, {"https://a.com/", "http://b.com/"}, InvalidValue},
      // An entry that is not in the parser's normal form is compared as written.
      {"urls", validate_canonical_https_urls, {"HTTPS://A.COM", "https://a.com/"}, std::nullopt},
  };
  for (const auto& [name, check, list, expected] : cases) {
    EXPECT_EQ(failure_of(check(list)), expected) << name << " " << testing::PrintToString(list);
  }
}

}  // namespace
}  // namespace vask::routing::facts
