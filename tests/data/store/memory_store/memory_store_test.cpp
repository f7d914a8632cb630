#include "data/store/memory_store/memory_store.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/store/memory_store/memory_fixture.hpp"
#include "data/store/memory_store/memory_writes.hpp"
#include "foundation/digest.hpp"

namespace vask::data::store {
namespace {

using memory_test::MemoryStoreTest;

struct ValidatorCase {
  std::string name;
  std::function<MemoryText()> call;
  std::string expected_code;  // empty when accepted
  std::string expected_value;  // the accepted value, or a piece of the diagnostic
};

std::string with_spaces(std::string text) { return "  " + text + "\t\n"; }

TEST(MemoryValidatorsTest, AcceptAndRefuseAtTheirBounds) {
  const std::string nul_text("a\0b", 3);
  const std::vector<ValidatorCase> cases = {
      {"query at 512 bytes", [] { return validate_memory_query(std::string(512, 'q')); }, "",
       std::string(512, 'q')},
      {"query of 513 bytes", [] { return validate_memory_query(std::string(513, 'q')); },
       "memory_query_invalid", "literal-filter bound"},
      {"query with NUL", [&] { return validate_memory_query(nul_text); }, "memory_query_invalid",
       ""},
      {"query keeps its spaces", [] { return validate_memory_query(" x "); }, "", " x "},
      {"content of 16000 bytes after trimming",
       [] { return validate_memory_content(with_spaces(std::string(16000, 'c'))); }, "",
       std::string(16000, 'c')},
      {"content of 16001 bytes", [] { return validate_memory_content(std::string(16001, 'c')); },
       "memory_content_invalid", ""},
      {"content of 5334 three-byte characters",
       [] {
         std::string text;
         for (int i = 0; i < 5334; ++i) text += "\xE2\x82\xAC";
         return validate_memory_content(text);
       },
       "memory_content_invalid", ""},
      {"white-space content", [] { return validate_memory_content(" \t\u00a0 "); },
       "memory_content_invalid", ""},
      {"content with NUL", [&] { return validate_memory_content(nul_text); },
       "memory_content_invalid", ""},
      {"bare turn prefix", [] { return validate_memory_turn_id("turn_"); }, "", "turn_"},
      {"turn with a hyphen", [] { return validate_memory_turn_id("turn-1"); },
       "memory_source_turn_invalid", ""},
      {"turn with spaces around", [] { return validate_memory_turn_id(" turn_a "); }, "",
       "turn_a"},
      {"turn with a space inside", [] { return validate_memory_turn_id("turn_ a"); },
       "memory_source_binding_invalid", "internal-memory source turn binding is invalid"},
      {"goal of 80 bytes",
       [] { return validate_memory_machine_value(std::string(80, 'g'), 80, "source goal"); }, "",
       std::string(80, 'g')},
      {"goal of 81 bytes",
       [] { return validate_memory_machine_value(std::string(81, 'g'), 80, "source goal"); },
       "memory_source_binding_invalid", "internal-memory source goal binding is invalid"},
      {"non-ASCII letter",
       [] { return validate_memory_machine_value("caf\xC3\xA9", 80, "source goal"); },
       "memory_source_binding_invalid", ""},
      {"control character",
       [] { return validate_memory_machine_value("a\x01" "b", 80, "source goal"); },
       "memory_source_binding_invalid", ""},
      {"record id in upper case",
       [] { return validate_memory_record_id("memory_" + std::string(32, 'A')); }, "",
       "memory_" + std::string(32, 'A')},
      {"record id of 31 digits",
       [] { return validate_memory_record_id("memory_" + std::string(31, 'a')); },
       "memory_record_id_invalid", ""},
      {"record id of 33 digits",
       [] { return validate_memory_record_id("memory_" + std::string(33, 'a')); },
       "memory_record_id_invalid", ""},
      {"record id with a leading space",
       [] { return validate_memory_record_id(" memory_" + std::string(31, 'a')); },
       "memory_record_id_invalid", ""},
  };
  for (const ValidatorCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryText result = c.call();
    if (c.expected_code.empty()) {
      ASSERT_TRUE(result.has_value()) << result.error().text();
      EXPECT_EQ(*result, c.expected_value);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().code, c.expected_code);
      EXPECT_NE(result.error().diagnostic.find(c.expected_value), std::string::npos);
    }
  }
}

TEST_F(MemoryStoreTest, RememberStoresTheTrimmedTextUnderTheKeysRecordId) {
  auto remembered =
      remember_internal_memory(store(), remember_input("  I prefer metric units \n", "key-a"));
  ASSERT_TRUE(remembered.has_value()) << remembered.error().text();
  EXPECT_TRUE(remembered->created);
  const InternalMemoryRecord& record = remembered->record;
  // "memory_" + the first 32 hex digits of sha256sum over "zelk2-internal-memory\0key-a".
  EXPECT_EQ(record.record_id, "memory_" + foundation::sha256_hex(std::string(
                                              "zelk2-internal-memory\0key-a", 27)).substr(0, 32));
  EXPECT_EQ(record.content, "I prefer metric units");
  EXPECT_EQ(record.content_digest, foundation::sha256_hex("I prefer metric units"));
  EXPECT_FALSE(record.forgotten_at_ms.has_value());
  auto read_back = get_internal_memory(store(), record.record_id);
  ASSERT_TRUE(read_back.has_value() && read_back->has_value());
  EXPECT_EQ(**read_back, record);
}

TEST_F(MemoryStoreTest, TheSameContentInTheSameScopeIsFoundNotWrittenAgain) {
  const std::string project = new_project("op-dup");
  const InternalMemoryRecord first = remember("Tea, no sugar", "key-1");
  auto again = remember_internal_memory(store(), remember_input("Tea, no sugar", "key-2"));
  ASSERT_TRUE(again.has_value()) << again.error().text();
  EXPECT_FALSE(again->created);
  EXPECT_EQ(again->record, first);
  // Another scope keeps its own copy.
  auto in_project = remember_internal_memory(
      store(), remember_input("Tea, no sugar", "key-3", MemoryScope::project, project));
  ASSERT_TRUE(in_project.has_value()) << in_project.error().text();
  EXPECT_TRUE(in_project->created);
  EXPECT_EQ(count("1"), 2);
}

TEST_F(MemoryStoreTest, RememberRefusesBadBindingsAndWritesNothing) {
  struct Case {
    std::string name;
    MemoryRememberInput input;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"scope available", remember_input("x", "k1", MemoryScope::available), "memory_invalid_scope"},
      {"scope all", remember_input("x", "k2", MemoryScope::all), "memory_invalid_scope"},
      {"project without id", remember_input("x", "k3", MemoryScope::project),
       "memory_scope_unavailable"},
      {"global with a project", remember_input("x", "k4", MemoryScope::global, "project_a"),
       "memory_scope_invalid"},
      {"malformed project id", remember_input("x", "k5", MemoryScope::project, "chat_a"),
       "data_invalid_field"},
      {"project without a row", remember_input("x", "k6", MemoryScope::project, "project_gone"),
       "data_not_found"},
      {"blank content", remember_input("   ", "k7"), "memory_content_invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = remember_internal_memory(store(), c.input);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, c.code);
  }
  EXPECT_EQ(count("1"), 0);
}

TEST_F(MemoryStoreTest, ReadsListTheirScopeNewestFirstWithALiteralFilter) {
  const std::string alpha = new_project("op-alpha");
  const std::string beta = new_project("op-beta");
  remember("global 100%", "g1");
  remember("Global lower", "g2");
  remember("alpha note", "a1", MemoryScope::project, alpha);
  remember("beta note", "b1", MemoryScope::project, beta);
  exec("UPDATE internal_memory_records SET created_at_ms = 1000 + rowid");

  auto contents = [&](MemoryScope scope, std::optional<std::string> project, std::string query) {
    auto read = read_internal_memories(store(), scope, project, query, 100);
    EXPECT_TRUE(read.has_value()) << read.error().text();
    std::vector<std::string> texts;
    if (read) {
      for (const auto& record : read->records) texts.push_back(record.content);
      EXPECT_EQ(read->result_digest,
                foundation::digest_json(foundation::write_json_value(read->records)));
    }
    return texts;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(contents(MemoryScope::available, std::nullopt, ""), (V{"Global lower", "global 100%"}));
  EXPECT_EQ(contents(MemoryScope::available, alpha, ""),
            (V{"alpha note", "Global lower", "global 100%"}));
  EXPECT_EQ(contents(MemoryScope::project, beta, ""), (V{"beta note"}));
  EXPECT_EQ(contents(MemoryScope::all, std::nullopt, ""),
            (V{"beta note", "alpha note", "Global lower", "global 100%"}));
  EXPECT_EQ(contents(MemoryScope::all, std::nullopt, "%"), (V{"global 100%"}));
  EXPECT_EQ(contents(MemoryScope::all, std::nullopt, "global"), (V{"global 100%"}));

  auto limited = read_internal_memories(store(), MemoryScope::all, std::nullopt, "", 1);
  ASSERT_TRUE(limited.has_value());
  EXPECT_EQ(limited->records.size(), 1u);
  auto none = read_internal_memories(store(), MemoryScope::global, std::nullopt, "absent", 10);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->result_digest, foundation::sha256_hex("[]"));
}

TEST_F(MemoryStoreTest, ReadsRefuseScopeProjectAndLimitMismatches) {
  struct Case {
    MemoryScope scope;
    std::optional<std::string> project;
    std::uint64_t limit;
    std::string code;
  };
  const std::vector<Case> cases = {
      {MemoryScope::global, "project_a", 10, "memory_scope_invalid"},
      {MemoryScope::all, "project_a", 10, "memory_scope_invalid"},
      {MemoryScope::project, std::nullopt, 10, "memory_scope_unavailable"},
      {MemoryScope::available, "chat_a", 10, "data_invalid_field"},
      {MemoryScope::global, std::nullopt, 0, "memory_invalid_limit"},
      {MemoryScope::global, std::nullopt, 101, "memory_invalid_limit"},
  };
  for (const Case& c : cases) {
    auto read = read_internal_memories(store(), c.scope, c.project, "", c.limit);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().code, c.code);
  }
  EXPECT_TRUE(read_internal_memories(store(), MemoryScope::global, std::nullopt, "", 100));
}

