#include "data/store/conversation/conversation_sessions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "data/store/conversation/conversation_binding.hpp"
#include "data/store/conversation/conversation_session_writes.hpp"
#include "data/store/conversation_fixture.hpp"
#include "data/store/journal/normalization.hpp"
#include "support/provider_fixtures.hpp"

namespace vask::data::store {
namespace {

using testing::ConversationStoreTest;
using Mode = ChatSessionRoutingMode;

TEST(ChatModelBinding, LocalModelIds) {
  struct Case {
    std::string id;
    bool local;
  };
  const Case cases[] = {
      {"gemma-4-e2b-it-qat-q4_0", true},
      {"Gemma-4-e2b-it-qat-q4_0", false},
      {"gemma-4-e2b-it-qat-q4_0 ", false},
      {"local_model_0123456789abcdefABCDEF01", true},
      {"local_model_0123456789abcdefABCDEF0", false},
      {"local_model_0123456789abcdefABCDEF012", false},
      {"local_model_0123456789abcdefABCDEF0g", false},
      {"Local_model_0123456789abcdefABCDEF01", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_local_model_id(c.id), c.local) << c.id;
}

TEST(ChatModelBinding, StoredShapesGiveTheirModeWithoutTheCatalog) {
  using Text = std::optional<std::string>;
  struct Case {
    Text provider, model;
    std::optional<Mode> mode;  // none: corrupt
  };
  const Case cases[] = {
      {{}, {}, Mode::automatic},
      {{}, "local_model_0123456789abcdef01234567", Mode::on_device},
      {"openrouter", "anything", Mode::cloud},
      // A provider the catalog no longer offers still reads back as cloud.
      {"retired-provider", "retired-model", Mode::cloud},
      {"acme", {}, std::nullopt},
      {{}, "not-local", std::nullopt},
  };
  for (const Case& c : cases) {
    auto mode = chat_routing_mode_from_binding(c.provider, c.model);
    if (c.mode) {
      ASSERT_TRUE(mode.has_value()) << mode.error().text();
      EXPECT_EQ(*mode, *c.mode);
    } else {
      ASSERT_FALSE(mode.has_value());
      EXPECT_EQ(mode.error().code, kDataCorrupt);
      EXPECT_EQ(mode.error().diagnostic,
                "persisted chat_session.modelSelection has an unsupported value");
    }
  }
}

TEST(ChatModelBinding, SelectionsAreNormalisedOrRefusedOnTheirField) {
  const std::vector<provider_catalog::CloudProviderDescriptor> catalog = {
      test_support::provider_offering("acme", {"acme-large"})};
  using Text = std::optional<std::string>;
  struct Case {
    ChatSessionModelSelection selection;
    Text provider, model;           // expected binding
    std::string field, diagnostic;  // expected refusal when field is set
  };
  const std::string long_provider(121, 'p');
  const Case cases[] = {
      {{Mode::on_device, {}, {}}, {}, "gemma-4-e2b-it-qat-q4_0", "", ""},
      {{Mode::automatic, {}, "gemma-4-e2b-it-qat-q4_0"},
       {},
       {},
       "modelSelection",
       "chat model selection does not match its route mode"},
      {{Mode::on_device, "acme", {}},
       {},
       {},
       "modelSelection",
       "chat model selection does not match its route mode"},
      {{Mode::on_device, {}, "acme-large"}, {}, {}, "modelId", "local model identifier is invalid"},
      {{Mode::cloud, {}, "local_model_0123456789abcdef01234567"},
       {},
       "local_model_0123456789abcdef01234567",
       "",
       ""},
      {{Mode::cloud, "  acme ", "acme-large"}, "acme", "acme-large", "", ""},
      {{Mode::cloud, "custom_", "whatever"}, "custom_", "whatever", "", ""},
      {{Mode::cloud, "acme", "acme-tiny"},
       {},
       {},
       "modelId",
       "cloud model does not belong to the selected provider"},
      {{Mode::cloud, "zeta", "z-1"},
       {},
       {},
       "providerId",
       "cloud provider is not in the pinned provider catalog"},
      {{Mode::cloud, "acme", {}},
       {},
       {},
       "modelSelection",
       "provider and model must form one complete supported selection"},
      {{Mode::cloud, long_provider, "m"},
       {},
       {},
       "providerId",
       "value must contain 1 to 120 characters"},
      {{Mode::cloud, "ac me", "m"},
       {},
       {},
       "providerId",
       "identifier contains unsupported characters"},
  };
  for (const Case& c : cases) {
    auto binding = normalize_chat_model_selection(c.selection, ProviderCatalog(catalog));
    if (c.field.empty()) {
      ASSERT_TRUE(binding.has_value()) << binding.error().text();
      EXPECT_EQ(binding->provider_id, c.provider);
      EXPECT_EQ(binding->model_id, c.model);
    } else {
      ASSERT_FALSE(binding.has_value()) << c.diagnostic;
      EXPECT_EQ(binding.error(),
                NativeDataError::field(kDataInvalidField, "chat_session", c.field, c.diagnostic));
    }
  }
}

TEST_F(ConversationStoreTest, CreationIsDerivedFromTheOperationIdAndReplays) {
  const std::string id = op("create");
  auto first = create_chat_session(
      store(), CreateChatSessionRequest{"  " + id + " ", {}, "  Plans ", {}, {}}, catalog());
  ASSERT_TRUE(first.has_value()) << first.error().text();
  EXPECT_EQ(first->value.id, generated_entity_id("chat_session", id));
  EXPECT_EQ(first->value.title, "Plans");
  EXPECT_EQ(first->value.title_source, "user");
  EXPECT_TRUE(first->value.custom_name);
  EXPECT_EQ(first->value.routing_mode, Mode::automatic);
  EXPECT_EQ(first->value.created_at_ms, first->value.updated_at_ms);
  EXPECT_EQ(count("chat_session_agents WHERE session_id='" + first->value.id +
                  "' AND agent_id='agent_general_assistant'"),
            "1");

  auto again =
      create_chat_session(store(), CreateChatSessionRequest{id, {}, "Plans", {}, {}}, catalog());
  ASSERT_TRUE(again.has_value()) << again.error().text();
  EXPECT_TRUE(again->receipt.replayed);
  EXPECT_EQ(again->value, first->value);

  auto other =
      create_chat_session(store(), CreateChatSessionRequest{id, {}, "Other", {}, {}}, catalog());
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().code, kDataOperationConflict);
}

TEST_F(ConversationStoreTest, CreationRefusalsWriteNothing) {
  struct Case {
    CreateChatSessionRequest request;
    std::string code, field;
  };
  const Case cases[] = {
      {{"bad id!", {}, {}, {}, {}}, "data_invalid_operation_id", "operationId"},
      {{op(), {}, "   ", {}, {}}, "data_invalid_field", "title"},
      {{op(), {}, std::string(161, 't'), {}, {}}, "data_invalid_field", "title"},
      {{op(), {}, {}, "acme", {}}, "data_invalid_field", "modelSelection"},
      {{op(), "chat_x", {}, {}, {}}, "data_invalid_field", "projectId"},
      {{op(), "project_missing", {}, {}, {}}, "data_not_found", ""},
  };
  const std::string before = count("chat_sessions");
  for (const Case& c : cases) {
    auto created = create_chat_session(store(), c.request, catalog());
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error().code, c.code);
    EXPECT_EQ(created.error().field_name.value_or(""), c.field);
  }
  EXPECT_EQ(count("chat_sessions"), before);
}

TEST_F(ConversationStoreTest, ConfiguredCreationReplaysBeforeTheCatalogIsConsulted) {
  const std::string id = op("configured");
  const auto selection = ChatSessionModelSelection{Mode::cloud, "custom_lab", "lab-1"};
  auto created = create_configured_chat_session(
      store(), CreateConfiguredChatSessionRequest{id, {}, {}, selection}, catalog());
  ASSERT_TRUE(created.has_value()) << created.error().text();
  EXPECT_EQ(created->value.routing_mode, Mode::cloud);

  // The provider is gone from the catalog: the committed request still replays...
  auto replayed = create_configured_chat_session(
      store(), CreateConfiguredChatSessionRequest{id, {}, {}, selection}, {});
  ASSERT_TRUE(replayed.has_value()) << replayed.error().text();
  EXPECT_TRUE(replayed->receipt.replayed);
  // ...while a new request for it is refused.
  auto fresh = create_configured_chat_session(
      store(), CreateConfiguredChatSessionRequest{op(), {}, {}, selection}, {});
  ASSERT_FALSE(fresh.has_value());
  EXPECT_EQ(fresh.error().code, "cloud_model_provider_invalid");

  auto wrong_model = create_configured_chat_session(
      store(),
      CreateConfiguredChatSessionRequest{op(), {}, {}, {Mode::cloud, "custom_lab", "lab-2"}},
      catalog());
  ASSERT_FALSE(wrong_model.has_value());
  EXPECT_EQ(wrong_model.error().code, "cloud_model_identity_invalid");
}

TEST_F(ConversationStoreTest, ContextUpdateReplacesTheWholeContext) {
  const ChatSessionRecord chat = new_chat();
  auto titled = update_chat_session_context(
      store(),
      UpdateChatSessionContextRequest{
          op(), chat.id, {}, "Named", {Mode::cloud, "acme", "acme-small"}, 2048},
      catalog());
  ASSERT_TRUE(titled.has_value()) << titled.error().text();
  EXPECT_EQ(titled->value.context_limit_tokens, 2048u);
  EXPECT_EQ(titled->value.provider_id, "acme");
  EXPECT_TRUE(titled->value.custom_name);

  auto cleared = update_chat_session_context(
      store(),
      UpdateChatSessionContextRequest{op(), chat.id, {}, {}, {Mode::automatic, {}, {}}, {}},
      catalog());
  ASSERT_TRUE(cleared.has_value()) << cleared.error().text();
  EXPECT_EQ(cleared->value.routing_mode, Mode::automatic);
  EXPECT_FALSE(cleared->value.context_limit_tokens.has_value());
  EXPECT_EQ(cleared->value.title, "Named");

  for (std::uint32_t limit : {2047u, 2000001u}) {
    auto refused = update_chat_session_context(
        store(),
        UpdateChatSessionContextRequest{op(), chat.id, {}, {}, {Mode::automatic, {}, {}}, limit},
        catalog());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().field_name, "contextLimitTokens");
  }
  const std::string missing = "chat_0000000000000000000000000000dead";
  const std::string journal_rows = count("data_mutations");
  auto absent = update_chat_session_context(
      store(),
      UpdateChatSessionContextRequest{op(), missing, {}, {}, {Mode::automatic, {}, {}}, {}},
      catalog());
  ASSERT_FALSE(absent.has_value());
  EXPECT_EQ(absent.error(), NativeDataError::not_found("chat_session"));
  EXPECT_EQ(count("data_mutations"), journal_rows);
}

