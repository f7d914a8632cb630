#include "turns/runtime/chat_turn_request.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vask::turns::runtime {
namespace {

using explicit_tags::ExplicitTagBindingV1;
using explicit_tags::ExplicitTagId;

SubmitChatTurnRequest plain_request() {
  SubmitChatTurnRequest request;
  request.operation_id = "operation-1";
  request.turn_id = "turn-1";
  request.session_id = "session-1";
  request.prompt = "hello";
  return request;
}

ExplicitTagBindingV1 tag_binding(std::vector<ExplicitTagId> tags) {
  ExplicitTagBindingV1 binding;
  binding.tags = std::move(tags);
  binding.registry_digest = std::string(64, 'a');
  return binding;
}

std::string refusal_of(const SubmitChatTurnRequest& request) {
  auto checked = validate_request(request);
  if (checked) return "";
  EXPECT_EQ(checked.error().stage, "preflight");
  EXPECT_EQ(checked.error().turn_id, request.turn_id);
  return checked.error().code + ": " + checked.error().diagnostic;
}

struct RequestCase {
  const char* name;
  void (*change)(SubmitChatTurnRequest&);
  const char* refusal;  // "" when the request passes
};

const RequestCase kCases[] = {
    {"identifier of 160 bytes", [](auto& r) { r.turn_id = std::string(160, 't'); }, ""},
    {"identifier of 161 bytes", [](auto& r) { r.turn_id = std::string(161, 't'); },
     "turn_request_invalid: turnId is invalid"},
    {"blank session", [](auto& r) { r.session_id = "   "; },
     "turn_request_invalid: sessionId is invalid"},
    {"tab in operation id", [](auto& r) { r.operation_id = "op\t1"; },
     "turn_request_invalid: operationId is invalid"},
    {"C1 control in turn id", [](auto& r) { r.turn_id = "turn\u0085"; },
     "turn_request_invalid: turnId is invalid"},
    {"first bad identifier named", [](auto& r) { r.operation_id = ""; r.session_id = ""; },
     "turn_request_invalid: operationId is invalid"},
    {"prompt of 16384 bytes", [](auto& r) { r.prompt = std::string(16384, 'p'); }, ""},
    {"prompt of 16385 bytes", [](auto& r) { r.prompt = std::string(16385, 'p'); },
     "turn_prompt_invalid: the prompt is empty or exceeds the routing limit"},
    {"prompt with a zero byte", [](auto& r) { r.prompt = std::string("a\0b", 3); },
     "turn_prompt_invalid: the prompt is empty or exceeds the routing limit"},
    {"blank prompt", [](auto& r) { r.prompt = " \n "; },
     "turn_prompt_invalid: the prompt is empty or exceeds the routing limit"},
    {"prompt with newline and tab", [](auto& r) { r.prompt = "a\n\tb"; }, ""},
    {"six attachments, one malformed",
     [](auto& r) { r.attachment_ids = {"bad", "attachment_2", "attachment_3", "attachment_4",
                                       "attachment_5", "attachment_6"}; },
     "turn_attachment_count_invalid: the turn contains too many attachment identifiers"},
    {"bare attachment prefix", [](auto& r) { r.attachment_ids = {"attachment_"}; }, ""},
    {"attachment without underscore", [](auto& r) { r.attachment_ids = {"attachment"}; },
     "turn_attachment_identity_invalid: the turn attachment identity is invalid or duplicated"},
    {"attachment twice", [](auto& r) { r.attachment_ids = {"attachment_1", "attachment_1"}; },
     "turn_attachment_identity_invalid: the turn attachment identity is invalid or duplicated"},
    {"relative folder", [](auto& r) { r.selected_folder_path = "docs"; },
     "turn_folder_selection_invalid: the native folder selection is invalid"},
    {"folder with leading space", [](auto& r) { r.selected_folder_path = " /docs"; },
     "turn_folder_selection_invalid: the native folder selection is invalid"},
    {"absolute folder", [](auto& r) { r.selected_folder_path = "/home/user/docs"; }, ""},
    {"known quick action",
     [](auto& r) { r.quick_action = {"raw_text_rate_sheet", "deliverables.export_financial_xlsx"}; },
     ""},
    {"quick action bound to another capability",
     [](auto& r) { r.quick_action = {"raw_text_rate_sheet", "deliverables.export_executive_docx"}; },
     "turn_quick_action_binding_invalid: the Quick Action does not match its native recipe "
     "registry capability"},
    {"unknown recipe with launcher",
     [](auto& r) { r.quick_action = {"nope", "x"}; r.quick_launcher = QuickLauncherTurnBinding{}; },
     "turn_quick_action_binding_invalid: the Quick Action does not match its native recipe "
     "registry capability"},
    {"quick action with launcher",
     [](auto& r) {
       r.quick_action = {"contract_risk_audit", "deliverables.export_executive_docx"};
       r.quick_launcher = QuickLauncherTurnBinding{};
     },
     "turn_surface_binding_invalid: a turn cannot bind both a Quick Action and the Quick Launcher"},
    {"quick action with tags",
     [](auto& r) {
       r.quick_action = {"contract_risk_audit", "deliverables.export_executive_docx"};
       r.explicit_tag_binding = tag_binding({ExplicitTagId::mail});
     },
     "turn_explicit_tag_surface_invalid: explicit tags are accepted only from the chat composer"},
    {"launcher with tags",
     [](auto& r) {
       r.quick_launcher = QuickLauncherTurnBinding{};
       r.explicit_tag_binding = tag_binding({ExplicitTagId::mail});
     },
     "turn_explicit_tag_surface_invalid: explicit tags are accepted only from the chat composer"},
    {"launcher with folder",
     [](auto& r) { r.quick_launcher = QuickLauncherTurnBinding{}; r.selected_folder_path = "/x"; },
     "turn_quick_launcher_binding_invalid: the Quick Launcher accepts text and native clipboard "
     "context only"},
    {"launcher with text only", [](auto& r) { r.quick_launcher = QuickLauncherTurnBinding{7}; }, ""},
};

TEST(ValidateRequest, AppliesEachRuleInOrder) {
  for (const RequestCase& c : kCases) {
    SubmitChatTurnRequest request = plain_request();
    c.change(request);
    EXPECT_EQ(refusal_of(request), c.refusal) << c.name;
  }
}

TEST(ValidateRequest, AcceptsOnlyCanonicalTagBindings) {
  using enum ExplicitTagId;
  const std::string refused = "turn_explicit_tag_binding_invalid: the explicit tag binding is not "
                              "canonical or is not native-registry-bound";
  struct Case {
    std::vector<ExplicitTagId> tags;
    std::optional<std::string> mod_tag;
    bool passes;
  } cases[] = {
      {{search, mail}, std::nullopt, true},
      {{contact}, std::nullopt, true},
      {{search, contact}, std::nullopt, false},
      {{mail, calendar}, std::nullopt, false},
      {{search, mail, files}, std::nullopt, false},
      {{mail, mail}, std::nullopt, false},
      {{}, std::nullopt, false},
      {{}, "Mod-1.tag:v2", true},
      {{mail}, "mod", false},
      {{}, "mod/tag", false},
      {{}, "mod tag", false},
      {{}, "", false},
  };
  for (const Case& c : cases) {
    SubmitChatTurnRequest request = plain_request();
    request.explicit_tag_binding = tag_binding(c.tags);
    request.explicit_tag_binding->mod_tag = c.mod_tag;
    EXPECT_EQ(refusal_of(request), c.passes ? "" : refused) << c.tags.size() << " "
                                                            << c.mod_tag.value_or("-");
  }

  SubmitChatTurnRequest upper = plain_request();
  upper.explicit_tag_binding = tag_binding({mail});
  upper.explicit_tag_binding->registry_digest = std::string(64, 'A');
  EXPECT_EQ(refusal_of(upper), "");
  EXPECT_FALSE(is_canonical_sha256(upper.explicit_tag_binding->registry_digest));
  EXPECT_TRUE(is_canonical_sha256(std::string(64, 'a')));

  upper.explicit_tag_binding->schema_version = 2;
  EXPECT_EQ(refusal_of(upper), refused);
}

// Expected digests computed with Python's hashlib over the documented byte layout.
TEST(TurnRequestDigest, MatchesGoldenVectors) {
  SubmitChatTurnRequest request = plain_request();
  request.attachment_ids = {"attachment_a", "attachment_b"};
  request.selected_folder_path = "/tmp/folder";
  EXPECT_EQ(turn_request_digest(request),
            "3fabbfa33e0c6f62f7b963ac1b5e60edb2ea200ef5444f03b9e25c5888c4373d");

  SubmitChatTurnRequest launcher = plain_request();
  launcher.quick_launcher = QuickLauncherTurnBinding{-7};
  EXPECT_EQ(turn_request_digest(launcher),
            "8ef62ad676dabc9e6e77168aaf8f7a69c4ee80710c8c5e707648528079812b95");

  SubmitChatTurnRequest tagged = plain_request();
  tagged.explicit_tag_binding = tag_binding({ExplicitTagId::search, ExplicitTagId::mail});
  EXPECT_EQ(turn_request_digest(tagged),
            "493b2594d745f4a25db6fdbd9cde53fcd1c1530329343df98db70be2f5d71644");
}

TEST(TurnRequestDigest, NamesContentNotTransport) {
  SubmitChatTurnRequest first = plain_request();
  SubmitChatTurnRequest second = plain_request();
  second.operation_id = "operation-2";
  second.thinking_level = data::ThinkingLevel::off;
  EXPECT_EQ(turn_request_digest(first), turn_request_digest(second));

  second.prompt = "hello ";
  EXPECT_NE(turn_request_digest(first), turn_request_digest(second));

  SubmitChatTurnRequest counted = plain_request();
  counted.quick_launcher = QuickLauncherTurnBinding{7};
  SubmitChatTurnRequest uncounted = plain_request();
  uncounted.quick_launcher = QuickLauncherTurnBinding{};
  EXPECT_NE(turn_request_digest(counted), turn_request_digest(uncounted));
  EXPECT_NE(turn_request_digest(uncounted), turn_request_digest(first));
}

}  // namespace
}  // namespace vask::turns::runtime
