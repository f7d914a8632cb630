#include "execution/arguments/resolved_execution_arguments.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::arguments {
namespace {

using foundation::Json;
using enum ResolvedArgumentsErrorKind;

Json parsed(std::string_view text) {
  auto json = foundation::read_json(text);
  EXPECT_TRUE(json) << text;
  return json ? *json : Json();
}

ResolvedExecutionArguments record(std::string capability_id, std::string operation,
                                  Json value = Json::object(), std::uint16_t schema_version = 1) {
  return {schema_version, std::move(capability_id), std::move(operation), std::move(value)};
}

ResolvedExecutionArguments runtime_status(Json value = Json::object()) {
  return record("system.runtime_status", "inspect_runtime_status", std::move(value));
}

std::optional<ResolvedArgumentsError> failure_of(const ResolvedExecutionArguments& arguments) {
  auto valid = arguments.validate();
  if (valid) return std::nullopt;
  return valid.error();
}

TEST(ResolvedExecutionArgumentsTest, CanonicalBytesAndDigestOfTheWorkedExamples) {
  const auto empty = ResolvedExecutionArguments::create("system.runtime_status",
                                                        "inspect_runtime_status", Json::object());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->schema_version, 1);
  EXPECT_EQ(canonical_json_bytes(*empty),
            R"({"capabilityId":"system.runtime_status","operation":"inspect_runtime_status",)"
            R"("schemaVersion":1,"value":{}})");
  EXPECT_EQ(empty->digest(), "4c7bac9522eb3bee7fb1d4a81965274193587103abfa2dffdc5cae6f981caa7b");

  const auto nested = runtime_status(parsed(R"({"b":1,"a":[{"d":2,"c":"x"}]})"));
  EXPECT_EQ(canonical_json_bytes(nested),
            R"({"capabilityId":"system.runtime_status","operation":"inspect_runtime_status",)"
            R"("schemaVersion":1,"value":{"a":[{"c":"x","d":2}],"b":1}})");
  EXPECT_EQ(nested.digest(), "06f7ca80dd1abf467e2e85d9767dd09f88fb63809ee56ecfff91aa2c8517a0c1");
  // The record itself is never reordered.
  EXPECT_EQ(foundation::write_compact_json(nested.value), R"({"b":1,"a":[{"d":2,"c":"x"}]})");
}

TEST(ResolvedExecutionArgumentsTest, CanonicalizeSortsKeysByBytesAtEveryDepth) {
  const Json value = parsed(R"({"é":1,"b":[{"z":0,"y":{"q":1,"p":2}}],"B":3,"ab":4,"a":5})");
  EXPECT_EQ(foundation::write_compact_json(canonicalize(value)),
            R"({"B":3,"a":5,"ab":4,"b":[{"y":{"p":2,"q":1},"z":0}],"é":1})");
  EXPECT_EQ(canonicalize(parsed(R"([3,"s",null,[{"b":1,"a":2}]])")),
            parsed(R"([3,"s",null,[{"a":2,"b":1}]])"));
}

TEST(ResolvedExecutionArgumentsTest, DigestDependsOnMembersNotTheirOrderAndKeepsNumberKinds) {
  const auto forward = record("c", "o", parsed(R"({"x":1,"y":[true,null]})"));
  const auto backward = record("c", "o", parsed(R"({"y":[true,null],"x":1})"));
  EXPECT_EQ(canonical_json_bytes(forward), canonical_json_bytes(backward));
  EXPECT_EQ(forward.digest(), backward.digest());

  EXPECT_EQ(record("c", "o", parsed(R"({"n":1})")).digest(),
            "edb6051b4d9dffb8a5267de0459bc453d77b6c05e35facc61e52d3546b6ce2ff");
  EXPECT_EQ(record("c", "o", parsed(R"({"n":1.0})")).digest(),
            "5f01ead1cc2249a290f39d5eb6a4acf537fdafe49e5b66f4cb0a186c368b98ff");
}

TEST(ResolvedExecutionArgumentsTest, ValidationRulesInOrder) {
  const std::string max(160, 'c');
  struct Case {
    const char* name;
    ResolvedExecutionArguments arguments;
    std::optional<ResolvedArgumentsError> expected;
  };
  const ResolvedArgumentsError bad_id{InvalidField, "capability id"};
  const ResolvedArgumentsError bad_operation{InvalidField, "operation"};
  const ResolvedArgumentsError not_object{ValueMustBeObject, ""};
  const Case cases[] = {
      {"version 0 before fields", record("", "", Json(), 0),
       ResolvedArgumentsError{UnsupportedSchema, ""}},
      {"version 2 before fields", record("", "", Json(), 2),
       ResolvedArgumentsError{UnsupportedSchema, ""}},
      {"160 bytes", record(max, "o"), std::nullopt},
      {"161 bytes", record(max + "c", "o"), bad_id},
      {"54 three-byte characters",
       record(
           [] {
             std::string text;
             for (int i = 0; i < 54; ++i) text += "€";
             return text;
           }(),
           "o"),
       bad_id},
      {"spaces around", record(" cap ", "o"), std::nullopt},
      {"only spaces", record("   ", "o"), bad_id},
      {"empty", record("", "o"), bad_id},
      {"tab inside", record("ca\tp", "o"), bad_id},
      {"tab at the end", record("cap\t", "o"), bad_id},
      {"U+0085 inside", record("ca\u0085p", "o"), bad_id},
      {"U+007F inside", record("ca\x7fp", "o"), bad_id},
      {"U+00A0 inside", record("ca\u00a0p", "o"), std::nullopt},
      {"capability id before operation", record("", ""), bad_id},
      {"bad operation", record("cap", "op\n"), bad_operation},
      {"blank operation", record("cap", "\u3000"), bad_operation},
      {"null value", record("cap", "o", Json()), not_object},
      {"array value", record("cap", "o", Json::array()), not_object},
      {"string value", record("cap", "o", Json("{}")), not_object},
      {"number value", record("cap", "o", Json(1)), not_object},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_of(c.arguments), c.expected) << c.name;
  }
}

