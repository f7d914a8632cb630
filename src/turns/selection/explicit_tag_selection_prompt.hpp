// The selection contract and base task text of a turn bound to explicit tags: the model only
// authors the arguments of the bound operation, picks one operation per tag family, or fills a
// mod task's inputs. Three forms: mod task, single capability, tag family.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "explicit_tags/resolved_explicit_tags.hpp"
#include "foundation/json.hpp"

namespace vask::turns::selection {

enum class ExplicitTagContractForm { mod_task, single_capability, tag_family };

// Mod task when the binding names a mod's tag; single capability for one tag that stands for
// exactly one capability (document, spreadsheet, contact, terminal, shell, diagnose); otherwise
// the tag family form.
ExplicitTagContractForm explicit_tag_contract_form(const explicit_tags::ResolvedExplicitTags& tags);

struct ExplicitTagContractInputs {
  std::string_view user_prompt;
  foundation::Json local_clock;  // {localDate, localDateTime, timezone}
  // The JSON form of the bound mod tag record; shown to the mod task form as "boundModTask".
  foundation::Json bound_mod_task = nullptr;
  foundation::Json output_schema;
};

// The form's own keys, ending with its instructions; the context blocks every selection contract
// receives are appended afterwards. Cannot fail.
foundation::Json explicit_tag_selection_contract(const explicit_tags::ResolvedExplicitTags& tags,
                                                 const ExplicitTagContractInputs& inputs);

// The form's base task text, with the prompt (and the mod's canonical tag) as JSON strings.
std::string explicit_tag_selection_base_task(const explicit_tags::ResolvedExplicitTags& tags,
                                             std::string_view user_prompt,
                                             const foundation::Json& bound_mod_task);

}  // namespace vask::turns::selection
