#include "foundation/record.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vask::foundation {
namespace {

enum class Shade { pale, deep, dark_blue };

constexpr auto enum_texts(Shade) {
  using enum Shade;
  return std::to_array<EnumText<Shade>>(
      {{pale, "pale"}, {deep, "deep"}, {dark_blue, "dark_blue"}, {dark_blue, "navy"}});
}

// Closed; covers every rule. Array form: 5 to 7 elements.
struct Probe {
  std::string id;
  std::uint16_t level = 0;
  std::vector<std::string> tags;
  Json payload;
  std::optional<std::string> note;
  Shade shade = Shade::deep;
  std::optional<std::int64_t> at_ms;

  friend bool operator==(const Probe&, const Probe&) = default;

  static constexpr auto json_record() {
    using namespace record_fields;
    using T = Probe;
    return closed_record("Probe",
                         required(&T::id, "id"),
                         required(&T::level, "level"),
                         defaulted(&T::tags, "tags"),
                         required(&T::payload, "payload"),
                         optional(&T::note, "note"),
                         defaulted(&T::shade, "shade"),
                         optional(&T::at_ms, "atMs").position_may_be_missing());
  }
};

// Open; nests records and has the two omitting write modes.
struct Batch {
  std::vector<Probe> probes;
  std::optional<std::string> label;
  std::vector<std::uint32_t> counts;

  friend bool operator==(const Batch&, const Batch&) = default;

  static constexpr auto json_record() {
    using namespace record_fields;
    using T = Batch;
    return open_record("Batch",
                       required(&T::probes, "probes"),
                       optional(&T::label, "label").omit_when_absent(),
                       defaulted(&T::counts, "counts").omit_when_empty());
  }
};

struct Numbers {
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  std::uint64_t u64 = 0;
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  double f64 = 0;

  static constexpr auto json_record() {
    using namespace record_fields;
    using T = Numbers;
    return open_record("Numbers",
                       defaulted(&T::u16, "u16"),
                       defaulted(&T::u32, "u32"),
                       defaulted(&T::u64, "u64"),
                       defaulted(&T::i32, "i32"),
                       defaulted(&T::i64, "i64"),
                       defaulted(&T::f64, "f64"));
  }
};

struct Single {
  bool on = false;

  static constexpr auto json_record() {
    using namespace record_fields;
    return closed_record("Single", required(&Single::on, "on"));
  }
};

// Members that Sighting and Report share, declared once.
struct Origin {
  std::string source;
  std::optional<std::string> region;
  std::uint32_t hops = 0;

  friend bool operator==(const Origin&, const Origin&) = default;

  static constexpr auto json_fields() {
    using namespace record_fields;
    using T = Origin;
    return field_group(required(&T::source, "source"),
                       optional(&T::region, "region"),
                       defaulted(&T::hops, "hops"));
  }
};

// Closed, with the group between its own members.
struct Sighting : Origin {
  std::string id;
  bool confirmed = false;

  friend bool operator==(const Sighting&, const Sighting&) = default;

  static constexpr auto json_record() {
    using namespace record_fields;
    using T = Sighting;
    return closed_record("Sighting",
                         required(&T::id, "id"),
                         Origin::json_fields(),
                         required(&T::confirmed, "confirmed"));
  }
};

// Open, with the group first.
struct Report : Origin {
  std::string text;

  static constexpr auto json_record() {
    using namespace record_fields;
    return open_record("Report", Origin::json_fields(), required(&Report::text, "text"));
  }
};

// A member with a second spelling.
struct Timer {
  std::int64_t at_ms = 0;
  std::string label;

  static constexpr auto json_record() {
    using namespace record_fields;
    using T = Timer;
    return closed_record("Timer", required(&T::at_ms, "at_ms").also_read_as("atMs"),
                         required(&T::label, "label"));
  }
};

std::string error_of(const Result<Probe>& result) {
  return result ? std::string("read without error") : result.error().message;
}

TEST(RecordTest, ReadsMembersInAnyOrderAndWritesThemInDeclaredOrder) {
  const Json input = Json::parse(R"({"shade":"navy","atMs":-5,"payload":{"k":[1]},"level":7,
                                      "note":"n","tags":["a"],"id":"x"})");

  const Result<Probe> probe = read_json_value<Probe>(input);

  ASSERT_TRUE(probe) << probe.error().message;
  EXPECT_EQ(*probe, (Probe{"x", 7, {"a"}, Json::parse(R"({"k":[1]})"), "n", Shade::dark_blue, -5}));
  EXPECT_EQ(write_json_value(*probe).dump(),
            R"({"id":"x","level":7,"tags":["a"],"payload":{"k":[1]},"note":"n",)"
            R"("shade":"dark_blue","atMs":-5})");
}