TEST(ResolvedExecutionArgumentsTest, CanonicalSizeLimitIsTwentyMebibytes) {
  // {"capabilityId":"c","operation":"o","schemaVersion":1,"value":{"s":"<filler>"}}
  const std::string_view frame =
      R"({"capabilityId":"c","operation":"o","schemaVersion":1,"value":{"s":""}})";
  const std::size_t filler = kMaxResolvedArgumentsCanonicalBytes - frame.size();
  const auto at_limit = record("c", "o", Json{{"s", std::string(filler, 'x')}});
  ASSERT_EQ(canonical_json_bytes(at_limit)->size(), 20'971'520u);
  EXPECT_TRUE(at_limit.validate());
  const auto over = record("c", "o", Json{{"s", std::string(filler + 1, 'x')}});
  EXPECT_EQ(failure_of(over), (ResolvedArgumentsError{TooLarge, ""}));
  EXPECT_EQ(over.digest().error().kind, TooLarge);
}

TEST(ResolvedExecutionArgumentsTest, CreateReturnsTheFirstValidationError) {
  const auto created = ResolvedExecutionArguments::create("cap", "", Json::object());
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().message(), "resolved arguments have an invalid operation");
}

TEST(ResolvedExecutionArgumentsTest, DigestMatchesChecksTheExpectedTextFirst) {
  const auto arguments = runtime_status();
  const std::string right = "4c7bac9522eb3bee7fb1d4a81965274193587103abfa2dffdc5cae6f981caa7b";
  std::string upper = right;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(arguments.digest_matches(right), true);
  EXPECT_EQ(arguments.digest_matches(upper), false);
  EXPECT_EQ(arguments.digest_matches(right.substr(1)), false);
  EXPECT_EQ(arguments.digest_matches(right + "0"), false);
  EXPECT_EQ(arguments.digest_matches(std::string(64, '0')), false);

  const auto invalid = record("cap", "o", Json::array());
  EXPECT_EQ(invalid.digest_matches(upper), false);
  EXPECT_EQ(invalid.digest_matches(right).error(), (ResolvedArgumentsError{ValueMustBeObject, ""}));
}

TEST(ResolvedExecutionArgumentsTest, ErrorMessages) {
  const std::pair<ResolvedArgumentsError, std::string_view> cases[] = {
      {{UnsupportedSchema, ""}, "resolved argument schema is unsupported"},
      {{InvalidField, "capability id"}, "resolved arguments have an invalid capability id"},
      {{ValueMustBeObject, ""}, "resolved argument value must be a JSON object"},
      {{TooLarge, ""}, "resolved arguments exceed the native tools limit"},
      {{Serialize, "out of memory"}, "resolved arguments could not be serialized: out of memory"},
  };
  for (const auto& [error, message] : cases) EXPECT_EQ(error.message(), message);
}

TEST(ResolvedExecutionArgumentsTest, JsonFormIsAClosedRecordOfFourKeys) {
  const auto arguments = runtime_status(parsed(R"({"b":1,"a":2})"));
  const Json written = foundation::write_json_value(arguments);
  EXPECT_EQ(foundation::write_compact_json(written),
            R"({"schemaVersion":1,"capabilityId":"system.runtime_status",)"
            R"("operation":"inspect_runtime_status","value":{"b":1,"a":2}})");
  EXPECT_EQ(foundation::read_json_value<ResolvedExecutionArguments>(written), arguments);

  const auto read = [](std::string_view text) {
    return foundation::read_json_value<ResolvedExecutionArguments>(parsed(text));
  };
  EXPECT_FALSE(read(R"({"schemaVersion":1,"capabilityId":"c","operation":"o","value":{},"x":1})"));
  EXPECT_EQ(read(R"({"schemaVersion":1,"capabilityId":"c","operation":"o"})").error().message,
            "missing field `value`");
  EXPECT_FALSE(read(R"({"schemaVersion":70000,"capabilityId":"c","operation":"o","value":{}})"));
  EXPECT_EQ(read(R"("c")").error().message,
            "invalid type: string \"c\", expected struct ResolvedExecutionArguments");
  EXPECT_FALSE(foundation::read_json(
      R"({"schemaVersion":1,"capabilityId":"c","capabilityId":"c","operation":"o","value":{}})"));

  const auto array_value =
      read(R"({"schemaVersion":1,"capabilityId":"c","operation":"o","value":[]})");
  ASSERT_TRUE(array_value);
  EXPECT_EQ(failure_of(*array_value), (ResolvedArgumentsError{ValueMustBeObject, ""}));
}

}  // namespace
}  // namespace vask::execution::arguments
