// What the provider-key vault needs to know about the built-in cloud providers. The provider
// catalog supplies the real table; the vault only asks through this interface.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vask::credentials {

struct BuiltInProviderEntry {
  std::string credential_account;       // "provider." followed by the provider id
  std::vector<std::string> model_ids;   // the provider's built-in models
};

class ProviderDirectory {
 public:
  virtual ~ProviderDirectory() = default;

  // The entry of a built-in provider, or nothing when `provider_id` is not one.
  virtual std::optional<BuiltInProviderEntry> built_in_provider(
      std::string_view provider_id) const = 0;
};

}  // namespace vask::credentials
