#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "turns/tool_proposals/capability_family_resolution.hpp"
#include "turns/tool_proposals/computer_action_resolution.hpp"

namespace vask::turns::tool_proposals {
namespace {

using attachments::contracts::PersistedAttachment;
namespace fs = std::filesystem;

// Records the proposals the computer-use resolver is handed.
class RecordingComputerUse final : public ComputerUsePort {
 public:
  foundation::Result<ResolvedToolProposal> resolve_computer_capability(
      const ComputerActionProposal& proposal, const OwnerCallContext&) override {
    seen.push_back(proposal);
    if (refuse) return foundation::fail("observation_stale", "stale");
    return ResolvedToolProposal{};
  }
  bool refuse = false;
  std::vector<ComputerActionProposal> seen;
};

// One chat's stored attachments; another chat's ids are refused as the store refuses them.
class ChatAttachmentsFixture final : public ChatAttachmentsPort {
 public:
  foundation::Result<std::vector<PersistedAttachment>> list_chat_attachments_by_ids(
      std::string_view session_id, const std::vector<std::string>& ids) override {
    std::vector<PersistedAttachment> found;
    for (const PersistedAttachment& stored : stored_files) {
      if (stored.record.session_id != session_id) {
        return foundation::fail("attachment_session_mismatch", "other chat");
      }
      if (stored.record.attachment_id == ids.front()) found.push_back(stored);
    }
    return found;
  }
  std::vector<PersistedAttachment> stored_files;
};

PersistedAttachment stored_attachment(std::string id, std::string session, fs::path path) {
  PersistedAttachment stored;
  stored.record.attachment_id = std::move(id);
  stored.record.session_id = std::move(session);
  stored.record.content_digest = std::string(64, 'a');
  stored.record.byte_length = 4;
  stored.private_path = path.string();
  return stored;
}

class ComputerActionResolutionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("computer-actions-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    std::ofstream(folder_ / "report.blob") << "data";
    fs::create_symlink(folder_ / "report.blob", folder_ / "link.blob");
    attachments_->stored_files = {
        stored_attachment("attachment_1", "chat_1", folder_ / "link.blob"),
        stored_attachment("attachment_gone", "chat_1", folder_ / "missing.blob"),
        stored_attachment("attachment_pasted", "chat_1", "")};
    ports_.connect(CapabilityFamily::computer_actions,
                   computer_actions_family(computer_, attachments_));
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string resolve(std::string id, std::string_view arguments,
                      std::optional<std::string> session = "chat_1") {
    ToolProposalResolutionContext context;
    context.turn_id = "t-1";
    context.session_id = std::move(session);
    const auto result = resolve_tool_proposal_for_turn_inner(
        {std::move(id), foundation::read_json(arguments).value()}, context, ports_);
    return result ? "ok" : std::string(result.error().diagnostic_code());
  }

  fs::path folder_;
  std::shared_ptr<RecordingComputerUse> computer_ = std::make_shared<RecordingComputerUse>();
  std::shared_ptr<ChatAttachmentsFixture> attachments_ =
      std::make_shared<ChatAttachmentsFixture>();
  CapabilityFamilyPorts ports_;
};

TEST_F(ComputerActionResolutionTest, ReadsEachActionsMembers) {
  struct Case {
    std::string id;
    std::string members;  // besides observationId and pageGeneration
    std::string code;
  };
  const std::vector<Case> cases = {
      {"computer.focus", R"("reference":"e1")", "ok"},
      {"computer.press", R"("reference":" ")", "invalid_arguments"},
      {"computer.submit", "", "invalid_arguments"},
      {"computer.select", R"("reference":"e1","value":"Blue")", "ok"},
      {"computer.select", R"("reference":"e1","value":"")", "invalid_arguments"},
      {"computer.key", R"("reference":"e1","key":"return")", "ok"},
      {"computer.key", R"("reference":"e1","key":"Return")", "invalid_arguments"},
      {"computer.type", R"("reference":"e1","text":"")", "ok"},
      {"computer.type", R"("reference":"e1","text":"  ")", "ok"},
      {"computer.type", R"("reference":"e1","text":5)", "invalid_arguments"},
      {"computer.type", R"("reference":"e1")", "invalid_arguments"},
      {"computer.menu", R"("reference":"e1","command":"save_as")", "ok"},
      {"computer.menu", R"("reference":"e1","command":"quit")", "invalid_arguments"},
      {"computer.scroll", R"("reference":"e1","direction":"down","pages":255)", "ok"},
      {"computer.scroll", R"("reference":"e1","direction":"down","pages":0)", "ok"},
      {"computer.scroll", R"("reference":"e1","direction":"down","pages":256)", "invalid_arguments"},
      {"computer.scroll", R"("reference":"e1","direction":"down","pages":-1)", "invalid_arguments"},
      {"computer.scroll", R"("reference":"e1","direction":"down","pages":1.5)", "invalid_arguments"},
      {"computer.scroll", R"("reference":"e1","direction":"down")", "invalid_arguments"},
      {"computer.drag_drop", R"("sourceReference":"e1","destinationReference":"e2")", "ok"},
      {"computer.drag_drop", R"("sourceReference":"e1","reference":"e2")", "invalid_arguments"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + " " + c.members);
    const std::string arguments = R"({"observationId":"obs_1","pageGeneration":3)" +
                                  (c.members.empty() ? "" : "," + c.members) + "}";
    EXPECT_EQ(resolve(c.id, arguments), c.code);
  }
  const auto first_scroll = std::ranges::find(computer_->seen, ComputerActionKind::scroll,
                                              [](const auto& seen) { return seen.action.kind; });
  ASSERT_NE(first_scroll, computer_->seen.end());
  const ComputerActionProposal& scrolled = *first_scroll;
  EXPECT_EQ(scrolled.action.pages, 255);
  EXPECT_EQ(scrolled.action.direction, computer_use::ScrollDirection::down);
  EXPECT_EQ(scrolled.session_id, "chat_1");
  EXPECT_EQ(scrolled.observation_id, "obs_1");
  EXPECT_EQ(scrolled.page_generation, 3u);
  const ComputerActionProposal& dragged = computer_->seen.back();
  EXPECT_EQ(dragged.action.source_reference, "e1");
  EXPECT_EQ(dragged.action.destination_reference, "e2");
}

TEST_F(ComputerActionResolutionTest, NeedsSessionObservationAndGeneration) {
  const std::string focus = R"("reference":"e1")";
  EXPECT_EQ(resolve("computer.focus", R"({"observationId":"o","pageGeneration":0,)" + focus + "}",
                    std::nullopt),
            "invalid_arguments");
  EXPECT_EQ(resolve("computer.focus", R"({"observationId":"o","pageGeneration":0,)" + focus + "}",
                    ""),
            "invalid_arguments");
  for (const char* generation : {R"("3")", "-1", "2.0", "null"}) {
    SCOPED_TRACE(generation);
    EXPECT_EQ(resolve("computer.focus", R"({"observationId":"o","pageGeneration":)" +
                                            std::string(generation) + "," + focus + "}"),
              "invalid_arguments");
  }
  EXPECT_EQ(resolve("computer.focus", R"({"observationId":"","pageGeneration":1,)" + focus + "}"),
            "invalid_arguments");
  EXPECT_TRUE(computer_->seen.empty());

  computer_->refuse = true;
  EXPECT_EQ(resolve("computer.focus", R"({"observationId":"o","pageGeneration":1,)" + focus + "}"),
            "resolution_failed");
}

TEST_F(ComputerActionResolutionTest, UploadsOnlyTheChatsStoredFile) {
  const auto upload = [&](std::string_view attachment, std::optional<std::string> session =
                                                           "chat_1") {
    return resolve("computer.upload",
                   R"({"observationId":"o","pageGeneration":1,"reference":"e1","attachmentId":")" +
                       std::string(attachment) + R"(","path":"/etc/passwd"})",
                   std::move(session));
  };
  EXPECT_EQ(upload("attachment_1"), "ok");
  const ComputerSelectedFileBinding& file = *computer_->seen.back().action.selected_file;
  EXPECT_EQ(file.attachment_id, "attachment_1");
  EXPECT_EQ(file.canonical_path, fs::canonical(folder_ / "report.blob").string());
  EXPECT_EQ(file.byte_length, 4u);

  EXPECT_EQ(upload("attachment_other"), "resolution_failed");
  EXPECT_EQ(upload("attachment_gone"), "resolution_failed");
  EXPECT_EQ(upload("attachment_pasted"), "resolution_failed");
  EXPECT_EQ(upload("attachment_1", "chat_2"), "resolution_failed");

  CapabilityFamilyPorts without_store;
  without_store.connect(CapabilityFamily::computer_actions,
                        computer_actions_family(computer_, nullptr));
  ToolProposalResolutionContext context;
  context.session_id = "chat_1";
  const auto result = resolve_tool_proposal_for_turn_inner(
      {"computer.upload",
       foundation::read_json(R"({"observationId":"o","pageGeneration":1,"attachmentId":"a"})")
           .value()},
      context, without_store);
  EXPECT_EQ(result.error().diagnostic_code(), "resolver_unavailable");
  EXPECT_EQ(computer_->seen.size(), 1u);
}

TEST_F(ComputerActionResolutionTest, WithoutComputerUseNothingIsRead) {
  const CapabilityFamilyPorts none;
  ToolProposalResolutionContext context;
  const auto result = resolve_tool_proposal_for_turn_inner(
      {"computer.type", foundation::read_json("[]").value()}, context, none);
  EXPECT_EQ(result.error().diagnostic_code(), "resolver_unavailable");
}

}  // namespace
}  // namespace vask::turns::tool_proposals
