// A turn runtime whose native tools are the file capabilities over a temporary home (their effect
// journal outside it), the window events it emits, and resolved file calls to run through them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "execution/files/file_home_fixture.hpp"
#include "execution/files/file_registry_fixture.hpp"
#include "execution/files/file_resolver.hpp"
#include "execution/navigation/navigation_capabilities.hpp"
#include "execution/runtime_status/runtime_status_capability.hpp"
#include "platform/paths.hpp"
#include "routing/routing_fixtures.hpp"
#include "turns/runtime/runtime_fixture.hpp"
#include "turns/tool_proposals/capability_family_resolution.hpp"
#include "turns/tool_proposals/file_family_resolution.hpp"

namespace vask::turns::pipeline::tool_stage_test {

struct ToolStageFixture : ::testing::Test {
  void SetUp() override {
    runtime::TurnRuntimeOptions options = root.options();
    options.event_emitter = [this](std::string_view event, foundation::Json payload) {
      window_events.push_back({std::string(event), payload});
      if (on_window_event) on_window_event(event, payload);
    };
    runtime = root.make(std::move(options));
    replace_tools();
    snapshot = routing::testing::valid_snapshot();
    context.decision = routing::testing::valid_decision();
  }

  // The runtime's tools become a fresh registry over the same journal: the file capabilities,
  // in-app navigation and the runtime status.
  void replace_tools() {
    execution::files::FileCapabilitySettings settings;
    settings.folders = home.folders();
    auto tools = runtime->native_tools().write();
    ASSERT_TRUE(tools);
    **tools = execution::files::testing::file_registry(home.journal_root(), std::move(settings));
    ASSERT_TRUE(execution::navigation::register_navigation_capabilities(**tools));
    ASSERT_TRUE(execution::runtime_status::register_runtime_status(**tools));
  }

  static execution::files::resolver::FileEffectContext effect_context(int action) {
    const std::string id = "action-" + std::to_string(action);
    return execution::files::resolver::FileEffectContext::create("turn-1", id, "turn-1/" + id)
        .value();
  }

  tool_proposals::ResolvedToolProposal resolved(
      const execution::files::resolver::ResolvedFileCall& call) const {
    return {call.arguments, call.effect};
  }

  tool_proposals::ResolvedToolProposal write_call(int action, const std::string& name,
                                                  const std::string& content) const {
    execution::files::FileWriteRequest request;
    request.path = (home.home() / "Documents" / name).string();
    request.content = content;
    return resolved(execution::files::resolver::resolve_file_write(effect_context(action),
                                                                   request, home.folders())
                        .value());
  }

  tool_proposals::ResolvedToolProposal read_call(int action, const std::string& name) const {
    execution::files::FileReadRequest request;
    request.path = (home.home() / "Documents" / name).string();
    return resolved(execution::files::resolver::resolve_file_read(effect_context(action), request,
                                                                  home.folders())
                        .value());
  }

  // The turn sees the runtime's tools, resolves file calls in the test home and has HOME there.
  void use_file_tools() {
    auto tools = runtime->native_tools().read();
    ASSERT_TRUE(tools);
    manifest = (*tools)->manifest();
    families.connect(tool_proposals::CapabilityFamily::files,
                     tool_proposals::file_family(home.folders()));
    environment = platform::Environment({{"HOME", home.home().native()}});
  }

  // Breaks the tools lock: an exception escapes while its write side is held.
  void break_tools_lock() {
    try {
      auto tools = runtime->native_tools().write();
      throw std::runtime_error("broken on purpose");
    } catch (const std::runtime_error&) {
    }
  }

  struct WindowEvent {
    std::string name;
    foundation::Json payload;
  };
  // Emitted on the turn's thread, in order; the hook runs as each one arrives.
  std::vector<WindowEvent> window_events;
  std::function<void(std::string_view, const foundation::Json&)> on_window_event;

  execution::files::testing::FileHome home;
  runtime::runtime_test::RuntimeRoot root;
  std::shared_ptr<runtime::TurnRuntime> runtime;
  routing::TurnSnapshot snapshot;
  routing::TurnExecutionContext context;
  std::optional<routing::CapabilityManifest> manifest;
  tool_proposals::CapabilityFamilyPorts families;
  platform::Environment environment;
};

}  // namespace vask::turns::pipeline::tool_stage_test
