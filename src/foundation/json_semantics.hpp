// JSON value semantics of our own where the library's differ: equality that ignores object key
// order but keeps integers and doubles apart, and member removal that moves the last member into
// the removed member's place.
#pragma once

#include <string_view>

#include "foundation/json.hpp"

namespace vask::foundation {

// Whether `a` and `b` hold the same JSON value:
//  - objects: the same keys with equal values, in any order;
//  - arrays: equal elements in the same order;
//  - numbers: an integer never equals a double (1 is not 1.0); a signed and an unsigned integer
//    are equal when their values are; doubles compare as doubles (0.0 equals -0.0);
//  - strings by their bytes; booleans and null as themselves.
// Binary values compare by bytes and subtype. Recursion follows the depth of the values.
bool json_equal(const Json& a, const Json& b);

// Removes the member `key` from `object` by moving the last member into its place (the library's
// erase shifts every later member instead). Returns whether the member was present; a value that
// is not an object is left as it is and gives false.
bool json_swap_remove(Json& object, std::string_view key);

}  // namespace vask::foundation
