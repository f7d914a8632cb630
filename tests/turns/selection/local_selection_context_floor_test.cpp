// The on-device selection contract of an agent turn with a full saved-memory document and one
// message, offered the core capabilities plus every other catalog candidate at its longest compact
// description, must fit the selection budget on every hardware row; the floor is the least
// multiple of 1024 tokens that does so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "context_capacity/local_context_capacity.hpp"
#include "foundation/json_writer.hpp"
#include "support/temp_dir.hpp"
#include "system_hardware/system_hardware_profile.hpp"
#include "turns/selection/full_selection_context.hpp"
#include "turns/selection/local_selection_schema.hpp"
#include "turns/selection/personal_context.hpp"
#include "turns/selection/selection_context_budget.hpp"
#include "turns/selection/selection_output_schema.hpp"
#include "turns/selection/selection_prompt.hpp"
#include "turns/selection/selection_tool_catalog.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;
using system_hardware::SystemHardwareProfile;

constexpr std::uint64_t kGiB = 1ULL << 30;

struct MeasuredContract {
  Json contract;
  std::string task_text;
};

MeasuredContract measured_contract() {
  const auto manifest = selection_test::full_catalog_manifest();
  const auto catalog = untagged_selection_tool_catalog(manifest, 0, std::nullopt).value().value();
  const Json full_schema = native_capability_selection_output_schema(
      catalog.declared_capability_list.get<std::vector<Json>>(), {});

  WorkPlanContractInputs inputs;
  inputs.user_prompt = "Summarise what we discussed about the quarterly budget.";
  inputs.local_clock = Json{{"localDate", "2026-12-17"},
                            {"localDateTime", "2026-12-17T10:30:00+01:00"},
                            {"timezone", "Europe/Berlin"}};
  inputs.private_project_document_context = nullptr;
  inputs.recent_conversation = Json::array(
      {Json{{"role", "assistant"}, {"content", std::string(1500, 'c')}}});
  inputs.native_route_tools = catalog.native_route_tools;
  inputs.public_retrieval_tools = catalog.public_retrieval_tools;
  inputs.output_schema = full_schema;
  Json contract = work_plan_contract(inputs);
  make_local_compact_contract(contract);
  contract["outputSchema"] = local_capability_selection_schema(full_schema);

  const data::AgentRecord agent = selection_test::full_profile_agent();
  data::ProfileSettings profile;
  profile.display_name = "Sam";
  SelectionContextBlocks blocks;
  blocks.personal_context =
      selection_personal_context(profile, agent, true, selection_test::full_memory_segment());
  append_selection_context_blocks(contract, blocks);

  const std::string task = selection_task_text(
      contract, untagged_selection_base_task(agent.name, true),
      SelectionEnvironment{"linux", "x86_64", "gemma-3n-e4b-it-q4_k_m", "local", "2026-12-17"});
  return {std::move(contract), task};
}

bool fits(const MeasuredContract& measured, const SelectionTokenLimits& limits) {
  Json contract = measured.contract;
  const std::size_t budget = local_compact_contract_budget(
      selection_contract_byte_budget(limits, measured.task_text), contract);
  return bound_capability_selection_contract(contract, budget, "turn_floor").has_value();
}

// Hardware rows: unknown memory, 4 GiB, an "8 GB" machine (MemTotal below 8 GiB), 8 to 16 GiB.
std::vector<SystemHardwareProfile> hardware_rows() {
  test_support::TempDir folder;
  std::ofstream(folder.path() / "meminfo") << "MemTotal:        7995060 kB\n";
  const auto eight_gb =
      system_hardware::installed_memory_bytes(folder.path() / "none", folder.path() / "meminfo");
  EXPECT_EQ(eight_gb, 8 * kGiB);
  std::vector<SystemHardwareProfile> rows = {system_hardware::profile_for_memory(std::nullopt),
                                             system_hardware::profile_for_memory(eight_gb)};
  for (const std::uint64_t gib : {4, 9, 10, 12, 16}) {
    rows.push_back(system_hardware::profile_for_memory(gib * kGiB));
  }
  return rows;
}

SelectionTokenLimits on_device_limits(const SystemHardwareProfile& row) {
  return selection_token_limits(routing::RoutingTarget::active_on_device, row, false);
}

TEST(LocalSelectionContextFloor, AgentTurnWithFullMemoryFitsOnEveryHardwareRow) {
  const auto measured = measured_contract();
  for (const auto& row : hardware_rows()) {
    SCOPED_TRACE(row.physical_memory_gb());
    const auto limits = on_device_limits(row);
    EXPECT_GE(limits.context_tokens, kLocalSelectionContextFloorTokens);
    EXPECT_TRUE(fits(measured, limits));
  }
}

TEST(LocalSelectionContextFloor, IsTheLeastMultipleOf1024ThatFits) {
  static_assert(kLocalSelectionContextFloorTokens % 1024 == 0);
  const auto measured = measured_contract();
  bool every_row_fits = true;
  for (const auto& row : hardware_rows()) {
    auto limits = on_device_limits(row);
    limits.context_tokens =
        std::max(row.local_budgets.context_tokens, kLocalSelectionContextFloorTokens - 1024);
    every_row_fits = every_row_fits && fits(measured, limits);
  }
  EXPECT_FALSE(every_row_fits);
}

}  // namespace
}  // namespace vask::turns::selection
