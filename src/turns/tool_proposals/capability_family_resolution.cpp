#include "turns/tool_proposals/capability_family_resolution.hpp"

#include <utility>

#include "foundation/unicode_text.hpp"
#include "turns/tool_proposals/direct_paths.hpp"

namespace vask::turns::tool_proposals {
namespace {

using enum CapabilityFamily;

struct FamilyIds {
  CapabilityFamily family;
  std::initializer_list<std::string_view> ids;
};

// Searched in order; the first family listing an id owns it.
const std::array<FamilyIds, 22> kFamilies = {{
    {shell_command, {"terminal.exec"}},
    {diagnostics, {"system.diagnostics"}},
    {public_web, {"web.public.retrieve", "web.public.research"}},
    {browser_navigation, {"browser.visible.navigate"}},
    {browser_dom,
     {"browser.dom.observe", "browser.dom.click", "browser.dom.type", "browser.dom.submit",
      "browser.dom.scroll", "browser.dom.select", "browser.dom.key", "browser.dom.screenshot"}},
    {apple_apps,
     {"apple.mail.read", "apple.mail.draft", "apple.mail.send", "apple.mail.delete",
      "apple.notes.read", "apple.notes.create", "apple.notes.update", "apple.notes.delete",
      "apple.reminders.read", "apple.reminders.create", "apple.reminders.complete",
      "apple.reminders.delete", "apple.contacts.read", "apple.contacts.lookup",
      "apple.contacts.create", "apple.photos.read", "apple.photos.create_album",
      "apple.music.read", "apple.music.play", "apple.music.pause", "apple.notification.deliver"}},
    {apple_calendar, {"apple.calendar.read", "apple.calendar.create"}},
    {apple_system_tools,
     {"apple.shortcuts.list", "apple.shortcuts.run", "apple.system.get_clipboard",
      "apple.system.set_clipboard"}},
    {mac_applications,
     {"app.macos.list", "app.macos.launch", "app.macos.activate", "app.macos.hide",
      "app.macos.quit"}},
    {google_workspace,
     {"google.gmail.list_messages", "google.gmail.read_thread", "google.gmail.draft_message",
      "google.gmail.send_message", "google.calendar.list_events", "google.calendar.create_event",
      "google.drive.search", "google.drive.read_file"}},
    {local_document_query, {"document.local.query_section"}},
    {project_document_query, {"document.project.query"}},
    {project_document_comparison,
     {"document.project.compare_contract_clauses",
      "document.project.generate_vendor_comparison_matrix"}},
    {project_scratchpad, {"project.scratchpad.read", "project.scratchpad.append"}},
    {internal_memory, {"memory.internal.read", "memory.internal.remember", "memory.internal.forget"}},
    {mods, {"mods.asset.read", "mods.state.read", "mods.state.replace"}},
    {local_mcp, {"mcp.local.tools.list", "mcp.local.tool.invoke_read", "mcp.local.tool.invoke_mutation"}},
    {remote_connectors,
     {"mcp.remote.tool.invoke_read", "mcp.remote.tool.invoke_write",
      "connector.remote.operation.invoke_read", "connector.remote.operation.invoke_write"}},
    {remote_channels, {"channel.remote.message.send"}},
    {computer_actions,
     {"computer.focus", "computer.press", "computer.select", "computer.key", "computer.type",
      "computer.menu", "computer.scroll", "computer.submit", "computer.upload",
      "computer.drag_drop"}},
    {office_deliverables,
     {"deliverables.export_executive_docx", "deliverables.export_financial_xlsx"}},
    {artifact_tools,
     {"artifacts.create", "artifacts.export", "code.apply_patch", "system.registered_tool.run"}},
}};

}  // namespace

std::optional<CapabilityFamily> capability_family(std::string_view capability_id) {
  for (const FamilyIds& entry : kFamilies) {
    for (std::string_view id : entry.ids) {
      if (id == capability_id) return entry.family;
    }
  }
  if (is_file_capability(capability_id)) return files;
  return std::nullopt;
}

void CapabilityFamilyPorts::connect(CapabilityFamily family,
                                    std::shared_ptr<CapabilityFamilyResolver> resolver) {
  resolvers_[static_cast<std::size_t>(family)] = std::move(resolver);
}

CapabilityFamilyResolver* CapabilityFamilyPorts::resolver(CapabilityFamily family) const {
  return resolvers_[static_cast<std::size_t>(family)].get();
}

ToolProposalResult<ResolvedToolProposal> resolve_tool_proposal_for_turn_inner(
    CapabilityToolProposal proposal, const ToolProposalResolutionContext& context,
    const CapabilityFamilyPorts& ports) {
  const auto family = capability_family(proposal.capability_id);
  CapabilityFamilyResolver* resolver = family ? ports.resolver(*family) : nullptr;
  if (resolver == nullptr) {
    return std::unexpected(ToolProposalError::resolver_unavailable(proposal.capability_id));
  }
  return resolver->resolve(std::move(proposal), context);
}

ToolProposalResult<std::string> required_string(const foundation::Json& arguments,
                                                std::string_view key) {
  if (arguments.is_object()) {
    const auto found = arguments.find(key);
    if (found != arguments.end() && found->is_string() &&
        !foundation::trim_white_space(found->get_ref<const std::string&>()).empty()) {
      return found->get<std::string>();
    }
  }
  return std::unexpected(ToolProposalError::invalid_arguments());
}

bool is_a6_capability(std::string_view capability_id) {
  return capability_id == "artifacts.create" || capability_id == "artifacts.export" ||
         capability_id == "code.apply_patch" || capability_id == "system.registered_tool.run";
}

}  // namespace vask::turns::tool_proposals
