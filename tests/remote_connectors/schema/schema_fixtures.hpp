// Shared by the schema tests: JSON from text, and a check's outcome as one comparable line.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "foundation/json.hpp"
#include "foundation/json_reader.hpp"
#include "remote_connectors/schema/schema_errors.hpp"

namespace vask::remote_connectors::schema::test {

inline foundation::Json json(std::string_view text) {
  auto value = foundation::read_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : foundation::Json();
}

// "ok", or "<code>: <diagnostic>"; an error must never claim an unknown outcome.
inline std::string outcome(const SchemaStatus& status) {
  if (status) return "ok";
  EXPECT_FALSE(status.error().outcome_unknown);
  return status.error().code + ": " + status.error().diagnostic;
}

}  // namespace vask::remote_connectors::schema::test
