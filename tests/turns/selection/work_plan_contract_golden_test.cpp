// A cloud turn's work-plan contract against a golden written independently of this code
// (golden/write_work_plan_contract.py) and its digest as sha256sum computed it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "turns/selection/selection_prompt.hpp"

namespace vask::turns::selection {
namespace {

std::string work_plan_golden(const std::string& name) {
  std::ifstream in(std::filesystem::path(VASK_SELECTION_GOLDEN_DIR) / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

foundation::Json work_plan_json(const char* text) { return foundation::read_json(text).value(); }

TEST(WorkPlanContractGolden, CloudContractBytesAndDigestMatchTheIndependentlyWrittenOne) {
  const std::string request =
      "Compare \"Caf\u00e9 Nord\" and Bistro S\u00fcd \u2014 which opens earlier?";
  WorkPlanContractInputs inputs;
  inputs.user_prompt = request;
  inputs.local_clock = work_plan_json(
      R"({"localDate":"2026-03-01","localDateTime":"2026-03-01T09:30:00",)"
      R"("timezone":"Europe/Berlin"})");
  inputs.private_project_document_context = work_plan_json(
      R"({"available":true,"documents":[{"documentId":"doc-1","displayName":"Menu.pdf",)"
      R"("format":"pdf","sha256":)"
      R"("abababababababababababababababababababababababababababababababab"}]})");
  inputs.recent_conversation =
      work_plan_json(R"([{"role":"user","content":"Hi"},{"role":"assistant","content":"Hello!"}])");
  inputs.trusted_facts = {work_plan_json(
      R"({"factId":"fact-1","subjectId":"cafe-nord","fieldId":"opensAt","value":"08:00"})")};
  inputs.native_route_tools = work_plan_json(
      R"([{"capabilityId":"files.read","description":"Reads a file",)"
      R"("argumentsSchema":{"type":"object"}}])");
  inputs.public_retrieval_tools = work_plan_json(
      R"([{"capabilityId":"web.public.retrieve","description":"Searches the public web",)"
      R"("argumentsSchema":{"type":"object"}}])");
  inputs.output_schema = work_plan_json(
      R"({"type":"object","required":["finalResponse"],)"
      R"("properties":{"finalResponse":{"type":"string"}}})");

  foundation::Json contract = work_plan_contract(inputs);
  require_cloud_follow_up_suggestions(contract);
  SelectionContextBlocks blocks;
  blocks.personal_context = work_plan_json(R"({"profile":{"displayName":"Ann"},"agent":null})");
  append_selection_context_blocks(contract, blocks);

  const std::string bytes = foundation::write_compact_json(contract);
  EXPECT_EQ(bytes, work_plan_golden("work_plan_contract.json"));
  EXPECT_EQ(foundation::sha256_hex(bytes),
            work_plan_golden("work_plan_contract.json.sha256").substr(0, 64));
}

}  // namespace
}  // namespace vask::turns::selection
