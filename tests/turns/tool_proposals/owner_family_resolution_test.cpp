#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "turns/tool_proposals/apple_google_resolution.hpp"
#include "turns/tool_proposals/capability_family_resolution.hpp"
#include "turns/tool_proposals/shell_web_resolution.hpp"

namespace vask::turns::tool_proposals {
namespace {

using execution::arguments::ResolvedExecutionArguments;
using execution::effects::EffectDescriptorV0;
using foundation::Json;

ResolvedToolProposal owner_resolution(std::string_view capability_id) {
  ResolvedToolProposal resolved;
  resolved.arguments.capability_id = std::string(capability_id);
  return resolved;
}

// Every owner of these families at once; each call is recorded and answers as scripted.
class ScriptedOwners final : public TerminalPort,
                             public DiagnosticsPort,
                             public PublicWebPort,
                             public VisibleBrowserNavigationPort,
                             public BrowserDomPort,
                             public ApplePort,
                             public GoogleWorkspacePort {
 public:
  foundation::Result<ResolvedToolProposal> resolve_terminal_exec(
      Json, const OwnerCallContext&) override {
    calls.push_back("terminal");
    if (refuse) return foundation::fail("terminal_refused", "rm -rf was refused");
    return owner_resolution("terminal.exec");
  }
  ResolvedToolProposal resolve_diagnostics(const OwnerCallContext& context) override {
    calls.push_back("diagnostics " + context.idempotency_key);
    return owner_resolution("system.diagnostics");
  }
  foundation::Result<ResolvedExecutionArguments> public_retrieval_arguments(
      std::string_view query, std::optional<std::uint64_t> limit) override {
    calls.push_back("retrieve " + std::string(query) + " " +
                    (limit ? std::to_string(*limit) : "unlimited"));
    if (refuse) return foundation::fail("web_refused", "refused");
    return ResolvedExecutionArguments{};
  }
  foundation::Result<EffectDescriptorV0> public_retrieval_effect(
      const ResolvedExecutionArguments&, const OwnerCallContext&) override {
    calls.push_back("retrieve effect");
    if (refuse_effect) return foundation::fail("effect_refused", "refused");
    return EffectDescriptorV0{};
  }
  OwnerResult<ResolvedExecutionArguments> public_research_arguments(const Json& plan) override {
    calls.push_back("research");
    if (!plan.is_object()) return std::unexpected(OwnerRefusal::invalid_arguments);
    return ResolvedExecutionArguments{};
  }
  foundation::Result<EffectDescriptorV0> public_research_effect(
      const ResolvedExecutionArguments&, const OwnerCallContext&) override {
    calls.push_back("research effect");
    if (refuse_effect) return foundation::fail("effect_refused", "refused");
    return EffectDescriptorV0{};
  }
  foundation::Result<ResolvedExecutionArguments> visible_browser_arguments(
      std::string_view url) override {
    calls.push_back("navigate " + std::string(url));
    return ResolvedExecutionArguments{};
  }
  foundation::Result<EffectDescriptorV0> visible_browser_effect(
      const ResolvedExecutionArguments&, const OwnerCallContext&) override {
    if (refuse_effect) return foundation::fail("effect_refused", "refused");
    return EffectDescriptorV0{};
  }
  std::expected<ResolvedToolProposal, BrowserDomRefusal> resolve_browser_dom_capability(
      const std::filesystem::path& root, std::string_view capability_id, Json,
      const OwnerCallContext&) override {
    calls.push_back("dom " + root.string());
    if (dom_refusal) return std::unexpected(*dom_refusal);
    return owner_resolution(capability_id);
  }
  bool accepts_apps_effect_context(const AppleAppsEffectContextInputs& inputs) override {
    calls.push_back("apps root " + inputs.qualification_root.value_or("none"));
    return !refuse_effect;
  }
  OwnerResult<ResolvedToolProposal> resolve_apple_app_arguments(
      const AppleAppsEffectContextInputs&, std::string_view capability_id, Json) override {
    if (owner_refusal) return std::unexpected(*owner_refusal);
    return owner_resolution(capability_id);
  }
  bool accepts_calendar_effect_context(const OwnerCallContext&) override {
    return !refuse_effect;
  }
  foundation::Result<ResolvedToolProposal> resolve_apple_calendar_read(
      const OwnerCallContext&, const execution::apple::AppleCalendarReadRequest& request) override {
    calls.push_back("calendar read " + std::to_string(request.max_events));
    if (refuse) return foundation::fail("calendar_refused", "refused");
    return owner_resolution("apple.calendar.read");
  }
  foundation::Result<ResolvedToolProposal> resolve_apple_calendar_create(
      const OwnerCallContext&, const execution::apple::AppleCalendarCreateRequest& request)
      override {
    calls.push_back("calendar create " + request.title);
    return owner_resolution("apple.calendar.create");
  }
  std::expected<ResolvedToolProposal, AppleSystemRefusal> resolve_apple_system_capability(
      std::string_view capability_id, Json, const OwnerCallContext&) override {
    if (system_refusal) return std::unexpected(*system_refusal);
    return owner_resolution(capability_id);
  }
  std::expected<ResolvedToolProposal, MacOsAppRefusal> resolve_macos_app_capability(
      std::string_view capability_id, Json, const OwnerCallContext&) override {
    if (mac_refusal) return std::unexpected(*mac_refusal);
    return owner_resolution(capability_id);
  }
  OwnerResult<ResolvedToolProposal> resolve_google_workspace_tool(
      std::string_view capability_id, Json, const OwnerCallContext&) override {
    if (owner_refusal) return std::unexpected(*owner_refusal);
    return owner_resolution(capability_id);
  }

  bool refuse = false;
  bool refuse_effect = false;
  std::optional<OwnerRefusal> owner_refusal;
  std::optional<BrowserDomRefusal> dom_refusal;
  std::optional<AppleSystemRefusal> system_refusal;
  std::optional<MacOsAppRefusal> mac_refusal;
  std::vector<std::string> calls;
};

CapabilityFamilyPorts ports_over(const std::shared_ptr<ScriptedOwners>& owners,
                                 bool with_browser = true) {
  CapabilityFamilyPorts ports;
  using enum CapabilityFamily;
  ports.connect(shell_command, shell_command_family(owners));
  ports.connect(diagnostics, diagnostics_family(owners));
  ports.connect(public_web, public_web_family(owners));
  ports.connect(browser_navigation, browser_navigation_family(owners));
  if (with_browser) ports.connect(browser_dom, browser_dom_family(owners));
  ports.connect(apple_apps, apple_apps_family(owners));
  ports.connect(apple_calendar, apple_calendar_family(owners));
  ports.connect(apple_system_tools, apple_system_tools_family(owners));
  ports.connect(mac_applications, mac_applications_family(owners));
  ports.connect(google_workspace, google_workspace_family(owners));
  return ports;
}

ToolProposalResult<ResolvedToolProposal> resolve_owned(
    const CapabilityFamilyPorts& ports, std::string id, std::string_view arguments,
    std::optional<std::filesystem::path> trusted_root = std::nullopt) {
  ToolProposalResolutionContext context;
  context.turn_id = "t-1";
  context.proposed_action_id = "action-0";
  context.idempotency_key = "t-1/action-0";
  context.trusted_root = std::move(trusted_root);
  context.artifact_state_root = "/state";
  return resolve_tool_proposal_for_turn_inner(
      {std::move(id), foundation::read_json(arguments).value()}, context, ports);
}

std::string outcome_code(const ToolProposalResult<ResolvedToolProposal>& result) {
  return result ? "ok" : std::string(result.error().diagnostic_code());
}

struct OwnerCase {
  std::string capability_id;
  std::string arguments;
  std::function<void(ScriptedOwners&)> script;
  std::string code;
  std::vector<std::string> calls;
};

TEST(OwnerFamilyResolutionTest, TranslatesEachOwnersAnswer) {
  const auto none = [](ScriptedOwners&) {};
  const std::vector<OwnerCase> cases = {
      {"terminal.exec", R"({"command":"ls"})", none, "ok", {"terminal"}},
      {"terminal.exec", R"({"command":"ls"})", [](auto& o) { o.refuse = true; },
       "invalid_arguments", {"terminal"}},
      {"system.diagnostics", "{}", none, "ok", {"diagnostics t-1/action-0"}},
      {"system.diagnostics", R"({"path":"/"})", none, "invalid_arguments", {}},
      {"system.diagnostics", "[]", none, "invalid_arguments", {}},
      {"web.public.retrieve", R"({"query":"rain","maxResults":-1})", none, "ok",
       {"retrieve rain unlimited", "retrieve effect"}},
      {"web.public.retrieve", R"({"query":"rain","maxResults":2.5})", none, "ok",
       {"retrieve rain unlimited", "retrieve effect"}},
      {"web.public.retrieve", R"({"query":"rain","maxResults":"3"})", none, "ok",
       {"retrieve rain unlimited", "retrieve effect"}},
      {"web.public.retrieve", R"({"query":" rain ","maxResults":3})", none, "ok",
       {"retrieve  rain  3", "retrieve effect"}},
      {"web.public.retrieve", R"({"query":" \n "})", none, "invalid_arguments", {}},
      {"web.public.retrieve", R"({"query":"rain"})", [](auto& o) { o.refuse = true; },
       "resolution_failed", {"retrieve rain unlimited"}},
      {"web.public.retrieve", R"({"query":"rain"})", [](auto& o) { o.refuse_effect = true; },
       "resolution_failed", {"retrieve rain unlimited", "retrieve effect"}},
      {"web.public.research", R"({"objective":"x"})", none, "invalid_arguments", {}},
      {"web.public.research", R"({"plan":"compare"})", none, "invalid_arguments", {"research"}},
      {"web.public.research", R"({"plan":{}})", none, "ok", {"research", "research effect"}},
      {"web.public.research", R"({"plan":{}})", [](auto& o) { o.refuse_effect = true; },
       "resolution_failed", {"research", "research effect"}},
      {"browser.visible.navigate", R"({"url":""})", none, "invalid_arguments", {}},
      {"browser.visible.navigate", R"({"url":"https://a.example"})",
       [](auto& o) { o.refuse_effect = true; }, "resolution_failed",
       {"navigate https://a.example"}},
      {"browser.dom.click", R"({"reference":"e1"})", none, "ok", {"dom /state"}},
      {"browser.dom.click", "{}",
       [](auto& o) { o.dom_refusal = BrowserDomRefusal::no_visible_session; }, "browser_required",
       {"dom /state"}},
      {"browser.dom.type", "{}",
       [](auto& o) { o.dom_refusal = BrowserDomRefusal::stale_reference; },
       "browser_reference_stale", {"dom /state"}},
      {"browser.dom.key", "{}", [](auto& o) { o.dom_refusal = BrowserDomRefusal::other; },
       "resolution_failed", {"dom /state"}},
      {"apple.notes.read", "{}", none, "ok", {"apps root none"}},
      {"apple.notes.read", "{}", [](auto& o) { o.refuse_effect = true; }, "resolution_failed",
       {"apps root none"}},
      {"apple.notes.create", "{}", [](auto& o) { o.owner_refusal = OwnerRefusal::invalid_arguments; },
       "invalid_arguments", {"apps root none"}},
      {"apple.reminders.delete", "{}", [](auto& o) { o.owner_refusal = OwnerRefusal::refused; },
       "resolution_failed", {"apps root none"}},
      {"apple.calendar.read", R"({"maxEvents":5})", none, "ok", {"calendar read 5"}},
      {"apple.calendar.read", R"({"maxEvents":5,"calendarId":"c"})", none, "invalid_arguments",
       {}},
      {"apple.calendar.read", "{}", [](auto& o) { o.refuse = true; }, "resolution_failed",
       {"calendar read 200"}},
      {"apple.calendar.create",
       R"({"calendarName":"Home","title":"Dentist","startLocalIso":"a","endLocalIso":"b"})",
       none, "ok", {"calendar create Dentist"}},
      {"apple.calendar.create", R"({"calendarName":"Home","title":"Dentist"})",
       [](auto& o) { o.refuse_effect = true; }, "resolution_failed", {}},
      {"apple.shortcuts.run", "{}",
       [](auto& o) { o.system_refusal = AppleSystemRefusal::unsupported_capability; },
       "resolver_unavailable", {}},
      {"apple.system.set_clipboard", "{}",
       [](auto& o) { o.system_refusal = AppleSystemRefusal::invalid; }, "invalid_arguments", {}},
      {"app.macos.launch", "{}",
       [](auto& o) { o.mac_refusal = MacOsAppRefusal::application_not_installed; },
       "native_selection_required", {}},
      {"app.macos.quit", "{}", [](auto& o) { o.mac_refusal = MacOsAppRefusal::invalid_arguments; },
       "invalid_arguments", {}},
      {"app.macos.hide", "{}", [](auto& o) { o.mac_refusal = MacOsAppRefusal::other; },
       "resolution_failed", {}},
      {"google.drive.search", "{}", none, "ok", {}},
      {"google.gmail.send_message", "{}",
       [](auto& o) { o.owner_refusal = OwnerRefusal::invalid_arguments; }, "invalid_arguments",
       {}},
      {"google.calendar.create_event", "{}",
       [](auto& o) { o.owner_refusal = OwnerRefusal::refused; }, "resolver_unavailable", {}},
  };
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.capability_id + " " + c.arguments);
    auto owners = std::make_shared<ScriptedOwners>();
    c.script(*owners);
    const auto result = resolve_owned(ports_over(owners), c.capability_id, c.arguments);
    EXPECT_EQ(outcome_code(result), c.code);
    EXPECT_EQ(owners->calls, c.calls);
  }
}

