#include "execution/direct/internal/key_claims.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "execution/idempotency/effect_journal_file.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::direct {
namespace {

const std::string kEffect(64, 'e');
const std::string kExpectation(64, 'f');

// A call reserves and claims its key, then an exception escapes it outside the guarded calls:
// its record is left reserved, and must be found abandoned (reconciled), not in flight for good.
TEST(KeyClaimsTest, AnExceptionEscapingTheCallLeavesNothingInFlight) {
  test_support::TempDir root;
  auto journal =
      idempotency::DurableEffectJournal::open(idempotency::effect_journal_path(root.path()))
          .value();
  KeyClaims claims(*journal);
  EXPECT_THROW(
      {
        std::optional<KeyClaims::Claim> claim;
        {
          auto hold = claims.hold();
          ASSERT_TRUE(std::holds_alternative<idempotency::ReserveNew>(
              journal->reserve("k", kEffect, kExpectation).value()));
          claim.emplace(claims.claim("k"));
        }
        throw std::runtime_error("escaped");
      },
      std::runtime_error);

  {
    auto hold = claims.hold();
    EXPECT_FALSE(claims.held("k"));
  }
  auto again = journal->reserve("k", kEffect, kExpectation);
  ASSERT_TRUE(again);
  ASSERT_TRUE(std::holds_alternative<idempotency::ReserveAbandoned>(*again));
  EXPECT_EQ(std::get<idempotency::ReserveAbandoned>(*again).state,
            idempotency::EffectJournalState::reserved);
}

}  // namespace
}  // namespace vask::execution::direct