TEST_F(MemoryStoreTest, ForgetErasesOnceAndAcceptsARepeatOnlyUnderItsKey) {
  const InternalMemoryRecord record = remember("My locker code is 4471", "remember-1");
  const MemoryForgetInput forget{record.record_id, foundation::sha256_hex(record.record_id),
                                 "turn_forget", "goal_forget", "forget-a"};
  auto first = forget_internal_memory(store(), forget);
  ASSERT_TRUE(first.has_value()) << first.error().text();
  EXPECT_EQ(first->content_digest, erased_memory_digest());
  EXPECT_EQ(erased_memory_digest(), foundation::sha256_hex("[erased]"));

  auto stored = get_internal_memory(store(), record.record_id);
  ASSERT_TRUE(stored.has_value() && stored->has_value());
  EXPECT_EQ((*stored)->content, "[erased]");
  EXPECT_EQ((*stored)->forgotten_at_ms, first->forgotten_at_ms);
  EXPECT_EQ(count("content LIKE '%4471%'"), 0);

  exec("UPDATE internal_memory_records SET forgotten_at_ms = forgotten_at_ms - 5");
  auto repeated = forget_internal_memory(store(), forget);
  ASSERT_TRUE(repeated.has_value()) << repeated.error().text();
  EXPECT_EQ(repeated->forgotten_at_ms, first->forgotten_at_ms - 5);

  MemoryForgetInput other = forget;
  other.idempotency_key = "forget-b";
  auto refused = forget_internal_memory(store(), other);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "memory_already_forgotten");

  // Forgotten content can be remembered again as a new record; the first key's id is taken.
  EXPECT_NE(remember("My locker code is 4471", "remember-2").record_id, record.record_id);
  auto same_key = remember_internal_memory(store(), remember_input("Other", "remember-1"));
  ASSERT_FALSE(same_key.has_value());
  EXPECT_EQ(same_key.error().code, "data_conflict");
}

