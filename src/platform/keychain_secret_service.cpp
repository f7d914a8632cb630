#include <libsecret/secret.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/unicode_text.hpp"
#include "platform/app_identity.hpp"
#include "platform/keychain.hpp"

namespace vask::platform {

namespace {

const SecretSchema* item_schema() {
  static const std::string name = std::string(kBundleIdentifier) + ".keychain";
  static const SecretSchema schema = [] {
    SecretSchema made{};
    made.name = name.c_str();
    made.flags = SECRET_SCHEMA_NONE;
    made.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return made;
  }();
  return &schema;
}

// The item's attributes, as libsecret's hash table of strings.
GHashTable* attributes_of(std::string_view service, std::string_view account) {
  GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(attributes, g_strdup("service"), g_strndup(service.data(), service.size()));
  g_hash_table_insert(attributes, g_strdup("account"), g_strndup(account.data(), account.size()));
  return attributes;
}

class SecretServiceKeychain final : public Keychain {
 public:
  explicit SecretServiceKeychain(SecretService* service) : service_(service) {}
  ~SecretServiceKeychain() override { g_object_unref(service_); }
  SecretServiceKeychain(const SecretServiceKeychain&) = delete;
  SecretServiceKeychain& operator=(const SecretServiceKeychain&) = delete;

  KeychainResult<foundation::SecretString> get(std::string_view service,
                                               std::string_view account) override {
    auto items = search(service, account,
                        SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    if (!items) return std::unexpected(items.error());
    if (items->empty()) return std::unexpected(KeychainError::not_found());
    if (items->size() > 1) return std::unexpected(KeychainError::ambiguous());
    SecretValue* secret = secret_item_get_secret(items->front().get());
    // Still locked: the unlock prompt was dismissed. A later call asks again.
    if (secret == nullptr) return std::unexpected(KeychainError::backend_failed());
    gsize size = 0;
    const gchar* bytes = secret_value_get(secret, &size);
    const std::string_view text(bytes, size);
    KeychainResult<foundation::SecretString> value =
        foundation::is_valid_utf8(text)
            ? KeychainResult<foundation::SecretString>(foundation::SecretString(text))
            : std::unexpected(KeychainError::encoding_invalid());
    secret_value_unref(secret);
    return value;
  }

  KeychainResult<void> add(std::string_view service, std::string_view account,
                           const foundation::SecretString& value) override {
    std::lock_guard lock(add_mutex_);
    KeychainResult<bool> present = exists(service, account);
    if (!present) return std::unexpected(present.error());
    if (*present) return std::unexpected(KeychainError::from_status(kErrSecDuplicateItem));
    return set(service, account, value);
  }

  KeychainResult<void> set(std::string_view service, std::string_view account,
                           const foundation::SecretString& value) override {
    const std::string_view text = value.reveal();
    if (!foundation::is_valid_utf8(text)) return std::unexpected(KeychainError::encoding_invalid());
    if (text.size() > kMaxKeychainSecretBytes) {
      return std::unexpected(KeychainError::backend_failed());
    }
    SecretValue* secret = secret_value_new(text.data(), static_cast<gssize>(text.size()),
                                           "text/plain");
    GHashTable* attributes = attributes_of(service, account);
    const std::string label = std::string(service) + " / " + std::string(account);
    GError* error = nullptr;
    const gboolean stored =
        secret_service_store_sync(service_, item_schema(), attributes, SECRET_COLLECTION_DEFAULT,
                                  label.c_str(), secret, nullptr, &error);
    g_hash_table_unref(attributes);
    secret_value_unref(secret);
    if (!stored) {
      if (error != nullptr) g_error_free(error);
      return std::unexpected(KeychainError::backend_failed());
    }
    return {};
  }

  // Deletes item by item: the service's own clear skips locked items without saying so.
  KeychainResult<void> remove(std::string_view service, std::string_view account) override {
    auto items = search(service, account, SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK);
    if (!items) return std::unexpected(items.error());
    for (const Item& item : *items) {
      if (secret_item_get_locked(item.get())) {
        return std::unexpected(KeychainError::backend_failed());
      }
      GError* error = nullptr;
      if (!secret_item_delete_sync(item.get(), nullptr, &error)) {
        if (error != nullptr) g_error_free(error);
        return std::unexpected(KeychainError::backend_failed());
      }
    }
    return {};
  }

  KeychainResult<bool> exists(std::string_view service, std::string_view account) override {
    auto items = search(service, account, SECRET_SEARCH_ALL);
    if (!items) return std::unexpected(items.error());
    return !items->empty();
  }

 private:
  using Item = std::shared_ptr<SecretItem>;

  // The items under (service, account); with SECRET_SEARCH_UNLOCK, locked ones are unlocked
  // through the service's own prompt, which the user may dismiss.
  KeychainResult<std::vector<Item>> search(std::string_view service, std::string_view account,
                                           int flags) {
    GHashTable* attributes = attributes_of(service, account);
    GError* error = nullptr;
    GList* found = secret_service_search_sync(service_, item_schema(), attributes,
                                              static_cast<SecretSearchFlags>(flags), nullptr,
                                              &error);
    g_hash_table_unref(attributes);
    if (error != nullptr) {
      g_error_free(error);
      return std::unexpected(KeychainError::backend_failed());
    }
    std::vector<Item> items;
    for (GList* entry = found; entry != nullptr; entry = entry->next) {
      items.emplace_back(SECRET_ITEM(entry->data), g_object_unref);
    }
    g_list_free(found);
    return items;
  }

  SecretService* service_;
  std::mutex add_mutex_;
};

}  // namespace

foundation::Result<std::shared_ptr<Keychain>> open_keychain_secret_service() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(
      static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION), nullptr, &error);
  if (service == nullptr) {
    if (error != nullptr) g_error_free(error);
    return foundation::fail("keychain_backend_unavailable", "no Secret Service answers");
  }
  // A locked collection is usable: each call that needs it unlocked asks the service to unlock it.
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  const bool usable = collection != nullptr;
  if (collection != nullptr) g_object_unref(collection);
  if (error != nullptr) g_error_free(error);
  if (!usable) {
    g_object_unref(service);
    return foundation::fail("keychain_backend_unavailable",
                            "the Secret Service has no default collection");
  }
  return std::shared_ptr<Keychain>(std::make_shared<SecretServiceKeychain>(service));
}

}  // namespace vask::platform
