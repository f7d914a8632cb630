#include "execution/files/file_capabilities.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "execution/files/file_home_fixture.hpp"
#include "execution/files/file_registry_fixture.hpp"
#include "execution/files/file_resolver.hpp"
#include "execution/files/internal/file_verifiers.hpp"
#include "foundation/digest.hpp"

namespace vask::execution::files {
namespace {

namespace fs = std::filesystem;
using foundation::Json;
using receipts::NativeReceiptStatus;
using resolver::ResolvedFileCall;
using testing::FileHome;
using testing::file_context;

class FileCapabilities : public ::testing::Test {
 protected:
  FileCapabilities() {
    HomeFolders folders = home_.folders();
    folders.trash_dir = home_.home() / ".local/share/Trash";
    folders_ = folders;
    registry_.emplace(testing::file_registry(home_.journal_root(), {folders, {}}));
  }

  // Runs the call and expects a fresh, verified receipt; gives the native result.
  Json run_verified(const FileResult<ResolvedFileCall>& call) {
    EXPECT_TRUE(call.has_value()) << call.error().code;
    if (!call) return nullptr;
    auto result = testing::run_file_call(*registry_, *call);
    EXPECT_TRUE(result.has_value()) << result.error().message();
    if (!result) return nullptr;
    EXPECT_EQ(result->receipt.status, NativeReceiptStatus::success)
        << result->receipt.failure_code.value_or("") << " "
        << result->receipt.failure_detail.value_or("");
    EXPECT_FALSE(result->replayed);
    return result->native_result.value_or(nullptr);
  }

  // Runs the call and gives the failure code of its receipt.
  std::string run_failed(const FileResult<ResolvedFileCall>& call) {
    EXPECT_TRUE(call.has_value()) << call.error().code;
    if (!call) return "";
    auto result = testing::run_file_call(*registry_, *call);
    EXPECT_TRUE(result.has_value()) << result.error().message();
    if (!result) return "";
    EXPECT_EQ(result->receipt.status, NativeReceiptStatus::failed);
    return result->receipt.failure_code.value_or("");
  }

  resolver::FileEffectContext context(const std::string& key) { return file_context(key); }

  FileHome home_;
  HomeFolders folders_;
  std::optional<direct::DirectExecution> registry_;
};

TEST_F(FileCapabilities, WriteReadMoveListTrashAndDeleteEachEndVerified) {
  const fs::path docs = home_.home() / "Documents";

  Json written = run_verified(
      resolver::resolve_file_write(context("k-write"), {"~/Documents/plan.txt", "step one\n"},
                                   folders_));
  EXPECT_EQ(written["contentSha256"], foundation::sha256_hex("step one\n"));
  EXPECT_EQ(FileHome::read(docs / "plan.txt"), "step one\n");

  Json read = run_verified(
      resolver::resolve_file_read(context("k-read"), {"~/Documents/plan.txt", 64}, folders_));
  EXPECT_EQ(read["text"], "step one\n");
  EXPECT_EQ(read["byteCount"], 9);
  EXPECT_EQ(read["truncated"], false);

  Json moved = run_verified(resolver::resolve_file_move(
      context("k-move"), {"~/Documents/plan.txt", "~/Documents/Reports/plan.txt"}, folders_));
  EXPECT_EQ(moved["destinationPath"], (docs / "Reports/plan.txt").string());
  EXPECT_FALSE(fs::exists(docs / "plan.txt"));

  Json listed = run_verified(
      resolver::resolve_file_list(context("k-list"), {"~/Documents/Reports", 10}, folders_));
  EXPECT_EQ(listed["entryCount"], 1);
  EXPECT_EQ(listed["entries"][0], Json::parse(R"({"name":"plan.txt","kind":"file","bytes":9})"));

  Json trashed = run_verified(
      resolver::resolve_file_trash(context("k-trash"), {"~/Documents/Reports/plan.txt"},
                                   folders_));
  const fs::path trash = folders_.trash_dir;
  EXPECT_EQ(trashed["trashPath"], (trash / "files/plan.txt").string());
  EXPECT_EQ(FileHome::read(trash / "files/plan.txt"), "step one\n");
  const std::string info = FileHome::read(trash / "info/plan.txt.trashinfo");
  EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + (docs / "Reports/plan.txt").string() +
                               "\nDeletionDate="))
      << info;

