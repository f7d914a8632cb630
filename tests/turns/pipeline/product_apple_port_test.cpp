#include "turns/pipeline/product_apple_port.hpp"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "turns/pipeline/tool_stage.hpp"
#include "turns/tool_proposals/capability_family_resolution.hpp"
#include "turns/tool_proposals/mail_draft_arguments.hpp"

namespace vask::turns::pipeline {
namespace {

using foundation::Json;
using tool_proposals::ToolProposalErrorKind;

tool_proposals::ToolProposalResult<tool_proposals::ResolvedToolProposal> resolve_apple_proposal(
    std::string capability_id, Json arguments,
    std::optional<std::filesystem::path> trusted_root = std::nullopt) {
  tool_proposals::ToolProposalResolutionContext context;
  context.turn_id = "turn-1";
  context.proposed_action_id = "action-1";
  context.idempotency_key = "turn-1/action-1";
  context.trusted_root = std::move(trusted_root);
  return tool_proposals::resolve_tool_proposal_for_turn_inner(
      {std::move(capability_id), std::move(arguments)}, context,
      product_capability_family_ports(std::nullopt));
}

TEST(ProductApplePortTest, AModelsMailDraftResolvesToTheDigestOfItsExactValues) {
  // The draft as a model writes it, brought to its canonical members first.
  const Json model = foundation::read_json(
      R"({"draft":{"to":["ann@example.com","Bob"],"subject":"Café plans",)"
      R"("body":"Line\t\"quoted\" a/b"}})").value();
  auto arguments = tool_proposals::normalize_mail_draft_model_arguments(model);
  ASSERT_TRUE(arguments);

  const auto resolved = resolve_apple_proposal("apple.mail.draft", std::move(*arguments));
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->effect.resolved_argument_digest,
            "89a21e12d5117aa897e3540fc9810bc9daa9e5b363bb7ff9cc56fdc8ec87daaf");
  EXPECT_EQ(resolved->arguments.digest().value(), resolved->effect.resolved_argument_digest);
  EXPECT_EQ(resolved->effect.origin_turn_id, "turn-1");
  EXPECT_EQ(resolved->effect.idempotency_key, "turn-1/action-1");
}

TEST(ProductApplePortTest, RefusalsBecomeTheFamilysErrors) {
  struct Case {
    std::string capability_id;
    std::string arguments;
    ToolProposalErrorKind kind;
  };
  const std::vector<Case> cases = {
      {"apple.mail.draft", R"({"subject":")" + std::string(999, 's') + R"(","body":"b"})",
       ToolProposalErrorKind::InvalidArguments},
      {"apple.mail.draft", R"({"noteId":"n-1"})", ToolProposalErrorKind::InvalidArguments},
      {"apple.mail.read", R"({"maxMessages":51})", ToolProposalErrorKind::ResolutionFailed},
      {"apple.mail.send", R"({"to":["a@b"],"subject":"s","body":"b"})",
       ToolProposalErrorKind::ResolutionFailed},
  };
  for (const Case& c : cases) {
    const auto result =
        resolve_apple_proposal(c.capability_id, foundation::read_json(c.arguments).value());
    ASSERT_FALSE(result) << c.arguments.substr(0, 60);
    EXPECT_EQ(result.error().kind, c.kind) << c.arguments.substr(0, 60);
  }
}

TEST(ProductApplePortTest, ASendCarriesTheTurnsTrustedRootCanonical) {
  const auto base = std::filesystem::temp_directory_path() /
                    ("vask-apple-port-" + std::to_string(::getpid()));
  std::filesystem::create_directories(base / "root");
  const auto resolved =
      resolve_apple_proposal("apple.mail.send",
                             foundation::read_json(R"({"to":["a@b"],"subject":"s","body":"b"})")
                                 .value(),
                             base / "root" / ".." / "root");
  const std::string canonical = std::filesystem::canonical(base / "root").string();
  std::filesystem::remove_all(base);
  ASSERT_TRUE(resolved);
  ASSERT_EQ(resolved->effect.canonical_resources.size(), 1u);
  EXPECT_EQ(resolved->effect.canonical_resources[0].resource_type, "qualification_root");
  EXPECT_EQ(resolved->effect.canonical_resources[0].canonical_identifier, canonical);
}

TEST(ProductApplePortTest, CalendarRequestsResolveAndFamiliesWithoutAResolverRefuse) {
  ProductApplePort port;
  const tool_proposals::OwnerCallContext owner{"turn-1", "action-1", "turn-1/action-1"};
  EXPECT_TRUE(port.accepts_calendar_effect_context(owner));
  EXPECT_FALSE(port.accepts_calendar_effect_context({"turn-1", " ", "key-1"}));

  execution::apple::AppleCalendarReadRequest read;
  read.relative_window = execution::apple::CalendarRelativeWindow::today;
  const auto resolved = port.resolve_apple_calendar_read(owner, read);
  ASSERT_TRUE(resolved) << resolved.error().message;
  EXPECT_EQ(resolved->effect.capability_id, "apple.calendar.read");
  EXPECT_EQ(resolved->arguments.value.at("kind"), "read");

  execution::apple::AppleCalendarCreateRequest create{.calendar_name = "Work",
                                                     .title = "Review",
                                                     .start_local_iso = "2026-03-04T10:00:00",
                                                     .end_local_iso = "2026-03-04T09:00:00",
                                                     .location = std::nullopt,
                                                     .notes = std::nullopt};
  const auto refused = port.resolve_apple_calendar_create(owner, create);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "apple_calendar_request_invalid");
  EXPECT_EQ(refused.error().message, "Apple Calendar window must end after it starts");

  EXPECT_EQ(port.resolve_apple_system_capability("apple.system.set_clipboard", Json::object(),
                                                 owner)
                .error(),
            tool_proposals::AppleSystemRefusal::unsupported_capability);
  EXPECT_EQ(port.resolve_macos_app_capability("macos.app.open", Json::object(), owner).error(),
            tool_proposals::MacOsAppRefusal::other);
}

}  // namespace
}  // namespace vask::turns::pipeline
