// The one capability registry of the process: the effect journal under the data root, the
// registry over it, and every capability family registered in a fixed order.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "data/store/data_store.hpp"
#include "execution/direct/direct_execution.hpp"
#include "execution/idempotency/effect_journal_error.hpp"
#include "foundation/error.hpp"
#include "execution/web/provider/coordinator/provider_adapters.hpp"
#include "visible_browser/visible_browser_manager.hpp"

namespace vask::execution {

// The manifest version of the registry.
inline constexpr std::string_view kCoreManifestId = "vask-zelk2-core-capabilities-v1";

// Why the registry could not be built. The text is a fixed prefix and the cause's text.
struct CoreExecutionError {
  // The journal could not be opened ("the effect journal could not be opened: "), the registry
  // refused a creation or a registration ("the direct native tool registry could not be built: "),
  // or the finished manifest failed its check ("the core capability manifest is invalid: ").
  std::variant<idempotency::EffectJournalError, direct::DirectExecutionError, foundation::Error>
      cause;

  std::string message() const;
};

// What the web family is built over: the in-app browser's manager (null: one of the registry's
// own), the application it opens pages in (none: every navigation fails to open) and where the
// searches reach their providers.
struct WebFamilyInputs {
  std::shared_ptr<const visible_browser::VisibleBrowserManager> browser;
  std::optional<desktop::WeakAppHandle> app;
  web::provider::PublicSearchSettings search_settings;
};

// Opens the journal "<data_root>/execution/effect-journal-v1.json" (a missing file gives an empty
// journal and nothing is written), creates the registry with kCoreManifestId, registers the
// families in their fixed order (runtime status; diagnostics over `data_root` and `store`, which
// is absent where no store is open; navigation; the file capabilities in the home and
// application folders of this process; ...; the web capabilities over `web` last) and checks the
// finished manifest. The first failure ends
// the build and the partial registry is dropped.
std::expected<direct::DirectExecution, CoreExecutionError> build_core_execution(
    const std::filesystem::path& data_root,
    std::optional<data::store::DataStore> store = std::nullopt, const WebFamilyInputs& web = {});

}  // namespace vask::execution