  run_verified(resolver::resolve_file_delete_permanently(context("k-delete"),
                                                         {"~/Documents/notes.txt"}, folders_));
  EXPECT_FALSE(fs::exists(docs / "notes.txt"));
}

TEST_F(FileCapabilities, ARepeatedCallReplaysItsReceiptAndTouchesNothing) {
  auto call = resolver::resolve_file_write(context("k-once"), {"~/Documents/once.txt", "first"},
                                           folders_);
  run_verified(call);
  FileHome::write(home_.home() / "Documents/once.txt", "edited by the user");

  auto repeat = testing::run_file_call(*registry_, *call);
  ASSERT_TRUE(repeat.has_value()) << repeat.error().message();
  EXPECT_TRUE(repeat->replayed);
  EXPECT_EQ(repeat->receipt.status, NativeReceiptStatus::success);
  EXPECT_EQ(FileHome::read(home_.home() / "Documents/once.txt"), "edited by the user");
}

TEST_F(FileCapabilities, ALinkSwappedInAfterResolutionIsRefusedAndTheOutsideIsUnchanged) {
  const fs::path reports = home_.home() / "Documents/Reports";
  auto write = resolver::resolve_file_write(context("k-swap-write"),
                                            {"~/Documents/Reports/secret.txt", "overwritten"},
                                            folders_);
  auto read = resolver::resolve_file_read(context("k-swap-read"),
                                          {"~/Documents/notes.txt", 64}, folders_);
  fs::rename(reports, home_.home() / "Documents/Reports-moved");
  fs::create_directory_symlink(home_.outside(), reports);
  fs::rename(home_.home() / "Documents/notes.txt", home_.home() / "Documents/notes-moved.txt");
  fs::create_symlink(home_.outside() / "secret.txt", home_.home() / "Documents/notes.txt");

  EXPECT_EQ(run_failed(write), "files_target_changed");
  EXPECT_EQ(run_failed(read), "files_target_changed");
  EXPECT_EQ(FileHome::read(home_.outside() / "secret.txt"), "outside secret");
}

TEST_F(FileCapabilities, ARefusedMutationLeavesItsTargetAsItWas) {
  fs::create_directories(home_.home() / "Documents/Full/inner");
  auto replace = resolver::resolve_file_write(context("k-replace"),
                                              {"~/Documents/notes.txt", "replacement"}, folders_);
  FileHome::write(home_.home() / "Documents/notes.txt", "changed by the user meanwhile");
  auto delete_full = resolver::resolve_file_delete_permanently(context("k-full"),
                                                               {"~/Documents/Full"}, folders_);
  FileHome::write(home_.home() / "Documents/Reports/taken.txt", "taken");
  auto move = resolver::resolve_file_move(
      context("k-move-late"), {"~/Documents/Reports/taken.txt", "~/Documents/late.txt"},
      folders_);
  FileHome::write(home_.home() / "Documents/late.txt", "arrived after resolution");

  EXPECT_EQ(run_failed(replace), "files_target_changed");
  EXPECT_EQ(run_failed(delete_full), "files_delete_folder_not_empty");
  EXPECT_EQ(run_failed(move), "files_destination_exists");
  EXPECT_EQ(FileHome::read(home_.home() / "Documents/notes.txt"), "changed by the user meanwhile");
  EXPECT_TRUE(fs::exists(home_.home() / "Documents/Full/inner"));
  EXPECT_EQ(FileHome::read(home_.home() / "Documents/late.txt"), "arrived after resolution");
  EXPECT_TRUE(fs::exists(home_.home() / "Documents/Reports/taken.txt"));
}

