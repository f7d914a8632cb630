// The Keychain on a real Secret Service: run by run_with_keyring.sh on a private session bus.
#define SECRET_WITH_UNSTABLE 1
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/secret_string.hpp"
#include "platform/keychain.hpp"
#include "support/temp_dir.hpp"

namespace vask::platform {
namespace {

namespace fs = std::filesystem;
using foundation::SecretString;

constexpr std::string_view kService = "ai.pelmar.vask.ktq.zelk2.credentials";
// The login keyring's password that run_with_keyring.sh gives the keyring daemon.
constexpr const char* kKeyringPassword = "keyring-password";

// Locks the default collection for the life of the object, as a locked screen or a fresh login
// leaves it. Nobody can answer the service's unlock prompt here, so unlock() stands in for the
// user typing the password.
class LockedKeyring {
 public:
  LockedKeyring() {
    service_ = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
    if (service_ == nullptr) return;
    collection_ = secret_collection_for_alias_sync(service_, SECRET_COLLECTION_DEFAULT,
                                                   SECRET_COLLECTION_NONE, nullptr, nullptr);
    if (collection_ == nullptr) return;
    GList* objects = g_list_append(nullptr, collection_);
    locked_ = secret_service_lock_sync(service_, objects, nullptr, nullptr, nullptr) == 1;
    g_list_free(objects);
  }
  ~LockedKeyring() {
    unlock();
    if (collection_ != nullptr) g_object_unref(collection_);
    if (service_ != nullptr) g_object_unref(service_);
  }
  LockedKeyring(const LockedKeyring&) = delete;
  LockedKeyring& operator=(const LockedKeyring&) = delete;

  bool locked() const { return locked_; }

  // The keyring daemon's own test door: unlocks with the password, without a prompt.
  bool unlock() {
    if (!locked_) return true;
    SecretValue* password = secret_value_new(kKeyringPassword, -1, "text/plain");
    GVariant* encoded = secret_service_encode_dbus_secret(service_, password);
    secret_value_unref(password);
    GVariant* reply = g_dbus_connection_call_sync(
        g_dbus_proxy_get_connection(G_DBUS_PROXY(service_)), "org.freedesktop.secrets",
        "/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
        "UnlockWithMasterPassword",
        g_variant_new("(o@(oayays))", g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection_)),
                      encoded),
        nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    locked_ = false;
    return true;
  }

 private:
  SecretService* service_ = nullptr;
  SecretCollection* collection_ = nullptr;
  bool locked_ = false;
};

std::string recorded_backend(const fs::path& data_root) {
  std::ifstream record(data_root / kKeychainBackendFileName);
  return std::string(std::istreambuf_iterator<char>(record), {});
}

std::string read(Keychain& keychain, std::string_view account) {
  KeychainResult<SecretString> value = keychain.get(kService, account);
  if (value) return std::string(value->reveal());
  return value.error().is_not_found() ? "<not found>" : "<error>";
}

TEST(SecretServiceKeychainTest, StoresReplacesReadsAndDeletesAProviderKey) {
  auto opened = open_keychain_secret_service();
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  Keychain& keychain = **opened;
  ASSERT_TRUE(keychain.remove(kService, "provider.openai"));

  EXPECT_EQ(read(keychain, "provider.openai"), "<not found>");
  ASSERT_TRUE(keychain.set(kService, "provider.openai", SecretString("sk-first")));
  ASSERT_TRUE(keychain.set(kService, "provider.anthropic", SecretString("sk-other")));
  EXPECT_EQ(read(keychain, "provider.openai"), "sk-first");
  ASSERT_TRUE(keychain.set(kService, "provider.openai", SecretString("sk-second")));
  EXPECT_EQ(read(keychain, "provider.openai"), "sk-second");
  EXPECT_EQ(keychain.exists(kService, "provider.openai"), KeychainResult<bool>(true));

  ASSERT_TRUE(keychain.remove(kService, "provider.openai"));
  EXPECT_EQ(read(keychain, "provider.openai"), "<not found>");
  EXPECT_EQ(keychain.exists(kService, "provider.openai"), KeychainResult<bool>(false));
  EXPECT_TRUE(keychain.remove(kService, "provider.openai"));
  EXPECT_EQ(read(keychain, "provider.anthropic"), "sk-other");
}

TEST(SecretServiceKeychainTest, AddIsCreateOnlyAndValuesMustBeText) {
  auto opened = open_keychain_secret_service();
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  Keychain& keychain = **opened;
  ASSERT_TRUE(keychain.remove(kService, "provider.added"));

  ASSERT_TRUE(keychain.add(kService, "provider.added", SecretString("kept")));
  auto again = keychain.add(kService, "provider.added", SecretString("kept"));
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(again.error().is_duplicate_item());
  EXPECT_EQ(read(keychain, "provider.added"), "kept");

  auto binary = keychain.set(kService, "provider.added", SecretString(std::string("\xff\xfe", 2)));
  ASSERT_FALSE(binary.has_value());
  EXPECT_EQ(binary.error(), KeychainError::encoding_invalid());
  EXPECT_EQ(read(keychain, "provider.added"), "kept");
}

TEST(SecretServiceKeychainTest, ADataRootKeepsTheBackendItBeganWith) {
  test_support::TempDir temp;
  AppPaths on_bus;
  on_bus.data_root = temp.path() / "began-on-bus";
  on_bus.keychain_dir = temp.path() / "began-on-bus-files";
  on_bus.session_bus = true;
  auto first = open_keychain(on_bus);
  ASSERT_TRUE(first.has_value()) << first.error().message;
  ASSERT_TRUE((*first)->set(kService, "provider.kept", SecretString("on-the-bus")));
  EXPECT_EQ(recorded_backend(on_bus.data_root), "secret-service\n");
  EXPECT_FALSE(fs::exists(on_bus.keychain_dir));

  auto again = open_keychain(on_bus);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(read(**again, "provider.kept"), "on-the-bus");

  AppPaths without_bus = on_bus;
  without_bus.session_bus = false;
  auto refused = open_keychain(without_bus);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "keychain_backend_unavailable");

