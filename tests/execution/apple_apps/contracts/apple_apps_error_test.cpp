#include "execution/apple_apps/contracts/apple_apps_error.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace vask::execution::apple_apps::contracts {
namespace {

TEST(AppleAppsErrorTest, EachVariantPrintsItsSentence) {
  using arguments::ResolvedArgumentsError;
  using arguments::ResolvedArgumentsErrorKind;
  const std::vector<std::pair<AppleAppsError, std::string>> cases = {
      {AppleAppsError::invalid_request("idempotency_key"),
       "Apple application request has invalid idempotency_key"},
      {AppleAppsError::invalid_limit(), "Apple application request has invalid limit"},
      {{AppleAppsError::QualificationRootRequired{}},
       "Apple application request requires an isolated qualification root"},
      {{AppleAppsError::ResolvedArguments{
           ResolvedArgumentsError{ResolvedArgumentsErrorKind::TooLarge, ""}}},
       "Apple application resolved arguments failed: resolved arguments exceed the native tools "
       "limit"},
      {{AppleAppsError::Serialization{"bad bytes"}},
       "Apple application request could not be serialized: bad bytes"},
      {AppleAppsError::capability_mismatch(),
       "Apple application arguments do not match the selected capability"},
      {{AppleAppsError::Effect{"effect has invalid origin turn id"}},
       "Apple application effect is invalid: effect has invalid origin turn id"},
  };
  for (const auto& [error, sentence] : cases) EXPECT_EQ(error.message(), sentence);
}

}  // namespace
}  // namespace vask::execution::apple_apps::contracts
