#include "explicit_tags/explicit_tag_validation.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vask::explicit_tags {
namespace {

using enum ExplicitTagId;

ExplicitTagBindingV1 binding_of(std::vector<ExplicitTagId> tags) {
  return {1, std::move(tags), ExplicitTagSource::user_explicit, explicit_tag_registry_digest(),
          std::nullopt};
}

bool everything_selectable(std::string_view) { return true; }

TEST(ExplicitTagValidationTest, AdmittedBindingsResolveInIdOrder) {
  auto resolved = validate_explicit_tag_binding(binding_of({document, search}),
                                                everything_selectable, false);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->binding.tags, (std::vector{search, document}));
  EXPECT_EQ(resolved->primary_tag, document);
  EXPECT_EQ(resolved->source_tag, search);
  EXPECT_EQ(resolved->allowed_capability_ids,
            (std::set<std::string, std::less<>>{"deliverables.export_executive_docx",
                                                 "web.public.research", "web.public.retrieve"}));

  auto mailed = validate_explicit_tag_binding(binding_of({contact, mail}), everything_selectable,
                                              false);
  ASSERT_TRUE(mailed);
  EXPECT_EQ(mailed->binding.tags, (std::vector{mail, contact}));
  auto diagnosis =
      validate_explicit_tag_binding(binding_of({diagnose}), everything_selectable, false);
  ASSERT_TRUE(diagnosis);
  EXPECT_EQ(diagnosis->primary_tag, diagnose);
}

TEST(ExplicitTagValidationTest, RefusalsComeInTheirOrder) {
  struct Case {
    const char* name;
    ExplicitTagBindingV1 binding;
    bool air_gap;
    const char* code;
  };
  ExplicitTagBindingV1 mod_tag = binding_of({});
  mod_tag.mod_tag = "mod.tag";
  ExplicitTagBindingV1 version = binding_of({files});
  version.schema_version = 2;
  ExplicitTagBindingV1 upper_digest = binding_of({files});
  for (char& c : upper_digest.registry_digest) c = static_cast<char>(std::toupper(c));
  const Case cases[] = {
      {"mod tag", mod_tag, false, "explicit_tag_capability_unavailable"},
      {"version", version, false, "explicit_tag_schema_unsupported"},
      {"digest case", upper_digest, false, "explicit_tag_registry_digest_mismatch"},
      {"none", binding_of({}), false, "explicit_tag_count_invalid"},
      {"three", binding_of({mail, contact, files}), false, "explicit_tag_count_invalid"},
      {"twice", binding_of({mail, mail}), false, "explicit_tag_duplicate"},
      {"search contact", binding_of({search, contact}), false,
       "explicit_tag_search_contact_conflict"},
      {"two actions", binding_of({mail, calendar}), false, "explicit_tag_roles_invalid"},
      {"pair", binding_of({contact, document}), false, "explicit_tag_composition_unsupported"},
      {"air gap", binding_of({search}), true, "explicit_tag_search_blocked_air_gap"},
      {"gmail under air gap", binding_of({gmail}), true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto resolved = validate_explicit_tag_binding(c.binding, everything_selectable, c.air_gap);
    if (c.code == nullptr) {
      EXPECT_TRUE(resolved);
      continue;
    }
    ASSERT_FALSE(resolved);
    EXPECT_EQ(explicit_tag_binding_error_code(resolved.error()), c.code);
  }
}

TEST(ExplicitTagValidationTest, EveryCapabilityOfTheTagsMustBeSelectable) {
  auto refused = validate_explicit_tag_binding(
      binding_of({terminal}), [](std::string_view id) { return id != "terminal.exec"; }, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ExplicitTagBindingError::capability_unavailable);
}

}  // namespace
}  // namespace vask::explicit_tags