TEST_F(FileCapabilities, ReadCutsOnACharacterBoundaryAndRefusesBinary) {
  FileHome::write(home_.home() / "Documents/accent.txt", "a\xc3\xa9z");
  Json read = run_verified(
      resolver::resolve_file_read(context("k-cut"), {"~/Documents/accent.txt", 2}, folders_));
  EXPECT_EQ(read["text"], "a");
  EXPECT_EQ(read["truncated"], true);
  EXPECT_EQ(read["byteCount"], 4);
  EXPECT_EQ(read["contentSha256"], foundation::sha256_hex("a"));

  for (const std::string& binary : {std::string("\xff\xfe text"), std::string("nul\0byte", 8)}) {
    FileHome::write(home_.home() / "Documents/binary.bin", binary);
    auto call = resolver::resolve_file_read(context("k-binary-" + std::to_string(binary.size())),
                                            {"~/Documents/binary.bin", 64}, folders_);
    EXPECT_EQ(run_failed(call), "files_read_not_text");
  }
}

TEST_F(FileCapabilities, ListSortsByNameAndCountsWhatItLeavesOut) {
  const fs::path folder = home_.home() / "Documents/Many";
  fs::create_directories(folder / "b-folder");
  FileHome::write(folder / "c.txt", "ccc");
  FileHome::write(folder / "a.txt", "a");
  fs::create_symlink("a.txt", folder / "d-link");

  Json listed = run_verified(
      resolver::resolve_file_list(context("k-many"), {"~/Documents/Many", 2}, folders_));
  EXPECT_EQ(listed["entries"], Json::parse(R"([
      {"name":"a.txt","kind":"file","bytes":1},
      {"name":"b-folder","kind":"folder","bytes":null}])"));
  EXPECT_EQ(listed["entryCount"], 4);
  EXPECT_EQ(listed["truncated"], true);
}

TEST_F(FileCapabilities, TrashGivesAClashingNameASuffixAndDeleteRemovesLinksNotTargets) {
  FileHome::write(home_.home() / "Documents/Reports/notes.txt", "second notes");
  fs::create_symlink(home_.home() / "Documents/Reports/notes.txt",
                     home_.home() / "Documents/notes-link");
  run_verified(
      resolver::resolve_file_trash(context("k-t1"), {"~/Documents/notes.txt"}, folders_));
  Json second = run_verified(
      resolver::resolve_file_trash(context("k-t2"), {"~/Documents/Reports/notes.txt"}, folders_));
  EXPECT_EQ(second["trashPath"], (folders_.trash_dir / "files/notes.txt.2").string());
  EXPECT_TRUE(fs::exists(folders_.trash_dir / "info/notes.txt.2.trashinfo"));

  fs::create_symlink(home_.home() / "Documents/Reports", home_.home() / "Documents/reports-link");
  run_verified(resolver::resolve_file_delete_permanently(
      context("k-link"), {"~/Documents/reports-link"}, folders_));
  EXPECT_FALSE(fs::is_symlink(home_.home() / "Documents/reports-link"));
  EXPECT_TRUE(fs::is_directory(home_.home() / "Documents/Reports"));
}

TEST_F(FileCapabilities, TrashOnAnotherFileSystemIsUnavailableAndCopiesNothing) {
  std::error_code error;
  const fs::path other = fs::path("/dev/shm") / ("vask-trash-" + std::to_string(::getpid()));
  fs::create_directories(other, error);
  struct stat shm {}, home {};
  if (error || ::stat(other.c_str(), &shm) != 0 || ::stat(home_.home().c_str(), &home) != 0 ||
      shm.st_dev == home.st_dev) {
    GTEST_SKIP() << "no second file system to hold the trash";
  }
  HomeFolders folders = folders_;
  folders.trash_dir = other / "Trash";
  direct::DirectExecution registry =
      testing::file_registry(home_.journal_root() / "other", {folders, {}});
  auto call = resolver::resolve_file_trash(context("k-far"), {"~/Documents/notes.txt"}, folders);
  ASSERT_TRUE(call.has_value());
  auto result = testing::run_file_call(registry, *call);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->receipt.failure_code, "files_trash_unavailable");
  EXPECT_TRUE(fs::exists(home_.home() / "Documents/notes.txt"));
  EXPECT_FALSE(fs::exists(other / "Trash/files/notes.txt"));
  fs::remove_all(other, error);
}

