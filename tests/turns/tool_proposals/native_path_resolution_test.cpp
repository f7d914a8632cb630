#include "turns/tool_proposals/native_path_resolution.hpp"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "support/temp_dir.hpp"
#include "turns/tool_proposals/file_family_resolution.hpp"
#include "turns/tool_proposals/proposal_fixtures.hpp"

namespace vask::turns::tool_proposals {
namespace {

namespace fs = std::filesystem;
using foundation::Json;

// Records what reaches the family and answers with an empty resolution.
class RecordingFamily final : public CapabilityFamilyResolver {
 public:
  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    proposals.push_back(std::move(proposal));
    contexts.push_back(context);
    return ResolvedToolProposal{};
  }

  std::vector<CapabilityToolProposal> proposals;
  std::vector<ToolProposalResolutionContext> contexts;
};

// A home with Documents, Downloads, a sibling "Documents2", a sensitive .ssh and a link to it:
//   root/home/Documents/notes/a.txt, root/home/Documents2/b.txt, root/home/Downloads/
//   root/home/.ssh/id_rsa, root/home/link -> .ssh, root/outside/c.txt
class NativePathResolutionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(temp_.path());
    home_ = root_ / "home";
    for (const char* folder : {"home/Documents/notes", "home/Documents2", "home/Downloads",
                               "home/.ssh", "outside", "state"}) {
      fs::create_directories(root_ / folder);
    }
    std::ofstream(home_ / "Documents/notes/a.txt") << "a";
    std::ofstream(home_ / "Documents2/b.txt") << "b";
    std::ofstream(home_ / ".ssh/id_rsa") << "key";
    std::ofstream(root_ / "outside/c.txt") << "c";
    fs::create_directory_symlink(".ssh", home_ / "link");
    environment_ = platform::Environment(
        {{"HOME", home_.native()},
         {std::string(platform::kIsolatedDataRootVariable), (root_ / "data").native()}});
    family_ = std::make_shared<RecordingFamily>();
    for (CapabilityFamily family :
         {CapabilityFamily::files, CapabilityFamily::artifact_tools,
          CapabilityFamily::office_deliverables, CapabilityFamily::apple_apps}) {
      ports_.connect(family, family_);
    }
  }

  ToolProposalResult<ResolvedToolProposal> resolve(std::string capability_id,
                                                   std::string_view arguments,
                                                   std::optional<std::string> request,
                                                   std::optional<fs::path> picked = std::nullopt) {
    NativePathResolutionInputs inputs;
    inputs.turn_id = "t-1";
    inputs.proposal_number = 3;
    inputs.goal_id = "g1";
    inputs.artifact_state_root = root_ / "state";
    inputs.user_request = std::move(request);
    inputs.picked_folder = std::move(picked);
    CapabilityToolProposal proposal{capability_id, foundation::read_json(arguments).value()};
    const auto manifest = testing::manifest_of({capability_id});
    return resolve_tool_proposal_for_turn_with_native_paths(
        std::move(proposal), inputs, manifest, environment_, deliverable_argument_models(),
        ports_);
  }

  std::string recorded_arguments() const {
    std::string text = foundation::write_compact_json(family_->proposals.back().arguments);
    const std::string prefix = root_.native();
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix)) {
      text.replace(at, prefix.size(), "ROOT");
    }
    return text;
  }

  test_support::TempDir temp_;
  fs::path root_;
  fs::path home_;
  platform::Environment environment_;
  std::shared_ptr<RecordingFamily> family_;
  CapabilityFamilyPorts ports_;
};

TEST_F(NativePathResolutionTest, FileCapabilitiesGetTheFileToolsOwnRequests) {
  const std::string request = "Tidy notes/a.txt in my documents, and " + home_.native() +
                              "/Documents2/b.txt and " + home_.native() + "/Documents2/new.md";
  struct RewriteCase {
    const char* capability;
    std::string arguments;
    const char* expected;
  };
  const RewriteCase cases[] = {
      {"files.read", R"({"location":"documents","relativePath":"notes/a.txt"})",
       R"({"path":"ROOT/home/Documents/notes/a.txt","maxBytes":2097152})"},
      {"files.write",
       R"({"exactPath":")" + home_.native() + R"(/Documents2/new.md","content":"hi"})",
       R"({"path":"ROOT/home/Documents2/new.md","content":"hi"})"},
      {"files.trash", R"({"location":"documents","relativePath":"notes/a.txt"})",
       R"({"path":"ROOT/home/Documents/notes/a.txt"})"},
      {"files.delete_permanently", R"({"location":"documents","relativePath":"notes/a.txt"})",
       R"({"path":"ROOT/home/Documents/notes/a.txt"})"},
      {"files.list", R"({"location":"documents","maxEntries":10000})",
       R"({"path":"ROOT/home/Documents","maxEntries":10000})"},
      {"files.move",
       R"({"sourceLocation":"documents","sourceRelativePath":"notes/a.txt","destinationExactPath":")" +
           home_.native() + R"(/Documents2/b.txt"})",
       R"({"sourcePath":"ROOT/home/Documents/notes/a.txt","destinationPath":"ROOT/home/Documents2/b.txt"})"},
  };
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(c.capability);
    const auto resolved = resolve(c.capability, c.arguments, request);
    ASSERT_TRUE(resolved) << resolved.error().debug_rendering();
    EXPECT_EQ(family_->proposals.back().capability_id, c.capability);
    EXPECT_EQ(recorded_arguments(), c.expected);
    const ToolProposalResolutionContext& context = family_->contexts.back();
    EXPECT_EQ(context.proposed_action_id, "action-3");
    EXPECT_EQ(context.idempotency_key, "t-1/action-3");
    EXPECT_FALSE(context.trusted_root);
  }
}

