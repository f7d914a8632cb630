// The texts the readers of research plans, research outputs, provider receipts and source
// records give for each kind of bad input.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "execution/web/planner/research_execution_output.hpp"
#include "execution/web/planner/research_plan.hpp"
#include "execution/web/provider/provider_records.hpp"
#include "execution/web/retrieval/source_evidence.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/record.hpp"
#include "web_runtime_fixture.hpp"

namespace vask::execution::web::runtime {
namespace {

using foundation::Json;

template <class T>
std::string read_error(const Json& value) {
  auto read = foundation::read_json_value<T>(value);
  return read ? std::string("read") : read.error().message;
}

Json with_member(Json object, const std::string& key, Json value) {
  object[key] = std::move(value);
  return object;
}

Json plan_with(const std::function<void(Json&)>& edit) {
  Json plan = *foundation::read_json(fixtures::research_plan_json(1));
  edit(plan);
  return plan;
}

TEST(WebRecordReading, ErrorTexts) {
  const Json limits = plan_with([](Json&) {})["limits"];
  const struct {
    std::string name;
    std::string got;
    std::string text;
  } cases[] = {
      {"null for a defaulted list",
       read_error<planner::ResearchPlan>(plan_with([](Json& p) { p["candidates"] = nullptr; })),
       "invalid type: null, expected a sequence"},
      {"256 as u8", read_error<planner::ResearchPlan>(plan_with([](Json& p) {
         p["requestedCandidateCount"] = 256;
       })),
       "invalid value: integer `256`, expected u8"},
      {"2^32 as u32",
       read_error<planner::ResearchLimits>(with_member(limits, "maxPageBytes", 4294967296ULL)),
       "invalid value: integer `4294967296`, expected u32"},
      {"missing queries",
       read_error<planner::ResearchPlan>(plan_with([](Json& p) { p.erase("queries"); })),
       "missing field `queries`"},
      {"a plan of 8 elements",
       read_error<planner::ResearchPlan>(Json::array(
           {1, "p", Json::array(), nullptr, nullptr, nullptr, Json::array(), Json::array()})),
       "invalid length 8, expected struct ResearchPlan with 9 elements"},
      {"limits of 3 elements",
       read_error<provider::ProviderAttemptLimits>(Json::array({10, 500, 3})),
       "invalid length 3, expected struct ProviderAttemptLimits with 4 elements"},
      {"limits of 5 elements",
       read_error<provider::ProviderAttemptLimits>(Json::array({10, 500, 3, 1, 0})),
       "invalid length 5, expected fewer elements in array"},
      {"1.5 as u64",
       read_error<provider::ProviderAttemptLimits>(Json{
           {"maxResults", 1.5}, {"maxResponseBytes", 1}, {"maxRedirects", 1}, {"maxRetries", 0}}),
       "invalid type: floating point `1.5`, expected u64"},
      {"a sequence for an enumeration",
       read_error<provider::ProviderQueryTerminalRecord>(Json{{"queryId", "q"},
                                                              {"canonicalQueryDigest", "d"},
                                                              {"terminalStatus", Json::array()},
                                                              {"attemptCount", 1},
                                                              {"resultCount", 0},
                                                              {"rejectedResultCount", 0}}),
       "invalid type: sequence, expected string or map"},
      {"a one-key enum object with a value",
       read_error<provider::ProviderQueryTerminalRecord>(
           Json{{"queryId", "q"},
                {"canonicalQueryDigest", "d"},
                {"terminalStatus", Json{{"cancelled", 1}}},
                {"attemptCount", 1},
                {"resultCount", 0},
                {"rejectedResultCount", 0}}),
       "invalid type: integer `1`, expected unit"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.text) << c.name;
}

TEST(WebRecordReading, SpellingsAndDefaults) {
  const Json camel = plan_with([](Json&) {});
  Json snake = camel;
  snake.erase("planId");
  snake["plan_id"] = camel["planId"];
  snake.erase("candidates");
  EXPECT_EQ(foundation::read_json_value<planner::ResearchPlan>(snake),
            foundation::read_json_value<planner::ResearchPlan>(camel));

  Json source = {{"title", "t"},
                 {"canonicalUrl", "https://a.example/"},
                 {"canonicalOrigin", "https://a.example"},
                 {"destinationBinding", "b"},
                 {"text", "x"},
                 {"textDigest", "d"},
                 {"retrievedBytes", 1},
                 {"extra", true}};
  auto read = foundation::read_json_value<retrieval::PublicSourceEvidence>(source);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->retrieved_at_unix_ms, 0u);
  source["retrievedAtUnixMs"] = nullptr;
  EXPECT_EQ(read_error<retrieval::PublicSourceEvidence>(source),
            "invalid type: null, expected u64");
}

}  // namespace
}  // namespace vask::execution::web::runtime
