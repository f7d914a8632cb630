#include "turns/selection/turn_capability_scope.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "network/airgap.hpp"

namespace vask::turns::selection {
namespace {

constexpr std::array<std::string_view, 8> kGoogleWorkspaceCapabilities = {
    "google.gmail.list_messages", "google.gmail.read_thread", "google.gmail.draft_message",
    "google.gmail.send_message", "google.calendar.list_events", "google.calendar.create_event",
    "google.drive.search", "google.drive.read_file"};
constexpr std::array<std::string_view, 3> kInternalMemoryCapabilities = {
    "memory.internal.read", "memory.internal.remember", "memory.internal.forget"};

constexpr std::array<std::string_view, 2> kOfficeDeliverables = {
    "deliverables.export_executive_docx", "deliverables.export_financial_xlsx"};
constexpr std::array<std::string_view, 5> kAppleAutomation = {
    "apple.mail.draft", "apple.shortcuts.run", "apple.shortcuts.list",
    "apple.system.get_clipboard", "apple.system.set_clipboard"};
constexpr std::array<std::string_view, 4> kPrivateDocument = {
    "document.project.query", "document.local.query_section",
    "document.project.compare_contract_clauses",
    "document.project.generate_vendor_comparison_matrix"};

template <std::size_t N>
bool all_within(std::span<const std::string> ids, const std::array<std::string_view, N>& group) {
  return std::ranges::all_of(
      ids, [&](const std::string& id) { return std::ranges::find(group, id) != group.end(); });
}

}  // namespace

void scope_connected_capabilities(routing::CapabilityManifest& manifest, bool google_connected,
                                  bool has_active_agent) {
  if (!google_connected || network::airgap::air_gap_mode_active()) {
    for (const std::string_view id : kGoogleWorkspaceCapabilities) manifest.unregister(id);
  }
  if (!has_active_agent) {
    for (const std::string_view id : kInternalMemoryCapabilities) manifest.unregister(id);
  }
}

RuntimeCapabilityHandler runtime_capability_handler(std::span<const std::string> capability_ids) {
  using enum RuntimeCapabilityHandler;
  if (capability_ids.empty()) return other;
  if (all_within(capability_ids, kOfficeDeliverables)) return office_deliverable;
  if (all_within(capability_ids, kAppleAutomation)) return apple_automation;
  if (all_within(capability_ids, kPrivateDocument)) return private_document;
  return other;
}

bool gmail_detail_is_bound(const tool_proposals::CapabilityToolProposal& proposal,
                           const GmailDiscoverySet& discovered) {
  if (proposal.capability_id != "google.gmail.read_thread") return false;
  const auto& arguments = proposal.arguments;
  if (!arguments.is_object() || arguments.size() != 1) return false;
  const auto thread = arguments.find("threadId");
  return thread != arguments.end() && thread->is_string() &&
         discovered.contains(thread->get_ref<const std::string&>());
}

}  // namespace vask::turns::selection
