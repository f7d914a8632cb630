#include "internal_memory/runtime/memory_resolution.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/store/memory_store/memory_fixture.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::internal_memory::runtime {
namespace {

using foundation::Json;

MemoryEffectContext context_of(std::optional<std::string> project, bool management = false,
                               std::string key = "key-1") {
  auto made = MemoryEffectContext::create("turn_1", "chat_1", "goal_1", "action_1", std::move(key),
                                          std::move(project), management);
  EXPECT_TRUE(made.has_value()) << made.error().diagnostic;
  return std::move(*made);
}

Json json(std::string_view text) { return foundation::read_json(text).value(); }

TEST(MemoryEffectContextTest, RefusesEachBindingWithItsCode) {
  struct Case {
    std::string turn, session, goal;
    std::optional<std::string> project;
    std::string code, diagnostic;
  };
  const std::vector<Case> cases = {
      {"turn 1", "chat", "goal", std::nullopt, "memory_binding_invalid",
       "internal-memory turn id is invalid"},
      {"step_1", "chat", "goal", std::nullopt, "memory_source_turn_invalid",
       "internal-memory source turn must use a native turn identifier"},
      {"turn_1", "chat\x01", "goal", std::nullopt, "memory_binding_invalid",
       "internal-memory session id is invalid"},
      {"turn_1", "chat", std::string(81, 'g'), std::nullopt, "memory_binding_invalid",
       "internal-memory source goal is invalid"},
      {"turn_1", "chat", "goal", "chat_other", "memory_project_binding_invalid",
       "internal-memory project binding is invalid"},
  };
  for (const Case& c : cases) {
    auto made =
        MemoryEffectContext::create(c.turn, c.session, c.goal, "action", "key", c.project, false);
    ASSERT_FALSE(made.has_value()) << c.code;
    EXPECT_EQ(made.error(), InternalMemoryError::make(c.code, c.diagnostic));
  }
  EXPECT_TRUE(MemoryEffectContext::create("turn_1", "chat", std::string(80, 'g'), "action", "key",
                                          "project_a", false));
}

TEST(MemoryReadResolutionTest, BindsScopeAndProjectAndChecksBounds) {
  struct Case {
    std::string name;
    std::string arguments;
    std::optional<std::string> project;
    bool management;
    std::string error_code;  // empty when resolved
    std::string identifier;
  };
  const std::string q512(512, 'q');
  const std::vector<Case> cases = {
      {"global, empty query", R"({"query":"","scope":"global","limit":10})", "project_p", false,
       "", "global"},
      {"available in a project", R"({"query":"x","scope":"available","limit":1})", "project_p",
       false, "", "available:project_p"},
      {"available without a project", R"({"query":"x","scope":"available","limit":100})",
       std::nullopt, false, "", "available"},
      {"project without one", R"({"query":"","scope":"project","limit":5})", std::nullopt, false,
       "memory_project_required", ""},
      {"all for the model", R"({"query":"","scope":"all","limit":5})", std::nullopt, false,
       "memory_scope_invalid", ""},
      {"all for management", R"({"query":"","scope":"all","limit":100})", std::nullopt, true, "",
       "all"},
      {"512-byte query", R"({"query":")" + q512 + R"(","scope":"global","limit":5})",
       std::nullopt, false, "", "global"},
      {"513-byte query", R"({"query":")" + q512 + R"(q","scope":"global","limit":5})",
       std::nullopt, false, "memory_query_invalid", ""},
      {"NUL in query", R"({"query":"a\u0000","scope":"global","limit":5})", std::nullopt, false,
       "memory_query_invalid", ""},
      {"limit 0", R"({"query":"","scope":"global","limit":0})", std::nullopt, false,
       "memory_limit_invalid", ""},
      {"limit 101", R"({"query":"","scope":"global","limit":101})", std::nullopt, false,
       "memory_limit_invalid", ""},
      {"negative limit", R"({"query":"","scope":"global","limit":-1})", std::nullopt, false,
       "memory_arguments_invalid", ""},
      {"fractional limit", R"({"query":"","scope":"global","limit":1.5})", std::nullopt, false,
       "memory_arguments_invalid", ""},
      {"fourth member", R"({"query":"","scope":"global","limit":1,"extra":1})", std::nullopt,
       false, "memory_arguments_invalid", ""},
      {"unknown scope", R"({"query":"","scope":"team","limit":1})", std::nullopt, false,
       "memory_arguments_invalid", ""},
  };
  data::store::store_test::StoreRoot unused_root;  // a read never touches the store
  auto store = unused_root.open();
  ASSERT_TRUE(store.has_value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto resolved = resolve_internal_memory_capability(
        *store, context_of(c.project, c.management), kMemoryReadCapabilityId, json(c.arguments));
    if (!c.error_code.empty()) {
      ASSERT_FALSE(resolved.has_value());
      EXPECT_EQ(resolved.error().code, c.error_code);
      continue;
    }
    ASSERT_TRUE(resolved.has_value()) << resolved.error().diagnostic;
    ASSERT_EQ(resolved->effect.canonical_resources.size(), 1u);
    EXPECT_EQ(resolved->effect.canonical_resources[0].canonical_identifier, c.identifier);
    EXPECT_EQ(resolved->effect.reversibility, execution::effects::Reversibility::no_mutation);
  }
  auto unreadable = resolve_internal_memory_capability(*store, context_of(std::nullopt),
                                                       kMemoryReadCapabilityId, json("[1]"));
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_EQ(unreadable.error().diagnostic, "memory proposal does not match the accepted schema");
}

TEST(MemoryRememberResolutionTest, TrimsContentAndBindsTheEffect) {
  data::store::store_test::StoreRoot root;
  auto store = root.open();
  ASSERT_TRUE(store.has_value());
  auto remember = [&](std::string content, std::string scope, std::optional<std::string> project) {
    Json arguments = Json::object();
    arguments["content"] = std::move(content);
    arguments["scope"] = std::move(scope);
    return resolve_internal_memory_capability(*store, context_of(std::move(project)),
                                              kMemoryRememberCapabilityId, arguments);
  };
  auto resolved = remember("  I prefer metric units \n", "global", "project_p");
  ASSERT_TRUE(resolved.has_value()) << resolved.error().diagnostic;
  EXPECT_EQ(foundation::write_compact_json(resolved->arguments.value),
            R"({"kind":"remember","scope":"global","project_id":null,"content":"I prefer metric )"
            R"(units","source_session_id":"chat_1","source_turn_id":"turn_1","source_goal_id":)"
            R"("goal_1","idempotency_key":"key-1"})");
  const auto& effect = resolved->effect;
  EXPECT_EQ(effect.operation, "remember_internal_memory");
  EXPECT_TRUE(effect.canonical_resources.empty());
  ASSERT_EQ(effect.destinations.size(), 1u);
  EXPECT_EQ(effect.destinations[0].destination_type, "internal_memory_scope");
  EXPECT_EQ(effect.destinations[0].canonical_identifier, "global");
  EXPECT_EQ(effect.data_classes, std::vector<std::string>{"private_internal_memory"});
  EXPECT_EQ(effect.reversibility, execution::effects::Reversibility::reversible);
  EXPECT_EQ(effect.resolved_argument_digest, resolved->arguments.digest().value());

  auto in_project = remember("x", "project", "project_p");
  ASSERT_TRUE(in_project.has_value());
  EXPECT_EQ(in_project->effect.destinations[0].canonical_identifier, "project:project_p");
  EXPECT_TRUE(remember("  " + std::string(16000, 'c') + " ", "global", std::nullopt));

  struct Refusal {
    std::string content, scope;
    std::optional<std::string> project;
    std::string code;
  };
  for (const Refusal& r : std::vector<Refusal>{
           {" \t ", "global", std::nullopt, "memory_content_invalid"},
           {std::string(16001, 'c'), "global", std::nullopt, "memory_content_invalid"},
           {"x", "project", std::nullopt, "memory_project_required"},
           {"x", "available", "project_p", "memory_scope_invalid"},
           {"x", "all", "project_p", "memory_scope_invalid"}}) {
    auto refused = remember(r.content, r.scope, r.project);
    ASSERT_FALSE(refused.has_value()) << r.code;
    EXPECT_EQ(refused.error().code, r.code);
  }
  auto unknown = resolve_internal_memory_capability(*store, context_of(std::nullopt),
                                                    "memory.internal.erase_all", Json::object());
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().code, "memory_capability_unknown");
}