TEST_F(ConversationStoreTest, RenameBeatsAutomaticNaming) {
  const ChatSessionRecord chat = new_chat();
  auto automatic = name_chat_session_automatically(store(), op(), chat.id, "First guess");
  ASSERT_TRUE(automatic.has_value()) << automatic.error().text();
  EXPECT_EQ(automatic->value.title, "First guess");
  EXPECT_EQ(automatic->value.title_source, "user");
  EXPECT_FALSE(automatic->value.custom_name);

  const std::string rename_op = op();
  auto renamed = rename_chat_session(store(), {rename_op, chat.id, " Mine "});
  ASSERT_TRUE(renamed.has_value()) << renamed.error().text();
  EXPECT_EQ(renamed->value.title, "Mine");
  EXPECT_TRUE(renamed->value.custom_name);

  auto ignored = name_chat_session_automatically(store(), op(), chat.id, "Second guess");
  ASSERT_TRUE(ignored.has_value()) << ignored.error().text();
  EXPECT_EQ(ignored->value.title, "Mine");

  // The same operation id for the other title write is a conflict even with equal input.
  auto crossed = name_chat_session_automatically(store(), rename_op, chat.id, "Mine");
  ASSERT_FALSE(crossed.has_value());
  EXPECT_EQ(crossed.error().code, kDataOperationConflict);
}