TEST_F(NativePathResolutionTest, PathsLeavingHomeOrReachingSensitiveEntriesAreRefused) {
  struct RefusalCase {
    const char* name;
    const char* capability;
    std::string arguments;
    std::string request;
    std::optional<fs::path> picked;
    const char* code;
  };
  const std::string link_key = home_.native() + "/link/id_rsa";
  const std::string outside = (root_ / "outside/c.txt").native();
  const RefusalCase cases[] = {
      {"link to .ssh", "files.read", R"({"exactPath":")" + link_key + R"("})", "read " + link_key,
       std::nullopt, "resolution_failed"},
      {"outside home", "files.read", R"({"exactPath":")" + outside + R"("})", "read " + outside,
       std::nullopt, "resolution_failed"},
      {"Documents2 is not Documents", "files.list", R"({"location":"documents"})",
       "list my documents", home_ / "Documents2", "invalid_arguments"},
      {"path the user never typed", "files.read",
       R"({"location":"documents","relativePath":"notes/a.txt"})", "read something",
       std::nullopt, "invalid_arguments"},
      {"read bound", "files.read",
       R"({"location":"documents","relativePath":"notes/a.txt","maxBytes":16777217})",
       "read notes/a.txt", std::nullopt, "invalid_arguments"},
      {"list bound", "files.list", R"({"location":"documents","maxEntries":0})", "list",
       std::nullopt, "invalid_arguments"},
      {"export needs a native selection", "artifacts.export", R"({})", "export",
       std::nullopt, "native_selection_required"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t recorded = family_->proposals.size();
    const auto resolved = resolve(c.capability, c.arguments, c.request, c.picked);
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error().diagnostic_code(), c.code);
    EXPECT_EQ(family_->proposals.size(), recorded);
  }
  // Without the user's words no path can be bound.
  EXPECT_EQ(resolve("files.read", R"({"location":"documents","relativePath":"notes/a.txt"})",
                    std::nullopt),
            std::unexpected(ToolProposalError::invalid_arguments()));
}

TEST_F(NativePathResolutionTest, TrustedRootsAndListings) {
  ASSERT_TRUE(resolve("artifacts.create", R"({"title":"x"})", "make a note"));
  EXPECT_EQ(family_->contexts.back().trusted_root, root_ / "state");

  ASSERT_TRUE(resolve("deliverables.export_financial_xlsx", R"({})", std::nullopt));
  EXPECT_EQ(family_->contexts.back().trusted_root, home_ / "Downloads");

  ASSERT_TRUE(resolve("apple.notes.read", R"({})", "read my notes"));
  EXPECT_FALSE(family_->contexts.back().trusted_root);

  ASSERT_TRUE(resolve("system.registered_tool.run",
                      R"({"toolId":"system.ls","location":"documents"})", "list documents"));
  ASSERT_TRUE(family_->contexts.back().resolved_registered_listing);
  EXPECT_EQ(family_->contexts.back().resolved_registered_listing->folder, home_ / "Documents");
  EXPECT_EQ(family_->contexts.back().trusted_root, root_ / "state");

  ASSERT_TRUE(resolve("system.registered_tool.run", R"({"toolId":"system.ls "})", "list"));
  EXPECT_FALSE(family_->contexts.back().resolved_registered_listing);
}

TEST_F(NativePathResolutionTest, FileFamilyBindsTheEntryFoundInHome) {
  ports_.connect(CapabilityFamily::files,
                 file_family(execution::files::HomeFolders::resolve(environment_).value()));
  const std::string request = "read notes/a.txt from my documents";
  const auto read =
      resolve("files.read", R"({"location":"documents","relativePath":"notes/a.txt"})", request);
  ASSERT_TRUE(read) << read.error().debug_rendering();
  EXPECT_EQ(read->arguments.capability_id, "files.read");
  EXPECT_EQ(read->arguments.value.at("path"), (home_ / "Documents/notes/a.txt").native());
  EXPECT_EQ(read->effect.proposed_action_id, "action-3");
  EXPECT_EQ(read->effect.idempotency_key, "t-1/action-3");

  const auto removed = resolve("files.delete_permanently",
                               R"({"location":"documents","relativePath":"notes/a.txt"})", request);
  ASSERT_TRUE(removed) << removed.error().debug_rendering();
  EXPECT_EQ(removed->arguments.capability_id, "files.delete_permanently");
  EXPECT_TRUE(fs::exists(home_ / "Documents/notes/a.txt"));

  // A new file cannot be read: the resolver's refusal is a bare resolution failure.
  const auto missing = resolve("files.read",
                               R"({"location":"documents","relativePath":"notes/none.txt"})",
                               "read notes/none.txt");
  EXPECT_EQ(missing, std::unexpected(ToolProposalError::resolution_failed()));
}

