// The digest the system's sha256sum program prints, to check stored digests
// against a tool that shares no code with the system.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "foundation/child_process.hpp"

namespace vask::test_support {

// The lower-case hex SHA-256 of `bytes` as sha256sum prints it; "" after a
// failed expectation.
inline std::string sha256sum(const std::string &bytes) {
  foundation::ChildProcessOptions options;
  options.command.program = "sha256sum";
  options.standard_input = bytes;
  options.time_limit = std::chrono::seconds(30);
  auto outcome = foundation::run_child_process(options);
  EXPECT_TRUE(outcome.has_value()) << outcome.error().message;
  if (!outcome)
    return {};
  EXPECT_EQ(outcome->status.exit_code, 0) << outcome->standard_error;
  return outcome->standard_output.substr(0, outcome->standard_output.find(' '));
}

} // namespace vask::test_support