TEST(RecordTest, AbsentAndNullMembersFollowTheirRule) {
  struct Case {
    const char* input;
    Probe expected;
  };
  const Case cases[] = {
      // optional: absent and null are both "not given"; defaulted: absent keeps the default.
      {R"({"id":"x","level":1,"payload":2})", {"x", 1, {}, 2, std::nullopt, Shade::deep, {}}},
      {R"({"id":"x","level":1,"payload":2,"note":null,"atMs":null})",
       {"x", 1, {}, 2, std::nullopt, Shade::deep, {}}},
      // required with null accepted: null is the value.
      {R"({"id":"x","level":1,"payload":null})", {"x", 1, {}, nullptr, {}, Shade::deep, {}}},
  };
  for (const Case& c : cases) {
    const Result<Probe> probe = read_json_value<Probe>(Json::parse(c.input));
    ASSERT_TRUE(probe) << c.input << ": " << probe.error().message;
    EXPECT_EQ(*probe, c.expected) << c.input;
  }
}

TEST(RecordTest, RefusesObjectsWithTheReadersMessage) {
  struct Case {
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {R"({"level":1,"payload":2})", "missing field `id`"},
      {R"({"payload":2})", "missing field `id`"},  // the first in declared order
      {R"({"id":"x","level":1})", "missing field `payload`"},
      {R"({"id":5})", "invalid type: integer `5`, expected a string"},  // before missing fields
      {R"({"id":"x","level":1,"payload":2,"extra":0})",
       "unknown field `extra`, expected one of `id`, `level`, `tags`, `payload`, `note`, `shade`, "
       "`atMs`"},
      {R"({"id":null,"level":1,"payload":2})", "invalid type: null, expected a string"},
      {R"({"id":"x","level":1,"payload":2,"tags":null})",
       "invalid type: null, expected a sequence"},
      {R"({"id":"x","level":1,"payload":2,"tags":[true]})",
       "invalid type: boolean `true`, expected a string"},
      {R"({"id":"x","level":70000,"payload":2})", "invalid value: integer `70000`, expected u16"},
      {R"({"id":"x","level":-1,"payload":2})", "invalid value: integer `-1`, expected u16"},
      {R"({"id":"x","level":1.0,"payload":2})",
       "invalid type: floating point `1.0`, expected u16"},
      {R"({"id":"x","level":1e2,"payload":2})",
       "invalid type: floating point `100.0`, expected u16"},
      {R"({"id":"x","level":"7","payload":2})", "invalid type: string \"7\", expected u16"},
      {R"({"id":"x","level":1,"payload":2,"shade":"Deep"})",
       "unknown variant `Deep`, expected one of `pale`, `deep`, `dark_blue`, `navy`"},
      {R"({"id":"x","level":1,"payload":2,"shade":{"deep":1}})",
       "invalid type: integer `1`, expected unit"},
      {R"({"id":"x","level":1,"payload":2,"shade":{"deep":null,"pale":null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"id":"x","level":1,"payload":2,"shade":[]})",
       "invalid type: sequence, expected string or map"},
      {R"("a \"quoted\"\n text")",
       R"(invalid type: string "a \"quoted\"\n text", expected struct Probe)"},
  };
  for (const Case& c : cases) {
    const Result<Probe> probe = read_json_value<Probe>(Json::parse(c.input));
    ASSERT_FALSE(probe) << c.input;
    EXPECT_EQ(probe.error().code, kJsonRecordInvalid);
    EXPECT_EQ(probe.error().message, c.message) << c.input;
  }
}

TEST(RecordTest, ReadsAnEnumerationGivenAsAOneKeyObject) {
  const Result<Probe> probe = read_json_value<Probe>(
      Json::parse(R"({"id":"x","level":1,"payload":2,"shade":{"pale":null}})"));

  ASSERT_TRUE(probe) << probe.error().message;
  EXPECT_EQ(probe->shade, Shade::pale);
}

