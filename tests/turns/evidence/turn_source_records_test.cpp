#include "turns/evidence/turn_source_records.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/digest.hpp"

namespace vask::turns::evidence {
namespace {

PublicSourceEvidence consistent_source() {
  PublicSourceEvidence source;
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
    std::function<void(PublicSourceEvidence&)> change;
    bool consistent;
  };
  const Case cases[] = {
      {"consistent", [](PublicSourceEvidence&) {}, true},
      {"no timestamp", [](PublicSourceEvidence& s) { s.source_timestamp.reset(); }, true},
      {"zero-width space in title", [](PublicSourceEvidence& s) { s.title = "Cafe\xE2\x80\x8BNord"; },
       false},
      {"C1 control in text", [](PublicSourceEvidence& s) { s.text = "Open\xC2\x85late"; }, false},
      {"blank title", [](PublicSourceEvidence& s) { s.title = " \t"; }, false},
      {"text digest of other text", [](PublicSourceEvidence& s) { s.text = "Closed"; }, false},
      {"byte count", [](PublicSourceEvidence& s) { s.retrieved_bytes += 1; }, false},
      {"binding of other URL",
       [](PublicSourceEvidence& s) { s.destination_binding = foundation::sha256_hex("x"); }, false},
      {"URL outside its origin",
       [](PublicSourceEvidence& s) { s.canonical_origin = "https://example.org:8443"; }, false},
      {"fragment",
       [](PublicSourceEvidence& s) {
         s.canonical_url += "#top";
         s.destination_binding = foundation::sha256_hex(s.canonical_url);
       },
       false},
      {"no retrieval time", [](PublicSourceEvidence& s) { s.retrieved_at_unix_ms = 0; }, false},
      {"timestamp not a date", [](PublicSourceEvidence& s) { s.source_timestamp = "3 days ago"; },
       false},
  };
  for (const Case& c : cases) {
    PublicSourceEvidence source = consistent_source();
    c.change(source);
    EXPECT_EQ(source.validate_integrity(), c.consistent) << c.name;
  }
}

}  // namespace
}  // namespace vask::turns::evidence
