// Which capabilities a turn may reach and how its first tool step is handled: the connected-
// service scoping of a turn's manifest, the handler class of an accepted capability set, and the
// check that a Gmail thread read continues a listing of the same turn.
#pragma once

#include <functional>
#include <set>
#include <span>
#include <string>

#include "routing/capability_manifest.hpp"
#include "turns/tool_proposals/tool_proposal_records.hpp"

namespace vask::turns::selection {

// The thread identifiers that successful Gmail listings of one turn returned.
using GmailDiscoverySet = std::set<std::string, std::less<>>;

// Takes the Google Workspace capabilities out of `manifest` when the account is not connected or
// air-gap mode is on, and the internal memory capabilities when the chat has no active agent.
// Identifiers the manifest lacks are passed over.
void scope_connected_capabilities(routing::CapabilityManifest& manifest, bool google_connected,
                                  bool has_active_agent);

enum class RuntimeCapabilityHandler {
  office_deliverable,
  apple_automation,
  private_document,
  other
};

// The class of the accepted set: all Office exports, all Apple automation, all private document
// capabilities, or anything else (an empty or mixed set included).
RuntimeCapabilityHandler runtime_capability_handler(std::span<const std::string> capability_ids);

// Whether the proposal reads exactly one Gmail thread ({"threadId": text} and nothing else) that
// the turn's listings returned.
bool gmail_detail_is_bound(const tool_proposals::CapabilityToolProposal& proposal,
                           const GmailDiscoverySet& discovered);

}  // namespace vask::turns::selection
