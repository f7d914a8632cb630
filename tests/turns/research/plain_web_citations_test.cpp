#include "turns/research/plain_web_citations.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/public_evidence_fixture.hpp"

namespace vask::turns::runtime {
namespace {

using execution::web::retrieval::PublicSourceEvidence;

constexpr std::string_view kInvalidLink =
    "the research final response contains an invalid Markdown link";

const std::vector<PublicSourceEvidence> kSources = {
    test_support::public_evidence("Cafe One is open.", "https://cafes.example.com/lyon"),
    test_support::public_evidence("Prices (2025).", "https://en.example.org/wiki/Lyon_(city)"),
};

TEST(ValidatePlainWebCitations, AcceptsOnlyReturnedCanonicalUrls) {
  const struct {
    const char* answer;
    std::optional<std::string_view> verdict;
  } cases[] = {
      {"See [the guide](https://cafes.example.com/lyon).", std::nullopt},
      {"Read https://cafes.example.com/lyon.", std::nullopt},
      {"(source: https://cafes.example.com/lyon)", std::nullopt},
      {"See https://en.example.org/wiki/Lyon_(city), it is good.", std::nullopt},
      {"Code `https://elsewhere.example.com` and ![img](https://img.example.com/x.png)",
       std::nullopt},
      {"A [relative](notes/a.md) link and [mail](mailto:a@example.com).", std::nullopt},
      {"No links at all.", std::nullopt},
      {"[x](https://cafes.example.com/Lyon)", kCitationOutsideReturnedSources},
      {"[x](https://cafes.example.com/lyon/)", kCitationOutsideReturnedSources},
      {"[x](https://cafes.example.com/lyon?a=1)", kCitationOutsideReturnedSources},
      {"[x](HTTPS://elsewhere.example.com/)", kCitationOutsideReturnedSources},
      {"Go to https://elsewhere.example.com/page now", kCitationOutsideReturnedSources},
      {"An autolink <https://elsewhere.example.com/>", kCitationOutsideReturnedSources},
      {"An autolink <HTTPS://elsewhere.example.com/>", kCitationOutsideReturnedSources},
      {"A bare HTTPS://elsewhere.example.com/ in capitals", kCitationOutsideReturnedSources},
      {"Unterminated [x](https://cafes.example.com/lyon", kInvalidLink},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validate_plain_web_citations(c.answer, kSources), c.verdict) << c.answer;
  }
}

TEST(ValidatePlainWebCitations, WithoutSourcesAnyLinkFails) {
  EXPECT_EQ(validate_plain_web_citations("Plain prose.", {}), std::nullopt);
  EXPECT_EQ(validate_plain_web_citations("See https://cafes.example.com/lyon", {}),
            kCitationOutsideReturnedSources);
}

}  // namespace
}  // namespace vask::turns::runtime