  // A root that began on the file store stays there when a bus appears.
  AppPaths on_files = on_bus;
  on_files.data_root = temp.path() / "began-on-files";
  on_files.keychain_dir = temp.path() / "began-on-files-store";
  on_files.session_bus = false;
  ASSERT_TRUE(open_keychain(on_files).has_value());
  on_files.session_bus = true;
  auto files = open_keychain(on_files);
  ASSERT_TRUE(files.has_value());
  ASSERT_TRUE((*files)->set(kService, "provider.filed", SecretString("in-a-file")));
  EXPECT_EQ(recorded_backend(on_files.data_root), "file\n");
  EXPECT_FALSE(fs::is_empty(on_files.keychain_dir));
  EXPECT_EQ(read(**first, "provider.filed"), "<not found>");
}

TEST(SecretServiceKeychainTest, ALockedKeyringIsChosenAndUnlockedWhenACallNeedsIt) {
  auto unlocked = open_keychain_secret_service();
  ASSERT_TRUE(unlocked.has_value()) << unlocked.error().message;
  ASSERT_TRUE((*unlocked)->set(kService, "provider.locked", SecretString("behind-the-lock")));

  LockedKeyring keyring;
  ASSERT_TRUE(keyring.locked());
  test_support::TempDir temp;
  AppPaths paths;
  paths.data_root = temp.path() / "first-start-while-locked";
  paths.keychain_dir = temp.path() / "first-start-while-locked-files";
  paths.session_bus = true;
  auto opened = open_keychain(paths);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_EQ(recorded_backend(paths.data_root), "secret-service\n");
  Keychain& keychain = **opened;

  EXPECT_EQ(keychain.exists(kService, "provider.locked"), KeychainResult<bool>(true));
  // The unlock prompt goes unanswered: these calls fail, and delete nothing.
  EXPECT_EQ(read(keychain, "provider.locked"), "<error>");
  EXPECT_EQ(keychain.remove(kService, "provider.locked"),
            KeychainResult<void>(std::unexpected(KeychainError::backend_failed())));

  ASSERT_TRUE(keyring.unlock());
  EXPECT_EQ(read(keychain, "provider.locked"), "behind-the-lock");
  ASSERT_TRUE(keychain.remove(kService, "provider.locked"));
  EXPECT_EQ(read(keychain, "provider.locked"), "<not found>");
}

}  // namespace
}  // namespace vask::platform
