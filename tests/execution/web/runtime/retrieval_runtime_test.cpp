#include "execution/web/runtime/retrieval_runtime.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "execution/web/runtime/retrieval_capability.hpp"
#include "foundation/digest.hpp"
#include "web_runtime_fixture.hpp"

namespace vask::execution::web::runtime {
namespace {

using fixtures::answered;
using fixtures::card;
using foundation::Json;

struct RetrievalCall {
  arguments::ResolvedExecutionArguments arguments;
  effects::EffectDescriptorV0 effect;
};

RetrievalCall prepare(std::string_view query,
                      std::optional<std::uint64_t> max_results = std::nullopt) {
  auto arguments = public_retrieval_arguments(query, max_results);
  EXPECT_TRUE(arguments.has_value());
  auto effect = public_retrieval_effect(*arguments, "turn-1", "action-1", "key-1");
  EXPECT_TRUE(effect.has_value()) << effect.error().message();
  return {*arguments, *effect};
}

TEST(PublicRetrievalArguments, CountBoundsAndQueryChecks) {
  auto defaulted = public_retrieval_arguments("museum hours", std::nullopt);
  ASSERT_TRUE(defaulted.has_value());
  EXPECT_EQ(defaulted->value,
            (Json{{"schemaVersion", 2}, {"query", "museum hours"}, {"maxResults", 5}}));
  for (const std::uint64_t count : {0u, 9u}) {
    EXPECT_EQ(public_retrieval_arguments("q", count).error().message(),
              "resolved arguments have an invalid public retrieval maximum results");
  }
  for (const std::string query :
       {std::string(), std::string(" padded"), std::string("a\tb"), std::string(501, 'x')}) {
    auto arguments = public_retrieval_arguments(query, std::nullopt);
    ASSERT_TRUE(arguments.has_value());
    EXPECT_EQ(public_retrieval_effect(*arguments, "t", "a", "k").error().message(),
              "resolved arguments have an invalid provider policy");
  }
  EXPECT_TRUE(
      public_retrieval_effect(*public_retrieval_arguments(std::string(500, 'x'), 3), "t", "a", "k")
          .has_value());
}

TEST(PublicRetrievalExecutor, FiveResultsGiveFourSourcesThatVerify) {
  fixtures::CountingProviders providers{{answered({
      card("Museum hours", "https://museum.example/hours", "Open Monday to Friday.", 1),
      card("Forum thread", "https://www.reddit.com/r/museums/1", "Is it open?", 2),
      card("City\u200b guide", "https://guide.example/museum", "The museum opens daily.", 3),
      card("Tickets", "https://tickets.example/museum", "Tickets from 9 euros.", 4),
      card("Map", "https://maps.example/museum", "Find the museum.", 5),
  })}};
  const PublicRetrievalExecutor executor(providers.table());
  const RetrievalCall prepared = prepare("museum hours");

  auto result = executor.execute(prepared.effect, prepared.arguments);
  ASSERT_TRUE(result.has_value()) << result.error().code << ": " << result.error().message;
  EXPECT_EQ((*result)["engine"], "duckduckgo_lite");
  EXPECT_EQ((*result)["results"].size(), 5u);
  EXPECT_EQ((*result)["sourceCount"], 4);
  EXPECT_EQ((*result)["sources"][1]["title"], "City guide");

  const PublicRetrievalVerifier verifier;
  auto evidence = verifier.verify(prepared.effect, prepared.arguments, *result);
  ASSERT_TRUE(evidence.has_value());
  EXPECT_TRUE(evidence->verified);
  EXPECT_EQ(evidence->observed["resultDigests"][0],
            foundation::sha256_hex(
                R"(["Museum hours","https://museum.example/hours","Open Monday to Friday."])"));

  struct Edit {
    const char* name;
    std::function<void(Json&)> apply;
  };
  for (const Edit& edit : std::initializer_list<Edit>{
           {"source text", [](Json& r) { r["sources"][0]["text"] = "Open Monday to Friday. "; }},
           {"source count", [](Json& r) { r["sourceCount"] = 3; }},
           {"http url", [](Json& r) { r["results"][4]["url"] = "http://maps.example/museum"; }},
           {"engine", [](Json& r) { r["engine"] = "brave_search"; }},
           {"empty snippet", [](Json& r) { r["results"][4]["snippet"] = ""; }},
           {"long title", [](Json& r) { r["results"][4]["title"] = std::string(181, 't'); }}}) {
    Json edited = *result;
    edit.apply(edited);
    EXPECT_FALSE(verifier.verify(prepared.effect, prepared.arguments, edited)->verified)
        << edit.name;
  }
}

TEST(PublicRetrievalExecutor, ConfirmedNoResultsVerifiesWithNullEngine) {
  fixtures::CountingProviders providers{{answered({})}};
  const RetrievalCall prepared = prepare("no such museum");
  auto result =
      PublicRetrievalExecutor(providers.table()).execute(prepared.effect, prepared.arguments);
  ASSERT_TRUE(result.has_value()) << result.error().code << ": " << result.error().message;
  EXPECT_TRUE((*result)["engine"].is_null());
  EXPECT_EQ((*result)["sourceCount"], 0);
  auto evidence = PublicRetrievalVerifier().verify(prepared.effect, prepared.arguments, *result);
  EXPECT_TRUE(evidence->verified);
  EXPECT_EQ(evidence->observed["resultCount"], 0);
}

TEST(PublicRetrievalExecutor, RefusesAnEffectOfAnotherQueryOrOperationBeforeAnyRequest) {
  fixtures::CountingProviders providers{{answered({})}};
  const PublicRetrievalExecutor executor(providers.table());
  const RetrievalCall prepared = prepare("museum hours");
  const RetrievalCall other = prepare("museum hours", 4);
  EXPECT_EQ(executor.execute(other.effect, prepared.arguments).error().code,
            "public_retrieval_provider_policy_mismatch");
  effects::EffectDescriptorV0 research = prepared.effect;
  research.operation = "research_public_web";
  EXPECT_EQ(executor.execute(research, prepared.arguments).error().code,
            "public_retrieval_effect_mismatch");
  EXPECT_EQ(*providers.calls, 0);
}

TEST(PublicRetrievalVerifier, ExpectationsNeedAQuery) {
  const RetrievalCall prepared = prepare("museum hours");
  auto set = PublicRetrievalVerifier().expectations({}, prepared.effect, prepared.arguments);
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->expected["maximumResults"], 5);
  auto bare = arguments::ResolvedExecutionArguments::create("web.public.retrieve",
                                                            kRetrievalOperation, Json::object());
  EXPECT_EQ(PublicRetrievalVerifier().expectations({}, prepared.effect, *bare).error(),
            "public retrieval query is missing");
}

}  // namespace
}  // namespace vask::execution::web::runtime
