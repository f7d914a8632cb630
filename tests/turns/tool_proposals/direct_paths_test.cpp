#include "turns/tool_proposals/direct_paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "execution/files/paths/sensitive_paths.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "support/temp_dir.hpp"
#include "turns/tool_proposals/direct_folder_requests.hpp"
#include "turns/tool_proposals/typed_arguments.hpp"

namespace vask::turns::tool_proposals {
namespace {

namespace fs = std::filesystem;
using foundation::Json;

fs::path real(const fs::path& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  return resolved ? fs::path(resolved.get()) : path;
}

// A home with the links a model could abuse:
//   home/Dokumente/Reports/q1.xlsx  the Documents folder (from user-dirs.dirs)
//   home/Desktop -> outside         a special folder that leaves home
//   home/Downloads/                 present, but user-dirs.dirs points Downloads outside home
//   home/.ssh/id_rsa                a sensitive entry
//   home/link -> .ssh, home/keys.txt -> .ssh/id_rsa, home/loop -> home
//   home/Dokumente/out -> outside, home/Dokumente/music -> home/Music
//   home/docs -> Dokumente          a link to a folder
//   outside/secret.txt              beside home
class DirectPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = real(temp_.path());
    home_ = root_ / "home";
    for (const char* folder : {"home/Dokumente/Reports", "home/Downloads", "home/Music",
                               "home/.ssh", "home/.config", "outside"}) {
      fs::create_directories(root_ / folder);
    }
    std::ofstream(home_ / "Dokumente/Reports/q1.xlsx") << "q1";
    std::ofstream(home_ / ".ssh/id_rsa") << "key";
    std::ofstream(home_ / "notes.txt") << "notes";
    std::ofstream(root_ / "outside/secret.txt") << "secret";
    fs::create_directory_symlink(root_ / "outside", home_ / "Desktop");
    fs::create_directory_symlink(".ssh", home_ / "link");
    fs::create_symlink(".ssh/id_rsa", home_ / "keys.txt");
    fs::create_directory_symlink(home_, home_ / "loop");
    fs::create_directory_symlink(root_ / "outside", home_ / "Dokumente/out");
    fs::create_directory_symlink(home_ / "Music", home_ / "Dokumente/music");
    fs::create_directory_symlink("Dokumente", home_ / "docs");
    std::ofstream(home_ / ".config/user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DOWNLOAD_DIR=\""
        << (root_ / "outside").native() << "\"\n";
    environment_ = platform::Environment(
        {{"HOME", home_.native()},
         {std::string(platform::kIsolatedDataRootVariable), (root_ / "data").native()}});
  }

  NativeHome home() const { return native_home_directory(environment_).value(); }

  // The path a proposal resolves to, relative to the fixture's root, or the error's code. Move
  // gives "source -> destination".
  std::string resolve(std::string_view capability_id, std::string_view arguments_text,
                      std::string_view request) {
    const Json arguments = foundation::read_json(arguments_text).value();
    const NativeHome native = home();
    // Only a read follows a link in the last place; the other tools act on the link itself.
    const auto final_link = capability_id == "files.read" ? execution::files::FinalLink::followed
                                                          : execution::files::FinalLink::kept;
    const auto item = [&](const auto& request_record) -> ToolProposalResult<fs::path> {
      return direct_file_item_path(native, request_record, request, final_link);
    };
    ToolProposalResult<fs::path> path;
    std::string prefix;
    if (capability_id == "files.list") {
      auto list = from_arguments<DirectFileListRequest>(arguments);
      path = list ? direct_folder_path(native, *list, list->choose_folder, request, std::nullopt)
                  : std::unexpected(list.error());
    } else if (capability_id == "files.read") {
      auto read = from_arguments<DirectFileReadRequest>(arguments);
      path = read ? item(*read) : std::unexpected(read.error());
    } else if (capability_id == "files.write") {
      auto write = from_arguments<DirectFileWriteRequest>(arguments);
      path = write ? item(*write) : std::unexpected(write.error());
    } else if (capability_id == "files.trash" || capability_id == "files.delete_permanently") {
      auto trash = from_arguments<DirectFileTrashRequest>(arguments);
      path = trash ? item(*trash) : std::unexpected(trash.error());
    } else if (capability_id == "files.move") {
      auto move = from_arguments<DirectFileMoveRequest>(arguments);
      if (!move) return std::string(move.error().diagnostic_code());
      ToolProposalResult<fs::path> source = item(move->source());
      if (!source) return std::string(source.error().diagnostic_code());
      expect_confined(*source);
      prefix = source->lexically_relative(root_).native() + " -> ";
      path = item(move->destination());
    } else {
      auto ls = resolve_direct_registered_ls(arguments, request, std::nullopt, environment_);
      path = ls ? ToolProposalResult<fs::path>(ls->folder) : std::unexpected(ls.error());
    }
    if (!path) return std::string(path.error().diagnostic_code());
    expect_confined(*path);
    return prefix + path->lexically_relative(root_).native();
  }

