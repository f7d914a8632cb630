#include "execution/web/retrieval/source_dates.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "execution/web/retrieval/source_evidence.hpp"

namespace vask::execution::web::retrieval {
namespace {

constexpr std::uint64_t kRetrievedAt = 1709253000000;  // 2024-03-01T00:30:00Z

TEST(SourceDates, IsoDatesAndDateTimes) {
  const std::pair<const char*, const char*> cases[] = {
      {"2024-02-29", "2024-02-29"},
      {"2023-02-29", nullptr},
      {"2024-13-01", nullptr},
      {"0000-01-01", "0000-01-01"},
      {"2024-03-05T10:00:60Z", "2024-03-05"},
      {"2024-03-05T10:00:61Z", nullptr},
      {"2024-03-05T10:00:00.Z", nullptr},
      {"2024-03-05T10:00:00.123Z", "2024-03-05"},
      {"2024-03-05 10:00+05:30", "2024-03-05"},
      {"2024-03-05T10:00:00+0530", nullptr},
      {"2024-03-05T23:30:00-05:00", "2024-03-05"},
      {"2024-03-05T10", nullptr},
      {"2024-03-05t10:00", nullptr},
      {"2024-03-05T10:00z", nullptr},
      {"2024-03-05T24:00", nullptr},
      {" 2024-03-05", nullptr},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(normalize_iso_date(text),
              expected ? std::optional<std::string>(expected) : std::nullopt)
        << text;
  }
}

struct StampCase {
  const char* timestamp;  // nullptr: none
  const char* title;
  const char* snippet;
  const char* expected;  // nullptr: none
};

TEST(SourceDates, TimestampTitleAndSnippetForms) {
  const StampCase cases[] = {
      {"Yesterday", "T", "S", "2024-02-29"},
      {"today", "T", "S", "2024-03-01"},
      {"1 hour ago", "T", "S", "2024-02-29"},
      {"0 days ago", "T", "S", "2024-03-01"},
      {"+2 Weeks AGO", "T", "S", "2024-02-16"},
      {"-1 days ago", "T", "S", nullptr},
      {"2 months ago", "T", "S", nullptr},
      {"9223372036854775807 days ago", "T", "S", nullptr},
      {"Sept 9, 2023", "T", "S", "2023-09-09"},
      {"Mar 5, 2024", "T", "S", "2024-03-05"},
      {"Feb 30, 2024", "T", "S", nullptr},
      {"9 Sept 2023", "T", "S", nullptr},
      {"Sept 9 2023", "T", "S", nullptr},
      {"Last updated March 2024", "T", "S", "2024-03-01"},
      {"  2024-03-05T10:00Z  ", "T", "S", "2024-03-05"},
      {"2024-03-05\x7F", "T", "S", nullptr},  // a control character skips the timestamp
      {nullptr, "Quarterly report (Updated Jan 2024)", "S", "2024-01-01"},
      {nullptr, "(Updated Jan 2024)", "S", nullptr},
      {"March 2024", "Report (published december 2022)", "S", "2022-12-01"},
      {nullptr, "T", "News \xC2\xB7 Published May 2023 \xC2\xB7 Analysis", "2023-05-01"},
      {nullptr, "T", "A | Updated June 2021", "2021-06-01"},
      {nullptr, "T", "Published: May 2023", nullptr},
  };
  for (const StampCase& c : cases) {
    SearchResultSnippet snippet{c.title, "https://example.com/", c.snippet, std::nullopt};
    if (c.timestamp) snippet.source_timestamp = c.timestamp;
    EXPECT_EQ(normalized_source_timestamp(snippet, kRetrievedAt),
              c.expected ? std::optional<std::string>(c.expected) : std::nullopt)
        << (c.timestamp ? c.timestamp : c.title) << " / " << c.snippet;
  }
}

TEST(SourceDates, RelativeFormsNeedARetrievalTimeBeforeTheYear10000) {
  const SearchResultSnippet snippet{"T", "https://example.com/", "S", "today"};
  EXPECT_EQ(normalized_source_timestamp(snippet, 253402300799999), "9999-12-31");
  EXPECT_EQ(normalized_source_timestamp(snippet, 253402300800000), std::nullopt);
}

TEST(SourceDates, MonthNamesAndYears) {
  EXPECT_EQ(english_month("SEPT"), 9U);
  EXPECT_EQ(english_month("May"), 5U);
  EXPECT_EQ(english_month("Sept."), std::nullopt);
  EXPECT_EQ(english_month("juni"), std::nullopt);
  EXPECT_EQ(parse_ascii_year("0999"), 999);
  EXPECT_EQ(parse_ascii_year("999"), std::nullopt);
  EXPECT_EQ(parse_ascii_year("+999"), std::nullopt);
}

}  // namespace
}  // namespace vask::execution::web::retrieval
