// The in-app browser's navigation (`browser.visible.navigate`): its descriptor, resolved
// arguments and effect, the executor that asks the visible-browser manager to open the URL bound
// to the effect's origin turn, and the verifier that checks the session record it returns.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/app_handle.hpp"
#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/direct/native_executor.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "execution/postconditions/postcondition_verifier.hpp"
#include "routing/capability_manifest.hpp"
#include "visible_browser/visible_browser_manager.hpp"

namespace vask::execution::web::runtime {

inline constexpr std::string_view kNavigateOperation = "navigate_visible_browser";

// Built afresh on every call; cannot fail.
routing::CapabilityDescriptor visible_browser_descriptor();

// {"url": `url`}, the text unchanged. Errors: ResolvedExecutionArguments::create's.
arguments::ArgumentsResult<arguments::ResolvedExecutionArguments> visible_browser_arguments(
    std::string_view url);

// One `visible_browser_origin` destination naming the URL's origin when it parses, none
// otherwise. Errors: the arguments' digest error.
arguments::ArgumentsResult<effects::EffectDescriptorV0> visible_browser_effect(
    const arguments::ResolvedExecutionArguments& arguments, std::string_view origin_turn_id,
    std::string proposed_action_id, std::string idempotency_key);

class VisibleBrowserExecutor final : public direct::NativeExecutor {
 public:
  // `app` is held weakly, since the application's own state keeps the registry; without a
  // running application (the capability dump) every open fails with visible_browser_open_failed.
  VisibleBrowserExecutor(std::optional<desktop::WeakAppHandle> app,
                         std::shared_ptr<const visible_browser::VisibleBrowserManager> manager);

  std::string executor_id() const override;

  // Errors: visible_browser_effect_mismatch; the manager's failure unchanged.
  std::expected<foundation::Json, direct::NativeExecutionFailure> execute(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments) const override;

 private:
  std::optional<desktop::WeakAppHandle> app_;
  std::shared_ptr<const visible_browser::VisibleBrowserManager> manager_;
};

// Passes an https url and origin, a 64-byte binding and a generation of at least 1 for the
// navigation capability; never fails.
class VisibleBrowserVerifier final : public postconditions::PostconditionVerifier {
 public:
  std::string_view verifier_id() const override;

  postconditions::PostconditionResult<postconditions::PostconditionEvidence> verify(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments,
      const foundation::Json& native_result) const override;
};

}  // namespace vask::execution::web::runtime