class MemoryForgetResolutionTest : public data::store::memory_test::MemoryStoreTest {};

TEST_F(MemoryForgetResolutionTest, ReachesRecordsOfTheChatsScopeOrAnyForManagement) {
  const std::string alpha = new_project("op-alpha");
  const std::string beta = new_project("op-beta");
  const auto in_alpha = remember("alpha fact", "a", data::MemoryScope::project, alpha);
  const auto global = remember("global fact", "g");
  auto forget = [&](const data::InternalMemoryRecord& record, std::optional<std::string> project,
                    bool management = false, std::string key = "key-1") {
    return management ? resolve_management_forget(store(),
                                                  context_of(project, true, std::move(key)),
                                                  record.record_id)
                      : resolve_forget(store(), context_of(project, false, std::move(key)),
                                       ForgetProposal{record.record_id});
  };
  auto other_project = forget(in_alpha, beta);
  ASSERT_FALSE(other_project.has_value());
  EXPECT_EQ(other_project.error().code, "memory_scope_unavailable");
  EXPECT_TRUE(forget(in_alpha, alpha));
  EXPECT_TRUE(forget(in_alpha, std::nullopt, true));
  auto not_trusted = resolve_management_forget(store(), context_of(std::nullopt), global.record_id);
  ASSERT_FALSE(not_trusted.has_value());
  EXPECT_EQ(not_trusted.error().code, "memory_management_binding_invalid");

  auto resolved = forget(global, beta);
  ASSERT_TRUE(resolved.has_value()) << resolved.error().diagnostic;
  auto decoded = decode_resolved(resolved->arguments);
  ASSERT_TRUE(decoded.has_value());
  const auto& bound = std::get<ResolvedMemoryForget>(*decoded);
  EXPECT_EQ(bound.record_binding_digest, foundation::sha256_hex(global.record_id));
  EXPECT_EQ(resolved->effect.canonical_resources[0].resource_type, "internal_memory_record");
  EXPECT_EQ(resolved->effect.reversibility, execution::effects::Reversibility::irreversible);

  // Once forgotten under key-1 it resolves again only under key-1.
  ASSERT_TRUE(data::store::forget_internal_memory(
      store(), {global.record_id, bound.record_binding_digest, "turn_1", "goal_1", "key-1"}));
  EXPECT_TRUE(forget(global, std::nullopt));
  auto other_key = forget(global, std::nullopt, false, "key-2");
  ASSERT_FALSE(other_key.has_value());
  EXPECT_EQ(other_key.error().code, "memory_already_forgotten");

  auto missing = resolve_forget(store(), context_of(std::nullopt),
                                ForgetProposal{"memory_" + std::string(32, '0')});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, "memory_not_found");
  auto malformed = resolve_forget(store(), context_of(std::nullopt), ForgetProposal{"memory_1"});
  ASSERT_FALSE(malformed.has_value());
  EXPECT_EQ(malformed.error().code, "memory_record_id_invalid");
}