TEST(RecordTest, ReadsThePositionalArrayForm) {
  struct Case {
    const char* input;
    std::optional<Probe> expected;
    const char* message;
  };
  const Case cases[] = {
      {R"(["x",1,["t"],null,null])", Probe{"x", 1, {"t"}, nullptr, {}, Shade::deep, {}}, ""},
      {R"(["x",1,[],null,"n","pale",9])", Probe{"x", 1, {}, nullptr, "n", Shade::pale, 9}, ""},
      {R"(["x",1,[],null])", std::nullopt,
       "invalid length 4, expected struct Probe with 7 elements"},
      // `tags` may be missing, but `payload` after it may not.
      {R"(["x",1])", std::nullopt, "invalid length 2, expected struct Probe with 7 elements"},
      {R"(["x",1,[],null,"n","pale",9,0])", std::nullopt,
       "invalid length 8, expected fewer elements in array"},
      {R"(["x",1,[],null,"n","pale","late",0])", std::nullopt,
       "invalid type: string \"late\", expected i64"},
  };
  for (const Case& c : cases) {
    const Result<Probe> probe = read_json_value<Probe>(Json::parse(c.input));
    if (c.expected) {
      ASSERT_TRUE(probe) << c.input << ": " << probe.error().message;
      EXPECT_EQ(*probe, *c.expected) << c.input;
    } else {
      EXPECT_EQ(error_of(probe), c.message) << c.input;
    }
  }
}

TEST(RecordTest, OpenRecordIgnoresUnknownKeysAndPassesNestedErrorsUp) {
  const Result<Batch> batch = read_json_value<Batch>(
      Json::parse(R"({"extra":{"deep":[1]},"probes":[["x",1,[],null,null]]})"));
  ASSERT_TRUE(batch) << batch.error().message;
  EXPECT_EQ(batch->probes.size(), 1u);

  const Result<Batch> nested =
      read_json_value<Batch>(Json::parse(R"({"probes":[{"id":"x","level":70000,"payload":2}]})"));
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error().message, "invalid value: integer `70000`, expected u16");
}

TEST(RecordTest, WritesNullForAbsentMembersUnlessTheyAreOmitted) {
  const Probe bare{"x", 1, {}, nullptr, std::nullopt, Shade::pale, std::nullopt};
  EXPECT_EQ(write_json_value(bare).dump(),
            R"({"id":"x","level":1,"tags":[],"payload":null,"note":null,"shade":"pale",)"
            R"("atMs":null})");

  EXPECT_EQ(write_json_value(Batch{}).dump(), R"({"probes":[]})");
  EXPECT_EQ(write_json_value(Batch{{}, "l", {3}}).dump(),
            R"({"probes":[],"label":"l","counts":[3]})");
}

TEST(RecordTest, RoundTripsThroughItsJsonValue) {
  const Batch batch{{Probe{"a", 65535, {"t", "u"}, Json::parse(R"([{"x":null}])"), "n",
                           Shade::dark_blue, INT64_MIN},
                     Probe{"b", 0, {}, nullptr, std::nullopt, Shade::pale, std::nullopt}},
                    std::nullopt,
                    {0, UINT32_MAX}};

  const Result<Batch> read = read_json_value<Batch>(write_json_value(batch));

  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, batch);
}

TEST(RecordTest, ChecksEachIntegerWidthAtItsBounds) {
  struct Case {
    const char* input;
    const char* message;  // empty when the input reads
  };
  const Case cases[] = {
      {R"({"u16":65535,"u32":4294967295,"u64":18446744073709551615})", ""},
      {R"({"i32":-2147483648,"i64":-9223372036854775808})", ""},
      {R"({"i64":9223372036854775807,"f64":5})", ""},
      {R"({"u32":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"u64":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"i32":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"i64":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"u64":1.0})", "invalid type: floating point `1.0`, expected u64"},
      {R"({"i64":-2.5})", "invalid type: floating point `-2.5`, expected i64"},
      {R"({"f64":"1"})", "invalid type: string \"1\", expected f64"},
  };
  for (const Case& c : cases) {
    const Result<Numbers> numbers = read_json_value<Numbers>(Json::parse(c.input));
    EXPECT_EQ(numbers ? "" : numbers.error().message, c.message) << c.input;
  }

  const Result<Numbers> extremes = read_json_value<Numbers>(
      Json::parse(R"({"u64":18446744073709551615,"i64":-9223372036854775808,"f64":5})"));
  ASSERT_TRUE(extremes);
  EXPECT_EQ(extremes->u64, UINT64_MAX);
  EXPECT_EQ(extremes->i64, INT64_MIN);
  EXPECT_EQ(extremes->f64, 5.0);
}

TEST(RecordTest, ListsASingleAcceptedKeyWithoutOneOf) {
  const Result<Single> single = read_json_value<Single>(Json::parse(R"({"on":true,"off":false})"));

  ASSERT_FALSE(single);
  EXPECT_EQ(single.error().message, "unknown field `off`, expected `on`");
}

