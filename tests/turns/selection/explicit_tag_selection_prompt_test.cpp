#include "turns/selection/explicit_tag_selection_prompt.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "turns/selection/selection_prompt.hpp"

namespace vask::turns::selection {
namespace {

using explicit_tags::ExplicitTagId;
using explicit_tags::ResolvedExplicitTags;
using foundation::Json;

constexpr std::string_view kGoldenPrompt = R"(Run "pwd" for Ana)";

ResolvedExplicitTags bound_tags(std::vector<ExplicitTagId> tags) {
  ResolvedExplicitTags resolved;
  resolved.binding.tags = tags;
  resolved.binding.registry_digest = std::string(64, 'a');
  for (const ExplicitTagId tag : tags) {
    const bool source = tag == ExplicitTagId::search || tag == ExplicitTagId::contact;
    (source ? resolved.source_tag : resolved.primary_tag) = tag;
  }
  return resolved;
}

ResolvedExplicitTags mod_tags(std::vector<ExplicitTagId> also) {
  ResolvedExplicitTags resolved = bound_tags(std::move(also));
  resolved.binding.mod_tag = "@notes";
  resolved.mod_id = "mod.notes";
  return resolved;
}

Json mod_record() {
  Json record = Json::object();
  record["modId"] = "mod.notes";
  record["modName"] = "Notes";
  record["publisher"] = "Acme";
  record["canonicalTag"] = "@notes";
  record["invocationTags"] = Json::array({"@notes"});
  record["shortAlias"] = nullptr;
  record["task"] = nullptr;
  record["packageDigest"] = std::string(64, 'b');
  record["colliding"] = false;
  return record;
}

struct GoldenCase {
  const char* name;
  ResolvedExplicitTags tags;
  std::size_t contract_bytes;
  const char* contract_sha256;
  std::size_t task_bytes;
  const char* task_sha256;
};

TEST(ExplicitTagSelectionPrompt, FormsEqualIndependentlyBuiltBytes) {
  // Lengths and digests printed by explicit_tag_contract_golden.py from the tables.
  const std::vector<GoldenCase> cases = {
      {"single capability", bound_tags({ExplicitTagId::terminal}), 1384,
       "94ec68f9740f5db479ee37f02e08f3eb8c4816be72ebc2f6701799619dcf3c21", 684,
       "078796eee1d2ca1ccc5e3ce713db6e79b0e61b23a9476c530b4269be9073df75"},
      {"tag family", bound_tags({ExplicitTagId::contact, ExplicitTagId::mail}), 1913,
       "4f621963b1b493252cb6369c9d847530d7bf29d6bcc329411a209bb3bd58d316", 1118,
       "dc139d8e53adc527c8ac7455dba11c1af604cbd080fda2b8b2e960ed6ce7ff58"},
      {"mod task", mod_tags({}), 1107,
       "019206b6b01582680e1d65b4a27eb1f32441447d2631361ff4f469c52fdf06a6", 269,
       "cdea4b8bb7b83e163496a20987f5abb86105bd805443e4a4d7870910a9362b34"},
  };
  const Json clock = {{"localDate", "2026-03-01"},
                      {"localDateTime", "2026-03-01T09:00:00+01:00"},
                      {"timezone", "Europe/Paris"}};
  for (const GoldenCase& c : cases) {
    Json contract = explicit_tag_selection_contract(
        c.tags, {kGoldenPrompt, clock, mod_record(), Json{{"type", "object"}}});
    SelectionContextBlocks blocks;
    blocks.recent_conversation = Json::array({Json{{"role", "user"}, {"content", "Hi"}}});
    blocks.personal_context = Json::object();
    append_selection_context_blocks(contract, blocks);
    const std::string text = foundation::write_compact_json(contract);
    EXPECT_EQ(text.size(), c.contract_bytes) << c.name;
    EXPECT_EQ(foundation::sha256_hex(text), c.contract_sha256) << c.name;
    const std::string task = explicit_tag_selection_base_task(c.tags, kGoldenPrompt, mod_record());
    EXPECT_EQ(task.size(), c.task_bytes) << c.name;
    EXPECT_EQ(foundation::sha256_hex(task), c.task_sha256) << c.name;
  }
}

TEST(ExplicitTagSelectionPrompt, FormFollowsTheBinding) {
  struct Case {
    const char* name;
    ResolvedExplicitTags tags;
    ExplicitTagContractForm form;
  };
  const std::vector<Case> cases = {
      {"terminal", bound_tags({ExplicitTagId::terminal}),
       ExplicitTagContractForm::single_capability},
      {"document", bound_tags({ExplicitTagId::document}),
       ExplicitTagContractForm::single_capability},
      {"mail (two capabilities)", bound_tags({ExplicitTagId::mail}),
       ExplicitTagContractForm::tag_family},
      {"contact and mail", bound_tags({ExplicitTagId::contact, ExplicitTagId::mail}),
       ExplicitTagContractForm::tag_family},
      {"search and document", bound_tags({ExplicitTagId::search, ExplicitTagId::document}),
       ExplicitTagContractForm::tag_family},
      {"mod tag beside a built-in tag", mod_tags({ExplicitTagId::mail}),
       ExplicitTagContractForm::mod_task},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(explicit_tag_contract_form(c.tags), c.form) << c.name;
  }
  const Json contract = explicit_tag_selection_contract(
      mod_tags({ExplicitTagId::mail}), {"x", Json::object(), mod_record(), Json::object()});
  EXPECT_FALSE(contract.contains("localClock"));
  EXPECT_FALSE(contract.contains("explicitTagBinding"));
  EXPECT_EQ(contract["boundModTask"], mod_record());
}

}  // namespace
}  // namespace vask::turns::selection