TEST_F(FileCapabilities, AFileLargerThanTheDigestBoundIsProvedByItsInodeAlone) {
  const fs::path docs = home_.home() / "Documents";
  const auto sparse_file = [](const fs::path& path, std::uintmax_t size) {
    FileHome::write(path, "");
    fs::resize_file(path, size);
  };
  struct DigestCase {
    const char* name;
    std::uintmax_t size;
    std::function<FileResult<ResolvedFileCall>(const std::string& key)> call;
  };
  const std::uintmax_t large = 16 * 1024 * 1024 + 1;
  const std::uintmax_t small = 16 * 1024 * 1024;
  const std::vector<DigestCase> cases = {
      {"move", large,
       [&](auto& key) {
         return resolver::resolve_file_move(context(key), {"~/Documents/big", "~/Documents/moved"},
                                            folders_);
       }},
      {"trash", large,
       [&](auto& key) { return resolver::resolve_file_trash(context(key), {"~/Documents/big"}, folders_); }},
      {"delete", large,
       [&](auto& key) {
         return resolver::resolve_file_delete_permanently(context(key), {"~/Documents/big"},
                                                          folders_);
       }},
      {"trash at the bound", small,
       [&](auto& key) { return resolver::resolve_file_trash(context(key), {"~/Documents/big"}, folders_); }},
  };
  for (const DigestCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(docs / "moved");
    sparse_file(docs / "big", c.size);
    Json result = run_verified(c.call(std::string("k-digest-") + c.name));
    if (c.size == large) {
      EXPECT_TRUE(result["contentSha256"].is_null());
    } else {
      EXPECT_EQ(result["contentSha256"], foundation::sha256_hex(std::string(c.size, '\0')));
    }
  }
}

TEST_F(FileCapabilities, TrashShortensANameTooLongForItsInfoFile) {
  const fs::path docs = home_.home() / "Documents";
  std::string accented;  // 125 two-byte characters
  std::string accented_in_info;
  for (int i = 0; i < 125; ++i) {
    accented += "\xc3\xa9";
    accented_in_info += "%C3%A9";
  }
  struct LongNameCase {
    std::string name;
    std::string trash_name;     // in Trash/files
    std::string name_in_info;   // as the .trashinfo file's Path line ends
  };
  const std::string same_start(245, 'b');
  const std::vector<LongNameCase> cases = {
      {std::string(250, 'a'), std::string(245, 'a'), std::string(250, 'a')},
      {std::string(255, 'c'), std::string(245, 'c'), std::string(255, 'c')},
      {same_start + "-one", same_start, same_start + "-one"},
      {same_start + "-two", std::string(243, 'b') + ".2", same_start + "-two"},
      {accented, accented.substr(0, 244), accented_in_info},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const LongNameCase& c = cases[i];
    SCOPED_TRACE(i);
    FileHome::write(docs / c.name, "long");
    Json trashed = run_verified(resolver::resolve_file_trash(
        context("k-long-" + std::to_string(i)), {"~/Documents/" + c.name}, folders_));
    EXPECT_EQ(trashed["trashPath"], (folders_.trash_dir / "files" / c.trash_name).string());
    EXPECT_EQ(FileHome::read(folders_.trash_dir / "files" / c.trash_name), "long");
    const std::string info =
        FileHome::read(folders_.trash_dir / "info" / (c.trash_name + ".trashinfo"));
    EXPECT_NE(info.find("/Documents/" + c.name_in_info + "\n"), std::string::npos) << info;
  }
}