TEST(OwnerFamilyResolutionTest, SentencesNameTheCapabilityAndNoOwnerText) {
  auto owners = std::make_shared<ScriptedOwners>();
  owners->mac_refusal = MacOsAppRefusal::application_not_installed;
  const auto ports = ports_over(owners);
  EXPECT_EQ(resolve_owned(ports, "app.macos.launch", "{}").error().sentence(),
            "accepted capability app.macos.launch requires a native user-selected source");
  owners->refuse = true;
  const auto refused = resolve_owned(ports, "terminal.exec", R"({"command":"rm -rf"})");
  EXPECT_EQ(refused.error().sentence().find("rm -rf"), std::string::npos);
}

TEST(OwnerFamilyResolutionTest, BrowserActionsNeedTheBrowserManager) {
  auto owners = std::make_shared<ScriptedOwners>();
  const auto ports = ports_over(owners, /*with_browser=*/false);
  for (const char* arguments : {R"({"reference":"e1"})", "[1]", "null"}) {
    const auto result = resolve_owned(ports, "browser.dom.submit", arguments);
    EXPECT_EQ(outcome_code(result), "resolver_unavailable");
  }
  EXPECT_EQ(outcome_code(resolve_owned(ports, "browser.visible.navigate",
                                       R"({"url":"https://a.example"})")),
            "ok");
}

TEST(OwnerFamilyResolutionTest, OnlyMailSendCarriesTheTrustedRoot) {
  auto owners = std::make_shared<ScriptedOwners>();
  const auto ports = ports_over(owners);
  const std::filesystem::path not_utf8 = std::string("/home/u/\xff\xfe");
  EXPECT_EQ(outcome_code(resolve_owned(ports, "apple.mail.send", "{}", not_utf8)),
            "native_path_unavailable");
  EXPECT_EQ(outcome_code(resolve_owned(ports, "apple.mail.read", "{}", not_utf8)), "ok");
  EXPECT_EQ(outcome_code(resolve_owned(ports, "apple.mail.send", "{}", "/home/u/Mail")), "ok");
  EXPECT_EQ(outcome_code(resolve_owned(ports, "apple.mail.send", "{}")), "ok");
  EXPECT_EQ(owners->calls,
            (std::vector<std::string>{"apps root none", "apps root /home/u/Mail",
                                      "apps root none"}));
}

}  // namespace
}  // namespace vask::turns::tool_proposals