TEST(RecordTest, ReadsAndWritesPlainValues) {
  const Result<std::vector<Shade>> shades =
      read_json_value<std::vector<Shade>>(Json::parse(R"(["navy",{"pale":null}])"));
  ASSERT_TRUE(shades) << shades.error().message;
  EXPECT_EQ(*shades, (std::vector<Shade>{Shade::dark_blue, Shade::pale}));
  EXPECT_EQ(write_json_value(*shades).dump(), R"(["dark_blue","pale"])");

  const Result<std::vector<std::string>> texts =
      read_json_value<std::vector<std::string>>(Json::object());
  ASSERT_FALSE(texts);
  EXPECT_EQ(texts.error().message, "invalid type: map, expected a sequence");
}

TEST(RecordTest, FieldGroupReadsAndWritesInItsPlaceWithTheHostsKeyPolicy) {
  const Result<Sighting> sighting = read_json_value<Sighting>(
      Json::parse(R"({"confirmed":true,"hops":2,"source":"radar","id":"s1"})"));
  ASSERT_TRUE(sighting) << sighting.error().message;
  Sighting expected;
  expected.id = "s1";
  expected.source = "radar";
  expected.hops = 2;
  expected.confirmed = true;
  EXPECT_EQ(*sighting, expected);
  EXPECT_EQ(write_json_value(*sighting).dump(),
            R"({"id":"s1","source":"radar","region":null,"hops":2,"confirmed":true})");

  const Result<Sighting> positional =
      read_json_value<Sighting>(Json::parse(R"(["s1","radar",null,2,true])"));
  ASSERT_TRUE(positional) << positional.error().message;
  EXPECT_EQ(*positional, expected);

  struct Case {
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {R"({"id":"s1","confirmed":true})", "missing field `source`"},
      {R"({"id":"s1","source":"radar","region":5,"confirmed":true})",
       "invalid type: integer `5`, expected a string"},
      {R"({"id":"s1","source":"radar","confirmed":true,"extra":0})",
       "unknown field `extra`, expected one of `id`, `source`, `region`, `hops`, `confirmed`"},
      {R"(["s1","radar",null,2])", "invalid length 4, expected struct Sighting with 5 elements"},
  };
  for (const Case& c : cases) {
    const Result<Sighting> refused = read_json_value<Sighting>(Json::parse(c.input));
    ASSERT_FALSE(refused) << c.input;
    EXPECT_EQ(refused.error().message, c.message) << c.input;
  }

  const Result<Report> report =
      read_json_value<Report>(Json::parse(R"({"text":"t","extra":0,"source":"eye"})"));
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_EQ(write_json_value(*report).dump(),
            R"({"source":"eye","region":null,"hops":0,"text":"t"})");
}

TEST(RecordTest, MapsAreObjectsWrittenInByteOrderOfTheirKeys) {
  using Counts = std::map<std::string, std::uint64_t>;
  const Result<Counts> counts =
      read_json_value<Counts>(Json::parse(R"({"b":2,"\u00e9":4,"a":1,"B":3})"));
  ASSERT_TRUE(counts) << counts.error().message;
  EXPECT_EQ(*counts, (Counts{{"a", 1}, {"b", 2}, {"B", 3}, {"\u00e9", 4}}));
  EXPECT_EQ(write_json_value(*counts).dump(), "{\"B\":3,\"a\":1,\"b\":2,\"\u00e9\":4}");

  EXPECT_EQ(read_json_value<Counts>(Json::array()).error().message,
            "invalid type: sequence, expected a map");
  EXPECT_EQ(read_json_value<Counts>(Json::parse(R"({"a":-1})")).error().message,
            "invalid value: integer `-1`, expected u64");
}

TEST(RecordTest, ReadsAMemberUnderEitherSpellingButNotBoth) {
  for (const char* text : {R"({"at_ms":5,"label":"x"})", R"({"label":"x","atMs":5})"}) {
    const Result<Timer> timer = read_json_value<Timer>(Json::parse(text));
    ASSERT_TRUE(timer) << text << ": " << timer.error().message;
    EXPECT_EQ(timer->at_ms, 5);
    EXPECT_EQ(write_json_value(*timer).dump(), R"({"at_ms":5,"label":"x"})");
  }
  const Result<Timer> both = read_json_value<Timer>(Json::parse(R"({"atMs":5,"at_ms":6,"label":"x"})"));
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error().message, "duplicate field `at_ms`");
  EXPECT_EQ(read_json_value<Timer>(Json::parse(R"({"AtMs":5,"label":"x"})")).error().message,
            "unknown field `AtMs`, expected `at_ms` or `label`");
  EXPECT_EQ(read_json_value<Timer>(Json::parse(R"({"label":"x"})")).error().message,
            "missing field `at_ms`");
}

}  // namespace
}  // namespace vask::foundation