// The tools that change an item act on a link in the last place of its path, never on what the
// link points to: ~/Desktop/report.txt -> ../Documents/report.txt.
TEST_F(NativePathResolutionTest, MutatingToolsBindAFinalLinkItselfNotItsTarget) {
  ports_.connect(CapabilityFamily::files,
                 file_family(execution::files::HomeFolders::resolve(environment_).value()));
  fs::create_directories(home_ / "Desktop");
  std::ofstream(home_ / "Documents/report.txt") << "report";
  fs::create_symlink("../Documents/report.txt", home_ / "Desktop/report.txt");
  fs::create_symlink("../Documents/gone.txt", home_ / "Desktop/gone.txt");
  const std::string link = (home_ / "Desktop/report.txt").native();
  const std::string request =
      "tidy ~/Desktop/report.txt ~/Desktop/gone.txt ~/Documents/report.txt ~/Documents/moved.txt";

  struct LinkCase {
    const char* capability;
    std::string arguments;
    const char* bound_path;  // the path member of the resolved call; null: refused
    const char* path_key;
    const char* identity_key;
  };
  const LinkCase cases[] = {
      {"files.write", R"({"exactPath":"~/Desktop/report.txt","content":"new"})", nullptr, "path",
       "replaces"},
      {"files.move",
       R"({"sourceExactPath":"~/Desktop/report.txt","destinationExactPath":"~/Documents/moved.txt"})",
       "Desktop/report.txt", "sourcePath", "source"},
      {"files.move",
       R"({"sourceExactPath":"~/Documents/report.txt","destinationExactPath":"~/Desktop/gone.txt"})",
       nullptr, "sourcePath", "source"},
      {"files.trash", R"({"exactPath":"~/Desktop/report.txt"})", "Desktop/report.txt", "path",
       "target"},
      {"files.delete_permanently", R"({"exactPath":"~/Desktop/report.txt"})",
       "Desktop/report.txt", "path", "target"},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(std::string(c.capability) + " " + c.arguments);
    const auto resolved = resolve(c.capability, c.arguments, request);
    if (c.bound_path == nullptr) {
      EXPECT_EQ(resolved, std::unexpected(ToolProposalError::resolution_failed()));
      continue;
    }
    ASSERT_TRUE(resolved) << resolved.error().debug_rendering();
    EXPECT_EQ(resolved->arguments.value.at(c.path_key), (home_ / c.bound_path).native());
    EXPECT_EQ(resolved->arguments.value.at(c.identity_key).at("kind"), "link");
  }
  EXPECT_EQ(fs::read_symlink(link), "../Documents/report.txt");
  EXPECT_TRUE(fs::exists(home_ / "Documents/report.txt"));
}

TEST(CapabilityFamilyResolutionTest, DispatchAndUnavailableFamilies) {
  CapabilityFamilyPorts ports;
  const ToolProposalResolutionContext context;
  for (const char* id : {"artifacts.inspect", "computer.observe", "system.runtime_status",
                         "Files.read", "files.read ", "terminal.exec"}) {
    EXPECT_EQ(resolve_tool_proposal_for_turn_inner({id, Json::object()}, context, ports),
              std::unexpected(ToolProposalError::resolver_unavailable(id)))
        << id;
  }
  EXPECT_EQ(ToolProposalError::resolver_unavailable("artifacts.inspect").sentence(),
            "accepted capability artifacts.inspect has no native resolver");
  EXPECT_EQ(capability_family("files.delete_permanently"), CapabilityFamily::files);
  EXPECT_EQ(capability_family("channel.remote.message.send"), CapabilityFamily::remote_channels);
  EXPECT_TRUE(is_a6_capability("code.apply_patch"));
  EXPECT_FALSE(is_a6_capability("artifacts.inspect"));
}

TEST(CapabilityFamilyResolutionTest, RequiredStringKeepsTheTextAsWritten) {
  const Json arguments =
      foundation::read_json(R"({"blank":"  ","line":"\n","word":" a ","number":5})").value();
  EXPECT_FALSE(required_string(arguments, "blank"));
  EXPECT_FALSE(required_string(arguments, "line"));
  EXPECT_FALSE(required_string(arguments, "number"));
  EXPECT_FALSE(required_string(arguments, "missing"));
  EXPECT_EQ(required_string(arguments, "word"), " a ");
}

}  // namespace
}  // namespace vask::turns::tool_proposals