TEST_F(ConversationStoreTest, ListHidesArchivedAndStagedChatsAndFailsOnACorruptRow) {
  const ChatSessionRecord kept = new_chat();
  const ChatSessionRecord archived = new_chat();
  const ChatSessionRecord staged = new_chat();
  exec("UPDATE chat_sessions SET archived_at_ms=1 WHERE session_id='" + archived.id + "'");
  exec("INSERT INTO recoverable_chat_deletions VALUES('" + staged.id + "','stage-x',1,2)");

  auto ids = [](bool include_archived) {
    std::vector<std::string> listed;
    auto chats = list_chat_sessions(store(), include_archived);
    EXPECT_TRUE(chats.has_value());
    if (chats)
      for (const auto& chat : *chats) listed.push_back(chat.id);
    return listed;
  };
  EXPECT_THAT(ids(false), ::testing::Contains(kept.id));
  EXPECT_THAT(ids(false), ::testing::Not(::testing::Contains(archived.id)));
  EXPECT_THAT(ids(true), ::testing::Contains(archived.id));
  EXPECT_THAT(ids(true), ::testing::Not(::testing::Contains(staged.id)));
  EXPECT_TRUE(get_chat_session(store(), " " + staged.id).has_value());

  exec("UPDATE chat_sessions SET provider_id='acme',model_id=NULL WHERE session_id='" + kept.id +
       "'");
  auto broken = list_chat_sessions(store(), true);
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().code, kDataStorageFailed);
  EXPECT_NE(broken.error().diagnostic.find("modelSelection has an unsupported value"),
            std::string::npos);
  exec("DELETE FROM chat_sessions WHERE session_id='" + kept.id + "'");
}

}  // namespace
}  // namespace vask::data::store
