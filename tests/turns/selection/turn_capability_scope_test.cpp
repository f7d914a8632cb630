#include "turns/selection/turn_capability_scope.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/airgap.hpp"
#include "routing/routing_fixtures.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

const std::vector<std::string> kGoogle = {
    "google.gmail.list_messages", "google.gmail.read_thread", "google.gmail.draft_message",
    "google.gmail.send_message", "google.calendar.list_events", "google.calendar.create_event",
    "google.drive.search", "google.drive.read_file"};

std::vector<std::string> registered(const routing::CapabilityManifest& manifest,
                                    const std::vector<std::string>& ids) {
  std::vector<std::string> found;
  for (const auto& id : ids) {
    if (manifest.get(id) != nullptr) found.push_back(id);
  }
  return found;
}

class AirGapFlag {
 public:
  explicit AirGapFlag(bool on) { network::airgap::AIR_GAP_MODE.store(on); }
  ~AirGapFlag() { network::airgap::AIR_GAP_MODE.store(false); }
};

TEST(ScopeConnectedCapabilities, GoogleNeedsAConnectionAndNoAirGapMemoryNeedsAnAgent) {
  std::vector<std::string> all = kGoogle;
  all.insert(all.end(), {"memory.internal.read", "memory.internal.remember", "files.read"});
  struct Case {
    const char* name;
    bool connected;
    bool air_gap;
    bool agent;
    std::size_t google_left;
    std::size_t memory_left;
  };
  const std::vector<Case> cases = {
      {"connected, air gap on", true, true, true, 0, 2},
      {"connected, no agent", true, false, false, 8, 0},
      {"not connected", false, false, true, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AirGapFlag flag(c.air_gap);
    // memory.internal.forget is not registered: scoping passes over it.
    auto manifest = routing::testing::manifest_with(all, {});
    scope_connected_capabilities(manifest, c.connected, c.agent);
    EXPECT_EQ(registered(manifest, kGoogle).size(), c.google_left);
    EXPECT_EQ(registered(manifest, {"memory.internal.read", "memory.internal.remember"}).size(),
              c.memory_left);
    EXPECT_NE(manifest.get("files.read"), nullptr);
  }
}

TEST(RuntimeCapabilityHandler, ClassifiesWholeSetsOnly) {
  using enum RuntimeCapabilityHandler;
  struct Case {
    std::vector<std::string> ids;
    RuntimeCapabilityHandler handler;
  };
  const std::vector<Case> cases = {
      {{}, other},
      {{"deliverables.export_executive_docx", "deliverables.export_financial_xlsx"},
       office_deliverable},
      {{"deliverables.export_executive_docx", "deliverables.export_executive_docx"},
       office_deliverable},
      {{"deliverables.export_executive_docx", "apple.mail.draft"}, other},
      {{"apple.shortcuts.list", "apple.system.get_clipboard"}, apple_automation},
      {{"document.project.query"}, private_document},
      {{"files.read"}, other},
  };
  for (const auto& c : cases) EXPECT_EQ(runtime_capability_handler(c.ids), c.handler);
}

TEST(GmailDetailIsBound, OnlyAnExactDiscoveredThreadAlone) {
  const GmailDiscoverySet discovered = {"t-1", "t-2"};
  struct Case {
    std::string capability;
    Json arguments;
    bool bound;
  };
  const std::vector<Case> cases = {
      {"google.gmail.read_thread", Json{{"threadId", "t-1"}}, true},
      {"google.gmail.read_thread", Json{{"threadId", "t-1"}, {"format", "full"}}, false},
      {"google.gmail.read_thread", Json{{"threadId", 1}}, false},
      {"google.gmail.read_thread", Json{{"threadId", "T-1"}}, false},
      {"google.gmail.read_thread", Json{{"thread", "t-1"}}, false},
      {"google.gmail.list_messages", Json{{"threadId", "t-1"}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gmail_detail_is_bound({c.capability, c.arguments}, discovered), c.bound)
        << c.arguments.dump();
  }
  EXPECT_FALSE(gmail_detail_is_bound({"google.gmail.read_thread", Json{{"threadId", "t-1"}}}, {}));
}

}  // namespace
}  // namespace vask::turns::selection
