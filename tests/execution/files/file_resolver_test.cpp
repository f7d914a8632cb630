#include "execution/files/file_resolver.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "execution/files/file_home_fixture.hpp"
#include "foundation/digest.hpp"

namespace vask::execution::files::resolver {
namespace {

namespace fs = std::filesystem;
using testing::FileHome;
using testing::file_context;

TEST(FileResolver, ReadBindsTheCanonicalPathAndTheFilesIdentity) {
  FileHome home;
  fs::create_directory_symlink(home.home() / "Documents", home.home() / "docs");

  auto call = resolve_file_read(file_context(), {"~/docs/notes.txt", 64}, home.folders());
  ASSERT_TRUE(call.has_value()) << call.error().message;

  const std::string canonical = (home.home() / "Documents/notes.txt").string();
  struct stat status {};
  ASSERT_EQ(::lstat(canonical.c_str(), &status), 0);
  EXPECT_EQ(call->arguments.operation, "read_file");
  EXPECT_EQ(call->arguments.value["path"], canonical);
  EXPECT_EQ(call->arguments.value["maxBytes"], 64);
  EXPECT_EQ(call->arguments.value["target"]["inode"], static_cast<std::uint64_t>(status.st_ino));
  EXPECT_EQ(call->arguments.value["target"]["size"], 12);
  EXPECT_EQ(call->effect.reversibility, effects::Reversibility::no_mutation);
  ASSERT_EQ(call->effect.canonical_resources.size(), 1u);
  EXPECT_EQ(call->effect.canonical_resources[0].resource_type, "local_file");
  EXPECT_EQ(call->effect.canonical_resources[0].canonical_identifier, canonical);
  EXPECT_EQ(call->effect.resolved_argument_digest, call->arguments.digest().value());
  EXPECT_EQ(call->effect.idempotency_key, "turn-1/action-0");
  EXPECT_TRUE(call->effect.validate().has_value());
}

TEST(FileResolver, WriteIsReversibleWhenItCreatesAndIrreversibleWhenItReplaces) {
  FileHome home;
  auto create = resolve_file_write(file_context(), {"~/Documents/new.txt", "hello"},
                                   home.folders());
  ASSERT_TRUE(create.has_value()) << create.error().message;
  EXPECT_EQ(create->effect.reversibility, effects::Reversibility::reversible);
  EXPECT_TRUE(create->arguments.value["replaces"].is_null());
  EXPECT_EQ(create->arguments.value["contentSha256"], foundation::sha256_hex("hello"));
  EXPECT_EQ(create->effect.canonical_resources[0].content_digest,
            foundation::sha256_hex("hello"));

  auto replace = resolve_file_write(file_context(), {"~/Documents/notes.txt", "hello"},
                                    home.folders());
  ASSERT_TRUE(replace.has_value()) << replace.error().message;
  EXPECT_EQ(replace->effect.reversibility, effects::Reversibility::irreversible);
  EXPECT_EQ(replace->arguments.value["replaces"]["kind"], "file");
  EXPECT_FALSE(fs::exists(home.home() / "Documents/new.txt"));
}

TEST(FileResolver, MoveBindsBothPathsAndKeepsAFinalLinkAsTheEntry) {
  FileHome home;
  fs::create_symlink(home.home() / ".ssh", home.home() / "Documents/keys");
  auto call = resolve_file_move(file_context(), {"~/Documents/keys", "~/Documents/Reports/keys"},
                                home.folders());
  ASSERT_TRUE(call.has_value()) << call.error().message;
  EXPECT_EQ(call->arguments.value["sourcePath"], (home.home() / "Documents/keys").string());
  EXPECT_EQ(call->arguments.value["source"]["kind"], "link");
  EXPECT_EQ(call->effect.canonical_resources.size(), 2u);
  EXPECT_EQ(call->effect.reversibility, effects::Reversibility::reversible);
}

struct RefusalCase {
  std::string name;
  std::function<FileResult<ResolvedFileCall>(const HomeFolders&)> resolve;
  std::string code;
};

TEST(FileResolver, RefusesWithACodedErrorAndTouchesNothing) {
  FileHome home;
  const FileEffectContext context = file_context();
  fs::create_symlink(home.home() / "Documents/notes.txt", home.home() / "Documents/link.txt");
  fs::create_directory_symlink(home.home() / ".ssh", home.home() / "link");
  ASSERT_EQ(::mkfifo((home.home() / "Documents/pipe").c_str(), 0600), 0);
  FileHome::write(home.home() / "Documents/Reports/q1.txt", "q1");
  const std::string data_file = (home.data_root() / "vask.sqlite").string();
  const std::string keychain_file = (home.keychain_dir() / "entry").string();
  const std::string outside_file = (home.outside() / "secret.txt").string();

  const std::vector<RefusalCase> cases = {
      {"read through a link into .ssh",
       [&](auto& f) { return resolve_file_read(context, {"~/link/id_ed25519", 64}, f); },
       "files_path_sensitive"},
      {"read outside home",
       [&](auto& f) { return resolve_file_read(context, {"/etc/passwd", 64}, f); },
       "files_path_outside_home"},
      {"read a folder",
       [&](auto& f) { return resolve_file_read(context, {"~/Documents", 64}, f); },
       "files_path_wrong_kind"},
      {"read a pipe",
       [&](auto& f) { return resolve_file_read(context, {"~/Documents/pipe", 64}, f); },
       "files_path_wrong_kind"},
      {"read a missing file",
       [&](auto& f) { return resolve_file_read(context, {"~/Documents/none.txt", 64}, f); },
       "files_path_not_found"},
      {"read no bytes",
       [&](auto& f) { return resolve_file_read(context, {"~/Documents/notes.txt", 0}, f); },
       "files_request_invalid"},
      {"read more than 16 MiB",
       [&](auto& f) {
         return resolve_file_read(context, {"~/Documents/notes.txt", 16 * 1024 * 1024 + 1}, f);
       },
       "files_request_invalid"},
      {"list more than 10,000 entries",
       [&](auto& f) { return resolve_file_list(context, {"~/Documents", 10'001}, f); },
       "files_request_invalid"},
      {"list a file",
       [&](auto& f) { return resolve_file_list(context, {"~/Documents/notes.txt", 10}, f); },
       "files_path_wrong_kind"},
      {"write through a final link",
       [&](auto& f) { return resolve_file_write(context, {"~/Documents/link.txt", "x"}, f); },
       "files_path_wrong_kind"},
      {"write over a folder",
       [&](auto& f) { return resolve_file_write(context, {"~/Documents/Reports", "x"}, f); },
       "files_path_wrong_kind"},
      {"write into the data root",
       [&](auto& f) { return resolve_file_write(context, {data_file, "x"}, f); },
       "files_path_sensitive"},
      {"write into the keychain store",
       [&](auto& f) { return resolve_file_write(context, {keychain_file, "x"}, f); },
       "files_path_sensitive"},
      {"write outside home",
       [&](auto& f) { return resolve_file_write(context, {outside_file, "x"}, f); },
       "files_path_outside_home"},
      {"write into a missing folder",
       [&](auto& f) { return resolve_file_write(context, {"~/Missing/a.txt", "x"}, f); },
       "files_path_not_found"},
      {"write more than 16 MiB",
       [&](auto& f) {
         const std::string too_long(16 * 1024 * 1024 + 1, 'a');
         return resolve_file_write(context, {"~/Documents/b.txt", too_long}, f);
       },
       "files_request_invalid"},
      {"write invalid UTF-8",
       [&](auto& f) { return resolve_file_write(context, {"~/Documents/b.txt", "a\xff"}, f); },
       "files_request_invalid"},
      {"move onto an existing file",
       [&](auto& f) {
         return resolve_file_move(context, {"~/Documents/notes.txt", "~/Documents/Reports/q1.txt"},
                                  f);
       },
       "files_destination_exists"},
      {"move a folder into itself",
       [&](auto& f) {
         return resolve_file_move(context, {"~/Documents/Reports", "~/Documents/Reports/inner"},
                                  f);
       },
       "files_request_invalid"},
      {"move .ssh away",
       [&](auto& f) { return resolve_file_move(context, {"~/.ssh", "~/Documents/ssh"}, f); },
       "files_path_sensitive"},
      {"move into .ssh",
       [&](auto& f) {
         return resolve_file_move(context, {"~/Documents/notes.txt", "~/.ssh/notes.txt"}, f);
       },
       "files_path_sensitive"},
      {"trash home", [&](auto& f) { return resolve_file_trash(context, {"~"}, f); },
       "files_path_sensitive"},
      {"trash .local", [&](auto& f) { return resolve_file_trash(context, {"~/.local"}, f); },
       "files_path_sensitive"},
      {"trash with a .. escape",
       [&](auto& f) { return resolve_file_trash(context, {"~/../outside/secret.txt"}, f); },
       "files_path_invalid"},
      {"delete a pipe",
       [&](auto& f) { return resolve_file_delete_permanently(context, {"~/Documents/pipe"}, f); },
       "files_path_wrong_kind"},
      {"delete a relative path",
       [&](auto& f) {
         return resolve_file_delete_permanently(context, {"Documents/notes.txt"}, f);
       },
       "files_path_invalid"},
  };
  for (const RefusalCase& c : cases) {
    FileResult<ResolvedFileCall> call = c.resolve(home.folders());
    ASSERT_FALSE(call.has_value()) << c.name;
    EXPECT_EQ(call.error().code, c.code) << c.name << ": " << call.error().message;
  }
  EXPECT_EQ(FileHome::read(home.home() / "Documents/notes.txt"), "first notes\n");
  EXPECT_EQ(FileHome::read(home.outside() / "secret.txt"), "outside secret");
  EXPECT_FALSE(fs::exists(home.home() / "Documents/b.txt"));
  EXPECT_TRUE(fs::exists(home.home() / ".ssh/id_ed25519"));
}

}  // namespace
}  // namespace vask::execution::files::resolver
