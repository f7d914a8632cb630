#include "execution/core_execution.hpp"

#include <array>
#include <memory>
#include <utility>

#include "execution/apple/calendar_capabilities.hpp"
#include "execution/apple_apps/runtime/apple_app_capabilities.hpp"
#include "execution/compilers/deliverables/deliverable_capabilities.hpp"
#include "execution/diagnostics/diagnostics_capability.hpp"
#include "execution/documents/tool/document_query_capability.hpp"
#include "execution/documents/comparison/document_comparison_capabilities.hpp"
#include "execution/documents/project_tool/project_document_query.hpp"
#include "execution/files/file_capabilities.hpp"
#include "execution/idempotency/durable_effect_journal.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "execution/navigation/navigation_capabilities.hpp"
#include "execution/office_opener.hpp"
#include "execution/projects/tools/project_scratchpad_capabilities.hpp"
#include "execution/runtime_status/runtime_status_capability.hpp"
#include "execution/web/runtime/web_capabilities.hpp"
#include "internal_memory/runtime/memory_capabilities.hpp"

namespace vask::execution {
namespace {

// What the families of the registry are built over.
struct FamilyInputs {
  const std::filesystem::path& data_root;
  const std::optional<data::store::DataStore>& store;
  const WebFamilyInputs& web;
};

using RegisterFamily = direct::DirectStatus (*)(direct::DirectExecution&, const FamilyInputs&);

// The families in registration order. A capability id claimed twice is refused at the later
// row, so the order decides which family reports a clash.
constexpr auto kFamilies = std::to_array<RegisterFamily>({
    [](direct::DirectExecution& registry, const FamilyInputs&) {
      return runtime_status::register_runtime_status(registry);
    },
    [](direct::DirectExecution& registry, const FamilyInputs& inputs) {
      return diagnostics::register_diagnostics(registry, inputs.store, inputs.data_root);
    },
    [](direct::DirectExecution& registry, const FamilyInputs&) {
      return navigation::register_navigation_capabilities(registry);
    },
    [](direct::DirectExecution& registry, const FamilyInputs&) {
      return files::register_file_capabilities(registry);
    },
    [](direct::DirectExecution& registry, const FamilyInputs&) {
      return apple::register_apple_calendar_capabilities(registry);
    },
    [](direct::DirectExecution& registry, const FamilyInputs&) {
      return apple_apps::runtime::register_apple_app_capabilities(registry);
    },
    [](direct::DirectExecution& registry, const FamilyInputs&) {
      return compilers::register_deliverable_compilers(registry, open_verified_office_path);
    },
    [](direct::DirectExecution& registry, const FamilyInputs& inputs) {
      return documents::tool::register_document_query_capability(registry, inputs.store);
    },
    [](direct::DirectExecution& registry, const FamilyInputs& inputs) {
      return documents::project_tool::register_project_document_query_capability(registry,
                                                                                 inputs.store);
    },
    [](direct::DirectExecution& registry, const FamilyInputs& inputs) {
      return documents::comparison::register_document_comparison_capabilities(registry,
                                                                              inputs.store);
    },
    [](direct::DirectExecution& registry, const FamilyInputs& inputs) {
      return projects::tools::register_project_scratchpad_capabilities(registry, inputs.store);
    },
    [](direct::DirectExecution& registry, const FamilyInputs& inputs) {
      return internal_memory::runtime::register_internal_memory_capabilities(registry,
                                                                             inputs.store);
    },
    [](direct::DirectExecution& registry, const FamilyInputs& inputs) {
      auto browser = inputs.web.browser
                         ? inputs.web.browser
                         : std::make_shared<const visible_browser::VisibleBrowserManager>();
      return web::runtime::register_web_capabilities(registry, std::move(browser), inputs.web.app,
                                                     inputs.web.search_settings);
    },
});

std::unexpected<CoreExecutionError> core_failure(
    std::variant<idempotency::EffectJournalError, direct::DirectExecutionError, foundation::Error>
        cause) {
  return std::unexpected(CoreExecutionError{std::move(cause)});
}

}  // namespace

std::string CoreExecutionError::message() const {
  if (const auto* journal = std::get_if<idempotency::EffectJournalError>(&cause)) {
    return "the effect journal could not be opened: " + journal->message();
  }
  if (const auto* registry = std::get_if<direct::DirectExecutionError>(&cause)) {
    return "the direct native tool registry could not be built: " + registry->message();
  }
  return "the core capability manifest is invalid: " + std::get<foundation::Error>(cause).message;
}

std::expected<direct::DirectExecution, CoreExecutionError> build_core_execution(
    const std::filesystem::path& data_root, std::optional<data::store::DataStore> store,
    const WebFamilyInputs& web) {
  auto journal =
      idempotency::DurableEffectJournal::open(idempotency::effect_journal_path(data_root));
  if (!journal) return core_failure(std::move(journal.error()));

  auto registry =
      direct::DirectExecution::create(std::string(kCoreManifestId), std::move(*journal));
  if (!registry) return core_failure(std::move(registry.error()));

  for (const RegisterFamily register_family : kFamilies) {
    if (auto registered = register_family(*registry, FamilyInputs{data_root, store, web});
        !registered) {
      return core_failure(std::move(registered.error()));
    }
  }
  if (auto parity = registry->manifest().validate_parity(); !parity) {
    return core_failure(std::move(parity.error()));
  }
  return std::move(*registry);
}

}  // namespace vask::execution
