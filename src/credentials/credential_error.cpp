#include "credentials/credential_error.hpp"

namespace vask::credentials {

std::string_view credential_error_message(CredentialError error) {
  switch (error) {
    case CredentialError::InvalidApiKey:
      return "provider API key format is invalid";
    case CredentialError::UnsupportedProvider:
      return "provider identifier is not in the Zelk 2 catalog";
    case CredentialError::BackendUnavailable:
      return "the Zelk 2 credential backend is unavailable";
    case CredentialError::NotConfigured:
      return "provider credentials are not configured";
    case CredentialError::WriteFailed:
      return "provider credentials could not be saved";
    case CredentialError::ReadFailed:
      return "provider credentials could not be read";
    case CredentialError::DeleteFailed:
      return "provider credentials could not be deleted";
    case CredentialError::UnverifiedReceipt:
      return "provider credential commit requires a matching verified connection receipt";
    case CredentialError::LegacyRetirementFailed:
      return "the verified Google credential was saved but its experimental Zelk 2 entry could "
             "not be retired";
  }
  return "provider credentials could not be read";
}

}  // namespace vask::credentials