TEST_F(FileCapabilities, ATrashFolderReplacedByALinkIsUnavailableAndItsTargetUntouched) {
  const fs::path trash = folders_.trash_dir;
  const fs::path elsewhere = home_.outside() / "elsewhere";
  for (const char* linked : {"files", "info", ""}) {
    SCOPED_TRACE(linked);
    fs::remove_all(trash);
    fs::create_directories(elsewhere);
    fs::permissions(elsewhere, fs::perms(0755));
    fs::create_directories(trash.parent_path());
    if (*linked != 0) fs::create_directories(trash);
    fs::create_directory_symlink(elsewhere, *linked != 0 ? trash / linked : trash);

    auto call = resolver::resolve_file_trash(context(std::string("k-linked-") + linked),
                                             {"~/Documents/notes.txt"}, folders_);
    EXPECT_EQ(run_failed(call), "files_trash_unavailable");
    EXPECT_EQ(fs::status(elsewhere).permissions(), fs::perms(0755));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(FileHome::read(home_.home() / "Documents/notes.txt"), "first notes\n");
  }
}

TEST_F(FileCapabilities, ListKeepsTheSmallestNamesOfALargeFolder) {
  const fs::path folder = home_.home() / "Documents/Large";
  fs::create_directories(folder);
  for (int i = 299; i >= 0; --i) {
    FileHome::write(folder / ("f" + std::to_string(1000 + i)), std::string(i % 7, 'x'));
  }
  FileHome::write(folder / "bad\xff", "");
  Json listed = run_verified(
      resolver::resolve_file_list(context("k-large"), {"~/Documents/Large", 3}, folders_));
  EXPECT_EQ(listed["entries"], Json::parse(R"([
      {"name":"f1000","kind":"file","bytes":0},
      {"name":"f1001","kind":"file","bytes":1},
      {"name":"f1002","kind":"file","bytes":2}])"));
  EXPECT_EQ(listed["entryCount"], 301);
  EXPECT_EQ(listed["truncated"], true);
}

