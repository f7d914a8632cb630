#include "credentials/credential_backend.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <variant>
#include <vector>

#include "credentials/api_key.hpp"
#include "foundation/json_writer.hpp"
#include "support/fake_keychain.hpp"

namespace vask::credentials {
namespace {

using foundation::SecretString;
using platform::KeychainError;
using test_support::FakeKeychain;

constexpr std::string_view kService = "ai.pelmar.vask.ktq.zelk2.credentials";
constexpr std::string_view kCustomId = "custom_0123456789abcdef01234567";
constexpr std::string_view kOpenAiDigest =
    "c014eed33fbc9e775448e4255da7993672683ac063c7010531372611764cd0e2";
constexpr std::string_view kGoogleDigest =
    "244f118da831482263efa075a792a7da7bf70d19dcfcfa9cd7b9615d5f843468";
constexpr std::string_view kCustomDigest =
    "12dc2afb4f43ef53a7e5882652dcf7f4cca53988c1ae97863fadc3168f769cf9";

const std::string kKey = "sk-test-0123456789abcdef";
const std::string kOtherKey = "sk-other-0123456789abcdef";
const std::string kLegacyKey = "legacy-0123456789abcdef";

class FakeDirectory final : public ProviderDirectory {
 public:
  std::optional<BuiltInProviderEntry> built_in_provider(std::string_view id) const override {
    if (id == "openai") return BuiltInProviderEntry{"provider.openai", {"gpt-small", "gpt-large"}};
    if (id == "google") return BuiltInProviderEntry{"provider.google", {"gemini-flash"}};
    return std::nullopt;
  }
};

FakeKeychain::Key item(std::string_view account) {
  return {std::string(kService), std::string(account)};
}

struct Fixture {
  std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
  CredentialBackend backend{keychain, std::make_shared<FakeDirectory>()};
};

template <class T>
std::optional<CredentialError> error_of(const CredentialResult<T>& result) {
  if (result) return std::nullopt;
  return result.error();
}

TEST(CredentialError, DisplayTexts) {
  const std::vector<std::pair<CredentialError, std::string_view>> cases = {
      {CredentialError::InvalidApiKey, "provider API key format is invalid"},
      {CredentialError::UnsupportedProvider, "provider identifier is not in the Zelk 2 catalog"},
      {CredentialError::BackendUnavailable, "the Zelk 2 credential backend is unavailable"},
      {CredentialError::NotConfigured, "provider credentials are not configured"},
      {CredentialError::WriteFailed, "provider credentials could not be saved"},
      {CredentialError::ReadFailed, "provider credentials could not be read"},
      {CredentialError::DeleteFailed, "provider credentials could not be deleted"},
      {CredentialError::UnverifiedReceipt,
       "provider credential commit requires a matching verified connection receipt"},
      {CredentialError::LegacyRetirementFailed,
       "the verified Google credential was saved but its experimental Zelk 2 entry could not be "
       "retired"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(credential_error_message(error), text);
  EXPECT_EQ(static_cast<int>(CredentialError::LegacyRetirementFailed), 8);
  EXPECT_EQ(credential_service(), kService);
}

TEST(ValidateApiKey, AcceptsSixteenToFourThousandNinetySixBytesWithoutWhiteSpace) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {std::string(15, 'k'), false},
      {std::string(16, 'k'), true},
      {std::string(4096, 'k'), true},
      {std::string(4097, 'k'), false},
      {"", false},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", true},  // 16 bytes
      {"sk-abcdefgh ijklmnop", false},
      {"sk-abcdefgh\tijklmnop", false},
      {"sk-abcdefghijklmnop\n", false},
      {"sk-abcdefgh\xc2\xa0ijklmnop", false},       // U+00A0
      {"sk-abcdefgh\xe3\x80\x80ijklmnop", false},   // U+3000
      {"sk-abcdefgh\xe2\x80\xa8ijklmnop", false},   // U+2028
      {"sk-abcdefgh\xe2\x80\x8bijklmnop", true},    // U+200B is not White_Space
      {"sk-abcdefgh\xffijklmnop", false},           // not UTF-8
      {"sk-abcdefgh\xed\xa0\x80ijklmnop", false},   // encoded surrogate
  };
  for (const auto& [key, valid] : cases) {
    EXPECT_EQ(validate_api_key(key).has_value(), valid) << key;
  }
}

struct LoadCase {
  std::string name;
  std::function<void(FakeKeychain&)> arrange;
  std::string provider_id;
  std::variant<std::string, CredentialError> expected;
};

TEST(LoadProviderApiKey, ReadsTheProvidersItem) {
  const std::vector<LoadCase> cases = {
      {"built-in provider",
       [](FakeKeychain& k) { k.items[item("provider.openai")] = kKey; }, "openai", kKey},
      {"built-in provider without a key", [](FakeKeychain&) {}, "openai",
       CredentialError::NotConfigured},
      {"google current item wins",
       [](FakeKeychain& k) {
         k.items[item("provider.google")] = kKey;
         k.items[item(kGoogleLegacyAccount)] = kLegacyKey;
       },
       "google", kKey},
      {"google falls back to the legacy item when the current one is missing",
       [](FakeKeychain& k) { k.items[item(kGoogleLegacyAccount)] = kLegacyKey; }, "google",
       kLegacyKey},
      {"google does not fall back on a read failure",
       [](FakeKeychain& k) {
         k.items[item(kGoogleLegacyAccount)] = kLegacyKey;
         k.get_failures["provider.google"] = KeychainError::backend_failed();
       },
       "google", CredentialError::ReadFailed},
      {"google with neither item", [](FakeKeychain&) {}, "google",
       CredentialError::NotConfigured},
      {"google legacy read failure",
       [](FakeKeychain& k) { k.get_failures[std::string(kGoogleLegacyAccount)] =
                                 KeychainError::from_status(-25293); },
       "google", CredentialError::ReadFailed},
      {"custom provider",
       [](FakeKeychain& k) { k.items[item("provider." + std::string(kCustomId))] = kKey; },
       std::string(kCustomId), kKey},
      {"custom id with upper-case hex", [](FakeKeychain&) {},
       "custom_0123456789ABCDEF01234567", CredentialError::UnsupportedProvider},
      {"custom id too short", [](FakeKeychain&) {}, "custom_0123456789abcdef0123456",
       CredentialError::UnsupportedProvider},
      {"unknown provider", [](FakeKeychain&) {}, "mystery", CredentialError::UnsupportedProvider},
      {"stored key with white space",
       [](FakeKeychain& k) { k.items[item("provider.openai")] = "sk-test 0123456789abcdef"; },
       "openai", CredentialError::InvalidApiKey},
      {"stored key too short",
       [](FakeKeychain& k) { k.items[item("provider.openai")] = "short"; }, "openai",
       CredentialError::InvalidApiKey},
      {"stored value not text",
       [](FakeKeychain& k) {
         k.get_failures["provider.openai"] = KeychainError::encoding_invalid();
       },
       "openai", CredentialError::InvalidApiKey},
      {"ambiguous item",
       [](FakeKeychain& k) { k.get_failures["provider.openai"] = KeychainError::ambiguous(); },
       "openai", CredentialError::ReadFailed},
  };
  for (const LoadCase& test : cases) {
    SCOPED_TRACE(test.name);
    Fixture fixture;
    test.arrange(*fixture.keychain);
    CredentialResult<SecretString> loaded =
        load_provider_api_key(fixture.backend, test.provider_id);
    if (const std::string* key = std::get_if<std::string>(&test.expected)) {
      ASSERT_TRUE(loaded.has_value()) << credential_error_message(loaded.error());
      EXPECT_EQ(loaded->reveal(), *key);
    } else {
      EXPECT_EQ(error_of(loaded), std::get<CredentialError>(test.expected));
    }
  }
}

TEST(CredentialBackend, WithoutAKeychainEveryOperationIsUnavailable) {
  CredentialBackend backend(nullptr, std::make_shared<FakeDirectory>());
  EXPECT_EQ(error_of(load_provider_api_key(backend, "openai")),
            CredentialError::BackendUnavailable);
  EXPECT_EQ(error_of(commit_verified_provider_api_key(
                backend, {"openai", "gpt-small", "verified"}, SecretString(kKey))),
            CredentialError::BackendUnavailable);
  EXPECT_EQ(error_of(delete_provider_api_key(backend, "openai")),
            CredentialError::BackendUnavailable);
}

struct CommitCase {
  std::string name;
  std::function<void(FakeKeychain&)> arrange;
  ConnectionReceiptSummary receipt;
  std::string key;
  std::optional<CredentialError> expected_error;
  std::map<FakeKeychain::Key, std::string> expected_items;
};

TEST(CommitVerifiedProviderApiKey, SavesOnlyWithAMatchingVerifiedReceipt) {
  const std::map<FakeKeychain::Key, std::string> old_openai = {
      {item("provider.openai"), kOtherKey}};
  const std::vector<CommitCase> cases = {
      {"verified receipt", [](FakeKeychain&) {}, {"openai", "gpt-large", "verified"}, kKey,
       std::nullopt, {{item("provider.openai"), kKey}}},
      {"replaces an older key",
       [](FakeKeychain& k) { k.items[item("provider.openai")] = kOtherKey; },
       {"openai", "gpt-small", "verified"}, kKey, std::nullopt, {{item("provider.openai"), kKey}}},
      {"receipt not verified",
       [](FakeKeychain& k) { k.items[item("provider.openai")] = kOtherKey; },
       {"openai", "gpt-small", "failed"}, kKey, CredentialError::UnverifiedReceipt, old_openai},
      {"provider not built in", [](FakeKeychain&) {}, {"mystery", "gpt-small", "verified"}, kKey,
       CredentialError::UnsupportedProvider, {}},
      {"custom provider goes through its own commit", [](FakeKeychain&) {},
       {std::string(kCustomId), "model", "verified"}, kKey, CredentialError::UnsupportedProvider,
       {}},
      {"model of another provider",
       [](FakeKeychain& k) { k.items[item("provider.openai")] = kOtherKey; },
       {"openai", "gemini-flash", "verified"}, kKey, CredentialError::UnverifiedReceipt,
       old_openai},
      {"invalid key",
       [](FakeKeychain& k) { k.items[item("provider.openai")] = kOtherKey; },
       {"openai", "gpt-small", "verified"}, "too short", CredentialError::InvalidApiKey,
       old_openai},
      {"write fails",
       [](FakeKeychain& k) {
         k.write_failures["provider.openai"] = KeychainError::backend_failed();
       },
       {"openai", "gpt-small", "verified"}, kKey, CredentialError::WriteFailed, {}},
      {"google retires the legacy item",
       [](FakeKeychain& k) { k.items[item(kGoogleLegacyAccount)] = kLegacyKey; },
       {"google", "gemini-flash", "verified"}, kKey, std::nullopt,
       {{item("provider.google"), kKey}}},
      {"google legacy item cannot be retired",
       [](FakeKeychain& k) {
         k.items[item(kGoogleLegacyAccount)] = kLegacyKey;
         k.remove_failures[std::string(kGoogleLegacyAccount)] = KeychainError::backend_failed();
       },
       {"google", "gemini-flash", "verified"}, kKey, CredentialError::LegacyRetirementFailed,
       {{item("provider.google"), kKey}, {item(kGoogleLegacyAccount), kLegacyKey}}},
  };
  for (const CommitCase& test : cases) {
    SCOPED_TRACE(test.name);
    Fixture fixture;
    test.arrange(*fixture.keychain);
    CredentialResult<ProviderCredentialStatus> committed = commit_verified_provider_api_key(
        fixture.backend, test.receipt, SecretString(test.key));
    EXPECT_EQ(error_of(committed), test.expected_error);
    EXPECT_EQ(fixture.keychain->items, test.expected_items);
  }
}

TEST(CommitVerifiedProviderApiKey, ReportsTheAccountDigest) {
  Fixture fixture;
  CredentialResult<ProviderCredentialStatus> committed = commit_verified_provider_api_key(
      fixture.backend, {"openai", "gpt-small", "verified"}, SecretString(kKey));
  ASSERT_TRUE(committed.has_value());
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(*committed)),
            R"({"providerId":"openai","configured":true,"accountDigest":")" +
                std::string(kOpenAiDigest) + R"("})");
}

