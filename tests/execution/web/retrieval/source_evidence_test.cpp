#include "execution/web/retrieval/source_evidence.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "execution/web/retrieval/source_text.hpp"
#include "foundation/digest.hpp"

namespace vask::execution::web::retrieval {
namespace {

constexpr std::uint64_t kEvidenceRetrievedAt = 1709253000000;  // 2024-03-01T00:30:00Z

struct EvidenceCase {
  const char* url;
  const char* canonical_url;  // nullptr: no evidence
  const char* origin;
};

TEST(SourceEvidence, CanonicalUrlsAndOrigins) {
  const EvidenceCase cases[] = {
      {"https://News.Example.COM/a/b?q=1#part", "https://news.example.com/a/b?q=1",
       "https://news.example.com"},
      {"https://example.com:8443/x#", "https://example.com:8443/x", "https://example.com:8443"},
      {"https://example.com:443/x", "https://example.com/x", "https://example.com"},
      {"https://myreddit.com/r", "https://myreddit.com/r", "https://myreddit.com"},
      {"http://example.com/", nullptr, nullptr},
      {"https://user@example.com/", nullptr, nullptr},
      {"https://:secret@example.com/", nullptr, nullptr},
      {"https:///path", nullptr, nullptr},
      {"not a url", nullptr, nullptr},
      {"https://reddit.com/r/x", nullptr, nullptr},
      {"https://old.reddit.com/r/x", nullptr, nullptr},
      {"https://X.com/status", nullptr, nullptr},
      {"https://m.facebook.com/page", nullptr, nullptr},
      {"https://redd.it/abc", nullptr, nullptr},
  };
  for (const EvidenceCase& c : cases) {
    const SearchResultSnippet snippet{"Title", c.url, "Some text", std::nullopt};
    const auto evidence = snippet.source_evidence_at(kEvidenceRetrievedAt);
    if (c.canonical_url == nullptr) {
      EXPECT_FALSE(evidence.has_value()) << c.url;
      continue;
    }
    ASSERT_TRUE(evidence.has_value()) << c.url;
    EXPECT_EQ(evidence->canonical_url, c.canonical_url);
    EXPECT_EQ(evidence->canonical_origin, c.origin);
    EXPECT_EQ(evidence->destination_binding, foundation::sha256_hex(c.canonical_url));
    EXPECT_TRUE(evidence->validate_integrity()) << c.url;
  }
  EXPECT_FALSE(SearchResultSnippet({"T", "https://example.com/", "x", std::nullopt})
                   .source_evidence_at(0)
                   .has_value());
}

TEST(SourceEvidence, CleansTextAndCountsBytes) {
  const SearchResultSnippet snippet{"Hello\xE2\x80\x8Bworld", "https://example.com/",
                                    " caf\xC3\xA9\t\n ", std::nullopt};
  const auto evidence = snippet.source_evidence_at(kEvidenceRetrievedAt);
  ASSERT_TRUE(evidence.has_value());
  EXPECT_EQ(evidence->title, "Helloworld");
  EXPECT_EQ(evidence->text, "caf\xC3\xA9");
  EXPECT_EQ(evidence->retrieved_bytes, 5U);
  EXPECT_EQ(evidence->text_digest, foundation::sha256_hex("caf\xC3\xA9"));
  EXPECT_EQ(evidence->retrieved_at_unix_ms, kEvidenceRetrievedAt);
}

TEST(SourceText, SanitizesAndRefusesBlockedWords) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"a\nb", "ab"},
      {"  one \xC2\xA0 two\tthree  ", "one twothree"},
      {"\xE2\x80\x8B \xEF\xBB\xBF \xE2\x80\x8D", std::nullopt},
      {"What a Damn, mess", std::nullopt},
      {"BULLSHIT", std::nullopt},
      {"don't-shit", std::nullopt},
      {"damnation", "damnation"},
      {"shitake2", "shitake2"},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(sanitize_preview_text(text), expected) << text;
  }
  EXPECT_EQ(truncate_chars("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(truncate_chars("abc", 3), "abc");
}

PublicSourceEvidence valid_evidence() {
  const SearchResultSnippet snippet{"Quarterly report", "https://example.com/report",
                                    "Revenue grew", "2024-03-05T10:00Z"};
  return *snippet.source_evidence_at(kEvidenceRetrievedAt);
}

// Title and date are bound by no digest: a change that keeps them clean passes; each change that
// breaks a field's rule fails.
TEST(SourceEvidence, EveryOneFieldChangeFailsIntegrity) {
  const PublicSourceEvidence valid = valid_evidence();
  ASSERT_TRUE(valid.validate_integrity());
  ASSERT_EQ(valid.source_timestamp, "2024-03-05");
  const std::pair<const char*, std::function<void(PublicSourceEvidence&)>> changes[] = {
      {"blank title", [](auto& e) { e.title = " "; }},
      {"zero width in title", [](auto& e) { e.title += "\xE2\x80\x8B"; }},
      {"url", [](auto& e) { e.canonical_url += "x"; }},
      {"url with empty fragment", [](auto& e) { e.canonical_url += "#"; }},
      {"upper-case host", [](auto& e) { e.canonical_url = "https://Example.com/report"; }},
      {"origin", [](auto& e) { e.canonical_origin = "https://example.com:443"; }},
      {"binding", [](auto& e) { e.destination_binding[0] ^= 1; }},
      {"text", [](auto& e) { e.text += "."; }},
      {"text digest", [](auto& e) { e.text_digest[5] = e.text_digest[5] == 'a' ? 'b' : 'a'; }},
      {"bytes", [](auto& e) { e.retrieved_bytes += 1; }},
      {"time", [](auto& e) { e.retrieved_at_unix_ms = 0; }},
      {"timestamp month", [](auto& e) { e.source_timestamp = "March 2024"; }},
      {"timestamp empty", [](auto& e) { e.source_timestamp = ""; }},
  };
  for (const auto& [name, change] : changes) {
    PublicSourceEvidence altered = valid;
    change(altered);
    EXPECT_FALSE(altered.validate_integrity()) << name;
  }
  PublicSourceEvidence other_form = valid;
  other_form.source_timestamp = "2024-03-05T10:00Z";
  EXPECT_TRUE(other_form.validate_integrity());
}

TEST(SourceEvidence, JsonFormWritesNullTimestampAndReadsBothForms) {
  PublicSourceEvidence evidence = valid_evidence();
  evidence.source_timestamp.reset();
  const foundation::Json json = foundation::write_json_value(evidence);
  ASSERT_TRUE(json.contains("sourceTimestamp"));
  EXPECT_TRUE(json["sourceTimestamp"].is_null());
  EXPECT_EQ(json.begin().key(), "title");

  foundation::Json with_extra = json;
  with_extra["unknown"] = 1;
  EXPECT_EQ(foundation::read_json_value<PublicSourceEvidence>(with_extra), evidence);

  foundation::Json array = foundation::Json::array();
  for (const auto& [key, value] : json.items()) {
    if (key != "sourceTimestamp") array.push_back(value);
  }
  EXPECT_EQ(foundation::read_json_value<PublicSourceEvidence>(array), evidence);

  foundation::Json missing = json;
  missing.erase("textDigest");
  EXPECT_FALSE(foundation::read_json_value<PublicSourceEvidence>(missing).has_value());
}

}  // namespace
}  // namespace vask::execution::web::retrieval
