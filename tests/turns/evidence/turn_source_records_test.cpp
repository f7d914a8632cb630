#include "turns/evidence/turn_source_records.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/digest.hpp"

namespace vask::turns::evidence {
namespace {

PublicSourceView consistent_source() {
  PublicSourceView source;
  source.title = "Cafe Nord";
  source.canonical_url = "https://example.com:8443/cafe";
  source.canonical_origin = "https://example.com:8443";
  source.destination_binding = foundation::sha256_hex(source.canonical_url);
  source.text = "Open late";
  source.text_digest = foundation::sha256_hex(source.text);
  source.source_timestamp = "2024-03-05";
  source.retrieved_bytes = source.text.size();
  source.retrieved_at_unix_ms = 1700000000000;
  return source;
}

TEST(TurnSourceRecords, PublicSourceIntegrity) {
  struct Case {
    std::string name;
    std::function<void(PublicSourceView&)> change;
    bool consistent;
  };
  const Case cases[] = {
      {"consistent", [](PublicSourceView&) {}, true},
      {"no timestamp", [](PublicSourceView& s) { s.source_timestamp.reset(); }, true},
      {"zero-width space in title", [](PublicSourceView& s) { s.title = "Cafe\xE2\x80\x8BNord"; },
       false},
      {"C1 control in text", [](PublicSourceView& s) { s.text = "Open\xC2\x85late"; }, false},
      {"blank title", [](PublicSourceView& s) { s.title = " \t"; }, false},
      {"text digest of other text", [](PublicSourceView& s) { s.text = "Closed"; }, false},
      {"byte count", [](PublicSourceView& s) { s.retrieved_bytes += 1; }, false},
      {"binding of other URL",
       [](PublicSourceView& s) { s.destination_binding = foundation::sha256_hex("x"); }, false},
      {"URL outside its origin",
       [](PublicSourceView& s) { s.canonical_origin = "https://example.org:8443"; }, false},
      {"fragment",
       [](PublicSourceView& s) {
         s.canonical_url += "#top";
         s.destination_binding = foundation::sha256_hex(s.canonical_url);
       },
       false},
      {"no retrieval time", [](PublicSourceView& s) { s.retrieved_at_unix_ms = 0; }, false},
      {"timestamp not a date", [](PublicSourceView& s) { s.source_timestamp = "3 days ago"; },
       false},
  };
  for (const Case& c : cases) {
    PublicSourceView source = consistent_source();
    c.change(source);
    EXPECT_EQ(has_source_integrity(source), c.consistent) << c.name;
  }
}

}  // namespace
}  // namespace vask::turns::evidence