TEST(CommitVerifiedCustomProviderApiKey, SavesUnderTheCustomAccount) {
  const std::string custom(kCustomId);
  const std::vector<std::pair<ConnectionReceiptSummary, std::optional<CredentialError>>> cases = {
      {{custom, "any-model", "verified"}, std::nullopt},
      {{custom, "any-model", "pending"}, CredentialError::UnverifiedReceipt},
      {{"openai", "gpt-small", "verified"}, CredentialError::UnverifiedReceipt},
      {{"custom_xyz", "any-model", "verified"}, CredentialError::UnverifiedReceipt},
  };
  for (const auto& [receipt, expected_error] : cases) {
    SCOPED_TRACE(receipt.provider_id + " " + receipt.status);
    Fixture fixture;
    CredentialResult<ProviderCredentialStatus> committed =
        commit_verified_custom_provider_api_key(fixture.backend, receipt, SecretString(kKey));
    EXPECT_EQ(error_of(committed), expected_error);
    if (!expected_error) {
      EXPECT_EQ(*committed, (ProviderCredentialStatus{custom, true, std::string(kCustomDigest)}));
      EXPECT_EQ(fixture.keychain->items,
                (std::map<FakeKeychain::Key, std::string>{{item("provider." + custom), kKey}}));
    } else {
      EXPECT_TRUE(fixture.keychain->items.empty());
    }
  }
  Fixture fixture;
  EXPECT_EQ(error_of(commit_verified_custom_provider_api_key(
                fixture.backend, {custom, "m", "verified"}, SecretString("has white space!"))),
            CredentialError::InvalidApiKey);
}

