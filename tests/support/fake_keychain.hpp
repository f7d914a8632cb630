// An in-memory Keychain for tests: items in a map, failures injected per account, and counters of
// the writes and deletes that reached it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/keychain.hpp"

namespace vask::test_support {

class FakeKeychain final : public platform::Keychain {
 public:
  using Key = std::pair<std::string, std::string>;

  std::map<Key, std::string> items;
  std::map<std::string, platform::KeychainError> get_failures;     // by account
  std::map<std::string, platform::KeychainError> write_failures;   // add and set, by account
  std::map<std::string, platform::KeychainError> remove_failures;  // by account
  std::optional<std::string> stored_instead;  // add() stores this text instead of the value
  bool fail_get_after_add = false;            // every get() after a successful add() fails
  int writes = 0;
  int removes = 0;

  platform::KeychainResult<foundation::SecretString> get(std::string_view service,
                                                         std::string_view account) override {
    if (auto failure = get_failures.find(std::string(account)); failure != get_failures.end()) {
      return std::unexpected(failure->second);
    }
    if (fail_get_after_add && added_) {
      return std::unexpected(platform::KeychainError::backend_failed());
    }
    auto item = items.find(Key(service, account));
    if (item == items.end()) return std::unexpected(platform::KeychainError::not_found());
    return foundation::SecretString(std::string_view(item->second));
  }

  platform::KeychainResult<void> add(std::string_view service, std::string_view account,
                                     const foundation::SecretString& value) override {
    if (auto failure = write_failures.find(std::string(account)); failure != write_failures.end()) {
      return std::unexpected(failure->second);
    }
    if (items.contains(Key(service, account))) {
      return std::unexpected(platform::KeychainError::from_status(platform::kErrSecDuplicateItem));
    }
    ++writes;
    added_ = true;
    items[Key(service, account)] = stored_instead.value_or(std::string(value.reveal()));
    return {};
  }

  platform::KeychainResult<void> set(std::string_view service, std::string_view account,
                                     const foundation::SecretString& value) override {
    if (auto failure = write_failures.find(std::string(account)); failure != write_failures.end()) {
      return std::unexpected(failure->second);
    }
    ++writes;
    items[Key(service, account)] = std::string(value.reveal());
    return {};
  }

  platform::KeychainResult<void> remove(std::string_view service,
                                        std::string_view account) override {
    if (auto failure = remove_failures.find(std::string(account));
        failure != remove_failures.end()) {
      return std::unexpected(failure->second);
    }
    ++removes;
    items.erase(Key(service, account));
    return {};
  }

  platform::KeychainResult<bool> exists(std::string_view service,
                                        std::string_view account) override {
    return items.contains(Key(service, account));
  }

 private:
  bool added_ = false;
};

}  // namespace vask::test_support
