// The largest context an untagged on-device selection meets: every catalog candidate at its
// longest compact description, an agent with every personality field, and a saved-memory
// document of exactly 4,000 bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "data/agent_records.hpp"
#include "data/memory_records.hpp"
#include "execution/core_execution.hpp"
#include "foundation/digest.hpp"
#include "routing/routing_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "turns/selection/ambient_memory_context.hpp"

namespace vask::turns::selection::selection_test {

// The core registry's capabilities plus every other candidate of an untagged turn's catalog.
inline routing::CapabilityManifest full_catalog_manifest() {
  static const std::vector<std::string> other_candidates = {
      "apple.mail.draft", "apple.calendar.read", "apple.mail.read", "web.public.retrieve",
      "deliverables.export_executive_docx", "deliverables.export_financial_xlsx",
      "document.project.query", "terminal.exec", "memory.internal.read",
      "memory.internal.remember", "google.gmail.list_messages", "google.gmail.read_thread",
      "google.gmail.draft_message", "google.gmail.send_message", "google.calendar.list_events",
      "google.calendar.create_event", "google.drive.search", "google.drive.read_file"};
  test_support::TempDir data_root;
  auto core = execution::build_core_execution(data_root.path());
  EXPECT_TRUE(core.has_value());
  routing::CapabilityManifest manifest = core->manifest();
  for (const std::string& id : other_candidates) {
    if (manifest.get(id) != nullptr) continue;
    auto descriptor = routing::testing::descriptor(id);
    descriptor.router_description = std::string(120, 'd');  // the compact entry's longest
    EXPECT_TRUE(manifest.register_capability(std::move(descriptor)).has_value()) << id;
  }
  return manifest;
}

inline data::AgentRecord full_profile_agent() {
  data::AgentRecord agent;
  agent.agent_id = "agent_measured";
  agent.name = "Research Partner";
  agent.description = "Finds, checks and summarises sources for the user's projects.";
  agent.instructions = "Cite every source you use.";
  agent.personality.identity = "A patient, careful analyst who prefers primary sources.";
  agent.personality.communication_style = "Plain language, short paragraphs, no jargon.";
  agent.personality.traits = {data::AgentTrait::curious, data::AgentTrait::methodical,
                              data::AgentTrait::skeptical};
  agent.personality.values = "Accuracy over speed; say what is uncertain.";
  agent.personality.boundaries = "Never present a guess as a fact.";
  return agent;
}

// The ambient memory segment of one record whose content starts with `lead` and is padded so
// that the document is exactly 4,000 bytes.
inline routing::ContextSegment full_memory_segment(std::string_view lead = {}) {
  const auto segment_for = [lead](std::size_t padding) {
    data::InternalMemoryRecord record;
    record.record_id = "memory_0123456789abcdef0123456789abcdef";
    record.content = std::string(lead) + std::string(padding, 'm');
    record.content_digest = foundation::sha256_hex(record.content);
    record.created_at_ms = 1'760'000'000'000;
    return ambient_memory_context(std::vector{record}).value().value();
  };
  const std::size_t fixed = segment_for(0).content.size();
  EXPECT_LE(fixed, kAmbientMemoryDocumentBytes);
  auto segment = segment_for(kAmbientMemoryDocumentBytes - fixed);
  EXPECT_EQ(segment.content.size(), kAmbientMemoryDocumentBytes);
  return segment;
}

}  // namespace vask::turns::selection::selection_test