  void expect_confined(const fs::path& path) const {
    EXPECT_TRUE(execution::files::path_is_within(path, home_)) << path;
    EXPECT_TRUE(
        execution::files::ensure_sensitive_path_allowed_in_home(path, home().folders, false))
        << path;
    // Canonical up to its longest existing prefix.
    fs::path existing = path;
    while (!fs::exists(fs::symlink_status(existing))) existing = existing.parent_path();
    EXPECT_EQ(real(existing), existing) << path;
  }

  test_support::TempDir temp_;
  fs::path root_;
  fs::path home_;
  platform::Environment environment_;
};

TEST_F(DirectPathsTest, ModelArgumentsResolveInsideHomeOrAreRefused) {
  struct Case {
    const char* capability_id;
    const char* arguments;
    const char* request;
    const char* expected;
  };
  const Case cases[] = {
      // Valid forms.
      {"files.read", R"({"location":"documents","relativePath":"Reports/q1.xlsx"})",
       "open Reports/q1.xlsx", "home/Dokumente/Reports/q1.xlsx"},
      {"files.read", R"({"exactPath":"~/Dokumente/Reports/q1.xlsx"})",
       "read ~/Dokumente/Reports/q1.xlsx.", "home/Dokumente/Reports/q1.xlsx"},
      {"files.read", R"(["home","notes.txt",null,10])", "show notes.txt", "home/notes.txt"},
      {"files.write", R"({"location":"home","relativePath":"new/x.md","content":"hi"})",
       "write (new/x.md)", "resolution_failed"},
      {"files.write", R"({"location":"home","relativePath":"Music/x.md","content":"hi"})",
       "write `Music/x.md`", "home/Music/x.md"},
      {"files.write", R"({"exactPath":"~/docs/new.md","content":""})", "make ~/docs/new.md",
       "home/Dokumente/new.md"},
      {"files.trash", R"({"location":"home","relativePath":"notes.txt"})", "bin notes.txt",
       "home/notes.txt"},
      {"files.delete_permanently", R"({"exactPath":"~/notes.txt"})", "erase ~/notes.txt",
       "home/notes.txt"},
      {"files.move",
       R"({"sourceLocation":"home","sourceRelativePath":"notes.txt",)"
       R"("destinationExactPath":"~/Music/notes.txt"})",
       "move notes.txt to ~/Music/notes.txt", "home/notes.txt -> home/Music/notes.txt"},
      {"files.list", R"({"location":"documents"})", "list my documents", "home/Dokumente"},
      {"files.list", R"({"location":"home","relativePath":"Dokumente/Reports"})", "list it",
       "home/Dokumente/Reports"},
      {"files.list", R"({"exactPath":"~"})", "list ~ please", "home"},
      {"files.list", R"({"exactPath":"~/Music"})", "list ~/Music", "home/Music"},
      {"system.registered_tool.run", R"({"toolId":"system.ls","location":"home"})", "ls", "home"},
      // Invalid combinations and paths the user did not write.
      {"files.read", R"({"exactPath":"~/notes.txt"})", "read my notes", "invalid_arguments"},
      {"files.read", R"({"exactPath":"~/notes.txt"})", "read ~/notes.txt2", "invalid_arguments"},
      {"files.read", R"({"location":"home","relativePath":"notes.txt","exactPath":"~/notes.txt"})",
       "notes.txt ~/notes.txt", "invalid_arguments"},
      {"files.read", R"({"relativePath":"notes.txt"})", "notes.txt", "invalid_arguments"},
      {"files.read", R"({"location":"home"})", "notes.txt", "invalid_arguments"},
      {"files.read", R"({"location":"home","relativePath":"a/../notes.txt"})", "a/../notes.txt",
       "invalid_arguments"},
      {"files.read", R"({"location":"home","relativePath":"./notes.txt"})", "./notes.txt",
       "invalid_arguments"},
      {"files.read", R"({"location":"home","relativePath":"/notes.txt"})", "/notes.txt",
       "invalid_arguments"},
      {"files.read", R"({"location":"home","relativePath":""})", "", "invalid_arguments"},
      {"files.read", R"({"exactPath":"~/../etc"})", "~/../etc", "invalid_arguments"},
      {"files.read", R"({"exactPath":"~other/x"})", "~other/x", "invalid_arguments"},
      {"files.read", R"({"exactPath":"notes.txt"})", "notes.txt", "invalid_arguments"},
      {"files.read", R"({"location":"Home","relativePath":"notes.txt"})", "notes.txt",
       "invalid_arguments"},
      {"files.read", R"({"exactPath":"~/notes.txt","extra":1})", "~/notes.txt",
       "invalid_arguments"},
      {"files.delete_permanently", R"({"path":"~/notes.txt"})", "~/notes.txt", "invalid_arguments"},
      {"files.list", R"({"location":"home","chooseFolder":true})", "x", "invalid_arguments"},
      {"files.list", R"({"relativePath":"Music"})", "Music", "invalid_arguments"},
      {"files.list", R"({})", "x", "invalid_arguments"},
      {"files.list", R"({"chooseFolder":true})", "x", "native_selection_required"},
      {"files.list", R"({"location":"home","relativePath":"notes.txt"})", "x", "invalid_arguments"},
      {"files.list", R"({"exactPath":"~/docs"})", "list ~/docs", "invalid_arguments"},
      {"files.list", R"({"location":"documents","relativePath":"music"})", "x",
       "invalid_arguments"},
      {"system.registered_tool.run", R"({"toolId":"system.cat","location":"home"})", "x",
       "invalid_arguments"},
      // Links out of home, into sensitive entries, missing entries and outside paths.
      {"files.read", R"({"location":"home","relativePath":"link/id_rsa"})", "link/id_rsa",
       "resolution_failed"},
      {"files.write", R"({"location":"home","relativePath":"link/new","content":"x"})", "link/new",
       "resolution_failed"},
      {"files.read", R"({"location":"home","relativePath":"keys.txt"})", "keys.txt",
       "resolution_failed"},
      {"files.read", R"({"exactPath":"~/.ssh/id_rsa"})", "~/.ssh/id_rsa", "resolution_failed"},
      {"files.read", R"({"location":"home","relativePath":"loop/.ssh/id_rsa"})", "loop/.ssh/id_rsa",
       "resolution_failed"},
      {"files.read", R"({"location":"home","relativePath":"loop/notes.txt"})", "loop/notes.txt",
       "home/notes.txt"},
      {"files.read", R"({"location":"desktop","relativePath":"secret.txt"})", "secret.txt",
       "resolution_failed"},
      {"files.read", R"({"location":"downloads","relativePath":"secret.txt"})", "secret.txt",
       "resolution_failed"},
      {"files.read", R"({"location":"documents","relativePath":"out/secret.txt"})",
       "out/secret.txt", "resolution_failed"},
      {"files.trash", R"({"exactPath":"/etc/hostname"})", "trash /etc/hostname",
       "resolution_failed"},
      {"files.move",
       R"({"sourceExactPath":"~/notes.txt","destinationLocation":"home",)"
       R"("destinationRelativePath":"link/notes.txt"})",
       "~/notes.txt link/notes.txt", "resolution_failed"},
      {"files.list", R"({"location":"desktop"})", "x", "resolution_failed"},
      {"files.list", R"({"exactPath":"~/link"})", "~/link", "resolution_failed"},
      {"files.list", R"({"exactPath":"~/.ssh"})", "~/.ssh", "resolution_failed"},
      {"files.list", R"({"exactPath":"~/missing"})", "~/missing", "resolution_failed"},
      {"files.list", R"({"location":"documents","relativePath":"out"})", "x", "resolution_failed"},
      {"files.list", R"({"location":"home","relativePath":"link"})", "x", "resolution_failed"},
      {"system.registered_tool.run", R"({"toolId":"system.ls","exactPath":"/etc"})", "ls /etc",
       "resolution_failed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve(c.capability_id, c.arguments, c.request), c.expected)
        << c.capability_id << " " << c.arguments;
  }
}

TEST_F(DirectPathsTest, PickedFolderMustAgreeWithTheNamedFolder) {
  const NativeHome native = home();
  DirectItemPlace documents{NativeSpecialFolder::documents, std::nullopt, std::nullopt};
  EXPECT_EQ(direct_folder_path(native, documents, false, "x", home_ / "docs").error(),
            ToolProposalError::invalid_arguments());
  EXPECT_EQ(direct_folder_path(native, documents, false, "x", home_ / "Dokumente").value(),
            home_ / "Dokumente");
  EXPECT_EQ(direct_folder_path(native, documents, false, "x", home_ / "Music").error(),
            ToolProposalError::invalid_arguments());

  DirectItemPlace exact{std::nullopt, std::nullopt, "~/Music"};
  EXPECT_EQ(direct_folder_path(native, exact, false, "~/Music", home_ / "Music").value(),
            home_ / "Music");
  EXPECT_EQ(direct_folder_path(native, exact, false, "~/Music", home_).error(),
            ToolProposalError::invalid_arguments());

  const DirectItemPlace none;
  EXPECT_EQ(direct_folder_path(native, none, true, std::nullopt, home_ / "Music").value(),
            home_ / "Music");
  EXPECT_EQ(direct_folder_path(native, none, true, std::nullopt, root_ / "outside").error(),
            ToolProposalError::resolution_failed());
}

TEST_F(DirectPathsTest, FolderPickerIsAskedForOnlyWhenTheModelChoseIt) {
  struct Case {
    const char* capability_id;
    const char* arguments;
    const char* expected;
  };
  const Case cases[] = {
      {"files.list", R"({"chooseFolder":true})", "choose_folder"},
      {"files.list", R"({"location":"home"})", "not_needed"},
      {"files.list", R"({"exactPath":"~/Music"})", "not_needed"},
      {"files.list", R"({"exactPath":"~/docs"})", "invalid_arguments"},
      {"files.list", R"({"exactPath":"~/link"})", "resolution_failed"},
      {"files.list", R"({"location":"home","chooseFolder":true})", "invalid_arguments"},
      {"files.list", R"({"relativePath":"Music"})", "invalid_arguments"},
      {"files.list", R"({})", "invalid_arguments"},
      {"files.list", R"({"path":"~"})", "invalid_arguments"},
      {"system.registered_tool.run", R"({"toolId":"system.ls","chooseFolder":true})",
       "choose_folder"},
      {"system.registered_tool.run", R"({"toolId":"system.cat","chooseFolder":true})",
       "not_needed"},
      {"files.read", R"({"chooseFolder":true})", "not_needed"},
  };
  for (const Case& c : cases) {
    const auto decision = direct_tool_proposal_folder_picker_request(
        {c.capability_id, foundation::read_json(c.arguments).value()}, environment_);
    const std::string got =
        !decision
            ? std::string(decision.error().diagnostic_code())
            : (*decision == FolderPickerDecision::choose_folder ? "choose_folder" : "not_needed");
    EXPECT_EQ(got, c.expected) << c.capability_id << " " << c.arguments;
  }
}

TEST_F(DirectPathsTest, RegisteredLsCarriesItsTimeout) {
  const auto ls = resolve_direct_registered_ls(
      foundation::read_json(R"({"toolId":"system.ls","exactPath":"~/Music","timeoutMs":5})")
          .value(),
      "ls ~/Music", std::nullopt, environment_);
  ASSERT_TRUE(ls);
  EXPECT_EQ(ls->folder, home_ / "Music");
  EXPECT_EQ(ls->timeout_ms, 5u);
}

TEST(NativeHomeDirectoryTest, HomeMustBeAnExistingFolderOtherThanTheRoot) {
  test_support::TempDir temp;
  std::ofstream(temp.path() / "file") << "x";
  const std::string data = (temp.path() / "data").native();
  const std::string isolated(platform::kIsolatedDataRootVariable);
  for (const std::string home :
       {std::string("/"), std::string(""), std::string("relative"),
        (temp.path() / "missing").native(), (temp.path() / "file").native()}) {
    const auto resolved = native_home_directory(platform::Environment(
        std::map<std::string, std::string, std::less<>>{{"HOME", home}, {isolated, data}}));
    ASSERT_FALSE(resolved) << home;
    EXPECT_EQ(resolved.error(), ToolProposalError::resolution_failed());
  }
  fs::create_directory_symlink(temp.path(), temp.path() / "alias");
  const auto aliased =
      native_home_directory(platform::Environment(std::map<std::string, std::string, std::less<>>{
          {"HOME", (temp.path() / "alias").native()}, {isolated, data}}));
  ASSERT_TRUE(aliased);
  EXPECT_EQ(aliased->folders.home, real(temp.path()));
}

TEST(ExpandDirectHomePathTest, ExpandsOnlyATildeWithPlainNames) {
  const fs::path home = "/home/ada";
  EXPECT_EQ(expand_direct_home_path(home, "~").value(), home);
  EXPECT_EQ(expand_direct_home_path(home, "~/").value(), home);
  EXPECT_EQ(expand_direct_home_path(home, "~/Reports/q1.xlsx").value(), home / "Reports/q1.xlsx");
  EXPECT_EQ(expand_direct_home_path(home, "~other/x").value(), "~other/x");
  EXPECT_EQ(expand_direct_home_path(home, "").value(), "");
  for (const char* path : {"~/../etc", "~/a/./b", "~//etc", "\xff"}) {
    EXPECT_EQ(expand_direct_home_path(home, path).error(), ToolProposalError::invalid_arguments())
        << path;
  }
}

TEST(TrustedRootTest, InjectsOnlyARootTheModelDidNotWrite) {
  const Json arguments = foundation::read_json(R"({"title":"t"})").value();
  EXPECT_EQ(inject_trusted_root(arguments, std::nullopt, "destinationRoot").value(), arguments);
  EXPECT_EQ(foundation::write_compact_json(
                inject_trusted_root(arguments, fs::path("/root/out"), "destinationRoot").value()),
            R"({"title":"t","destinationRoot":"/root/out"})");
  const Json supplied =
      foundation::read_json(R"({"destinationRoot":"/root/out","title":"t"})").value();
  EXPECT_EQ(inject_trusted_root(supplied, fs::path("/root/out"), "destinationRoot").error(),
            ToolProposalError::invalid_arguments());
  EXPECT_EQ(inject_trusted_root(Json::array(), fs::path("/r"), "qualificationRoot").error(),
            ToolProposalError::invalid_arguments());
  EXPECT_EQ(inject_trusted_root(arguments, fs::path(""), "destinationRoot").error(),
            ToolProposalError::native_path_unavailable());
  EXPECT_EQ(trusted_root_string(fs::path("/r/\xff")).error(),
            ToolProposalError::native_path_unavailable());
}

TEST(FileCapabilityTest, ExactlyTheSixFileCapabilities) {
  for (const char* id : {"files.read", "files.list", "files.move", "files.write", "files.trash",
                         "files.delete_permanently"}) {
    EXPECT_TRUE(is_file_capability(id)) << id;
  }
  for (const char* id : {"Files.read", "files.read ", "files.copy", "system.ls"}) {
    EXPECT_FALSE(is_file_capability(id)) << id;
  }
}

}  // namespace
}  // namespace vask::turns::tool_proposals