TEST(DecodeResolvedTest, ReadsTheOlderDigestNameButNeverBothOrUnknownMembers) {
  const std::string base = R"("kind":"forget","record_id":"memory_)" + std::string(32, 'a') +
                           R"(","source_turn_id":"turn_1","source_goal_id":"g","idempotency_key":"k")";
  const std::string digest = "\"" + std::string(64, 'b') + "\"";
  struct Case {
    std::string value;
    bool reads;
  };
  const std::vector<Case> cases = {
      {"{" + base + R"(,"record_binding_digest":)" + digest + "}", true},
      {"{" + base + R"(,"expected_content_digest":)" + digest + "}", true},
      {"{" + base + R"(,"record_binding_digest":)" + digest + R"(,"expected_content_digest":)" +
           digest + "}",
       false},
      {"{" + base + R"(,"record_binding_digest":)" + digest + R"(,"note":"x"})", false},
      {R"({"kind":"erase","record_id":"x"})", false},
      {R"(["read","global",null,"",10])", true},
      {R"({"kind":"read","scope":"global","query":"","limit":10})", true},
  };
  for (const Case& c : cases) {
    execution::arguments::ResolvedExecutionArguments arguments;
    arguments.value = json(c.value);
    auto decoded = decode_resolved(arguments);
    EXPECT_EQ(decoded.has_value(), c.reads) << c.value;
    if (!decoded) {
      EXPECT_EQ(decoded.error(), execution_failure("memory_arguments_invalid",
                                                   "resolved memory arguments are invalid"));
    }
  }
}

}  // namespace
}  // namespace vask::internal_memory::runtime
