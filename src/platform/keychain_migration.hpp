// Moving a secret kept elsewhere (a legacy key file) into the Keychain, and the short texts that
// describe Keychain failures in errors and on stderr. Neither ever reveals a secret.
#pragma once

#include <string>
#include <string_view>

#include "foundation/error.hpp"
#include "foundation/secret_string.hpp"
#include "platform/keychain.hpp"

namespace vask::keychain_migration {

// "macOS Keychain OSStatus <n>" when the backend reported a status number, else "macOS Keychain
// item not found", "macOS Keychain value encoding invalid", "macOS Keychain item ambiguous" or
// "macOS Keychain backend operation failed". Never fails.
std::string error_detail(const platform::KeychainError& error);

// Makes the item (service, account) hold exactly `value`, never deleting or overwriting anything.
// Same value already stored: success without writing. Missing: create-only add, read back and
// compare. Errors (code, message):
//   "keychain_migration_conflict", "existing Keychain value differs; original software vault was
//     preserved" when another value is stored;
//   "keychain_migration_verification_failed", "Keychain readback did not match; original software
//     vault was preserved" when the value read back differs from the one written;
//   "keychain_migration_failed" with error_detail of the failure for any Keychain failure.
foundation::Status import_value(platform::Keychain& keychain, std::string_view service,
                                std::string_view account, const foundation::SecretString& value);

}  // namespace vask::keychain_migration