// Each verifier judges a result on its own: the executor's real result passes, and a result
// that reports a failed or different effect is refused.
TEST_F(FileCapabilities, VerifiersRefuseAResultThatReportsAnotherEffect) {
  const fs::path docs = home_.home() / "Documents";
  FileHome::write(docs / "Reports/a.txt", "a");
  FileHome::write(docs / "Reports/b.txt", "b");
  FileHome::write(docs / "Reports/c.txt", "c");
  FileHome::write(docs / "gone.txt", "gone");
  FileHome::write(docs / "binned.txt", "binned");

  struct Ran {
    FileResult<ResolvedFileCall> call;
    Json result;
  };
  std::map<std::string, Ran> ran;
  const auto run = [&](const std::string& capability, FileResult<ResolvedFileCall> call) {
    Json result = run_verified(call);
    ran.emplace(capability, Ran{std::move(call), std::move(result)});
  };
  run("files.write", resolver::resolve_file_write(context("k-v-write"),
                                                  {"~/Documents/plan.txt", "plan"}, folders_));
  run("files.move", resolver::resolve_file_move(
                        context("k-v-move"), {"~/Documents/plan.txt", "~/Documents/moved.txt"},
                        folders_));
  run("files.list",
      resolver::resolve_file_list(context("k-v-list"), {"~/Documents/Reports", 2}, folders_));
  run("files.trash",
      resolver::resolve_file_trash(context("k-v-trash"), {"~/Documents/binned.txt"}, folders_));
  run("files.delete_permanently", resolver::resolve_file_delete_permanently(
                                      context("k-v-delete"), {"~/Documents/gone.txt"}, folders_));

  struct WrongResult {
    const char* name;
    const char* capability;
    std::function<void(Json&)> change;
  };
  const std::vector<WrongResult> cases = {
      {"write: another digest", "files.write",
       [](Json& r) { r["contentSha256"] = foundation::sha256_hex("other"); }},
      {"write: another size", "files.write", [](Json& r) { r["byteCount"] = 5; }},
      {"write: another file", "files.write",
       [](Json& r) { r["canonicalPath"] = "/elsewhere/plan.txt"; }},
      {"write: no digest", "files.write", [](Json& r) { r["contentSha256"] = nullptr; }},
      {"move: source still there", "files.move", [](Json& r) { r["sourceGone"] = false; }},
      {"move: destination holds another entry", "files.move",
       [](Json& r) { r["destinationHoldsSource"] = false; }},
      {"move: another destination", "files.move",
       [](Json& r) { r["destinationPath"] = "/elsewhere/moved.txt"; }},
      {"trash: source still there", "files.trash", [](Json& r) { r["sourceGone"] = false; }},
      {"trash: no info file", "files.trash", [](Json& r) { r["trashInfoPresent"] = false; }},
      {"trash: entry not in the trash", "files.trash",
       [](Json& r) { r["trashHoldsSource"] = false; }},
      {"trash: info file of another entry", "files.trash",
       [](Json& r) {
         r["trashInfoPath"] = std::string(r["trashInfoPath"]).replace(
             std::string(r["trashInfoPath"]).rfind("binned"), 6, "other");
       }},
      {"trash: entry outside a trash folder", "files.trash",
       [](Json& r) { r["trashPath"] = "/elsewhere/binned.txt"; }},
      {"delete: not gone", "files.delete_permanently", [](Json& r) { r["gone"] = false; }},
      {"delete: no verdict", "files.delete_permanently", [](Json& r) { r.erase("gone"); }},
      {"list: too many entries", "files.list",
       [](Json& r) {
         r["entries"].push_back(Json::parse(R"({"name":"c.txt","kind":"file","bytes":1})"));
       }},
      {"list: out of order", "files.list",
       [](Json& r) { std::swap(r["entries"][0], r["entries"][1]); }},
      {"list: a name twice", "files.list", [](Json& r) { r["entries"][1] = r["entries"][0]; }},
      {"list: fewer counted than listed", "files.list", [](Json& r) { r["entryCount"] = 1; }},
      {"list: cut short but not truncated", "files.list",
       [](Json& r) { r["truncated"] = false; }},
      {"list: another folder", "files.list",
       [](Json& r) { r["canonicalPath"] = "/elsewhere"; }},
  };
  for (const auto& [capability, run_of] : ran) {
    SCOPED_TRACE(capability);
    auto evidence = file_postcondition_verifier(capability)->verify(
        run_of.call->effect, run_of.call->arguments, run_of.result);
    ASSERT_TRUE(evidence.has_value());
    EXPECT_TRUE(evidence->verified) << evidence->observed.dump();
  }
  for (const WrongResult& c : cases) {
    SCOPED_TRACE(c.name);
    const Ran& run_of = ran.at(c.capability);
    Json wrong = run_of.result;
    c.change(wrong);
    auto evidence = file_postcondition_verifier(c.capability)
                        ->verify(run_of.call->effect, run_of.call->arguments, wrong);
    ASSERT_TRUE(evidence.has_value());
    EXPECT_FALSE(evidence->verified) << wrong.dump();
  }
}

TEST(FileCapabilitiesRegistration, RegistersTheSixCapabilitiesWithTheirComponentIds) {
  FileHome home;
  direct::DirectExecution registry = testing::file_registry(home.journal_root(), {});
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"files.read", "files.read.native.v1"},
      {"files.list", "files.list.native.v1"},
      {"files.write", "files.write.native.v1"},
      {"files.move", "files.move.native.v1"},
      {"files.trash", "files.trash.native.macos.v1"},
      {"files.delete_permanently", "files.delete_permanently.native.v1"}};
  for (const auto& [id, executor] : expected) {
    const routing::CapabilityDescriptor* descriptor = registry.manifest().get(id);
    ASSERT_NE(descriptor, nullptr) << id;
    EXPECT_EQ(descriptor->native_executor_id, executor);
    EXPECT_EQ(descriptor->postcondition_verifier_id, id + ".postcondition.v1");
    EXPECT_TRUE(registry.runtime_binding_ready(id, executor));
  }
}

}  // namespace
}  // namespace vask::execution::files
