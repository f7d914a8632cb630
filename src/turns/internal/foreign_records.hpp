// Turn records carry records of other owners in JSON form: the turn plan, and public sources
// until their owner's record exists. The record reader takes them as plain JSON; here they are
// checked as far as their form allows.
#pragma once

#include "foundation/error.hpp"

namespace vask::turns {

struct TurnEvidence;

// Success when a present turn plan reads as a TurnPlan and every public source is a JSON object
// or array (a record's two forms). Otherwise the plan reader's error, or the record reader's
// "invalid type: ..., expected struct PublicSourceEvidence" for the first source that is not.
foundation::Status check_carried_records(const TurnEvidence& evidence);

}  // namespace vask::turns