TEST_F(MemoryStoreTest, ForgetRefusesAWrongBindingAndLeavesTheRowAlone) {
  const InternalMemoryRecord record = remember("Keep me", "remember-1");
  struct Case {
    std::string name;
    std::string record_id;
    std::string binding;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"63 digits", record.record_id, std::string(63, 'a'), "memory_digest_invalid"},
      {"65 digits", record.record_id, std::string(65, 'a'), "memory_digest_invalid"},
      {"upper case", record.record_id, std::string(64, 'A'), "memory_digest_invalid"},
      {"another digest", record.record_id, std::string(64, 'a'), "memory_binding_changed"},
      {"unknown record", "memory_" + std::string(32, '0'), std::string(64, 'a'),
       "memory_not_found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = forget_internal_memory(
        store(), MemoryForgetInput{c.record_id, c.binding, "turn_f", "goal_f", "forget-key"});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, c.code);
  }
  auto by_content = forget_internal_memory(
      store(), MemoryForgetInput{record.record_id, record.content_digest, "turn_f", "goal_f", "k"});
  EXPECT_TRUE(by_content.has_value());
}

TEST_F(MemoryStoreTest, DeletingAProjectTakesItsRecordsAndLeavesGlobalOnes) {
  const std::string project = new_project("op-cascade");
  remember("global fact", "g");
  remember("project fact", "p", MemoryScope::project, project);
  exec("DELETE FROM projects WHERE project_id = '" + project + "'");
  auto all = read_internal_memories(store(), MemoryScope::all, std::nullopt, "", 100);
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->records.size(), 1u);
  EXPECT_EQ(all->records[0].content, "global fact");
}

TEST_F(MemoryStoreTest, AnUnsupportedStoredScopeFailsTheRead) {
  const InternalMemoryRecord record = remember("fact", "g");
  exec("PRAGMA ignore_check_constraints = ON; UPDATE internal_memory_records SET scope = 'team'");
  auto read = get_internal_memory(store(), record.record_id);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().code, "data_storage_failed");
  EXPECT_NE(read.error().diagnostic.find(
                "persisted internal_memory.scope has an unsupported value"),
            std::string::npos);
  auto missing = get_internal_memory(store(), "memory_" + std::string(32, 'f'));
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->has_value());
}

}  // namespace
}  // namespace vask::data::store
