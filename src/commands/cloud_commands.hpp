// The UI commands of the cloud providers: the catalog list and its refresh, and connecting,
// re-verifying and removing providers. Each takes the managed setup-journey store, data store and
// (for the connection commands) provider-key vault.
#pragma once

#include <optional>
#include <string>

#include "catalog_sync/catalog_sync.hpp"
#include "desktop/command_table.hpp"
#include "foundation/error.hpp"

namespace vask::commands {

struct CloudCommandSettings {
  catalog_sync::CatalogSyncSettings catalog = catalog_sync::built_in_catalog_sync_settings();
  // Test seam: built-in providers are reached at this origin instead of their own.
  std::optional<std::string> built_in_origin_override;
};

// Registers get_cloud_provider_catalog (synchronous), sync_cloud_provider_catalog,
// connect_cloud_provider, connect_custom_provider, verify_saved_cloud_provider,
// delete_cloud_provider_credential, get_cloud_model_dependencies and
// reassign_cloud_model_dependencies (asynchronous; the network and Keychain work runs on the
// blocking pool). Errors: "command_exists" when one of them is registered
// already.
foundation::Status register_cloud_commands(desktop::CommandTable& table,
                                           CloudCommandSettings settings = {});

}  // namespace vask::commands