TEST(DeleteProviderApiKey, RemovesTheProvidersItems) {
  struct Case {
    std::string provider_id;
    std::optional<ProviderCredentialStatus> expected;
    std::optional<CredentialError> expected_error;
  };
  const std::string custom(kCustomId);
  const std::vector<Case> cases = {
      {"openai", ProviderCredentialStatus{"openai", false, std::string(kOpenAiDigest)}, {}},
      {"google", ProviderCredentialStatus{"google", false, std::string(kGoogleDigest)}, {}},
      {custom, ProviderCredentialStatus{custom, false, std::string(kCustomDigest)}, {}},
      {"mystery", std::nullopt, CredentialError::UnsupportedProvider},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.provider_id);
    Fixture fixture;
    fixture.keychain->items = {{item("provider.openai"), kKey},
                               {item("provider.google"), kKey},
                               {item(kGoogleLegacyAccount), kLegacyKey},
                               {item("provider." + custom), kKey}};
    std::map<FakeKeychain::Key, std::string> expected_items = fixture.keychain->items;
    if (test.expected) {
      expected_items.erase(item("provider." + test.provider_id));
      if (test.provider_id == "google") expected_items.erase(item(kGoogleLegacyAccount));
    }
    CredentialResult<ProviderCredentialStatus> deleted =
        delete_provider_api_key(fixture.backend, test.provider_id);
    EXPECT_EQ(error_of(deleted), test.expected_error);
    if (test.expected) {
      EXPECT_EQ(deleted, *test.expected);
    }
    EXPECT_EQ(fixture.keychain->items, expected_items);

    // Deleting again finds nothing and still succeeds.
    if (test.expected) {
      EXPECT_TRUE(delete_provider_api_key(fixture.backend, test.provider_id));
    }
  }

  Fixture fixture;
  fixture.keychain->remove_failures[std::string(kGoogleLegacyAccount)] =
      KeychainError::backend_failed();
  EXPECT_EQ(error_of(delete_provider_api_key(fixture.backend, "google")),
            CredentialError::DeleteFailed);
}

}  // namespace
}  // namespace vask::credentials
