// The outcome of every postcondition operation: a value, or a plain English error text
// ("postcondition evidence is invalid") that callers pass on unchanged.
#pragma once

#include <expected>
#include <string>

namespace vask::execution::postconditions {

template <class T>
using PostconditionResult = std::expected<T, std::string>;
using PostconditionStatus = std::expected<void, std::string>;

}  // namespace vask::execution::postconditions
