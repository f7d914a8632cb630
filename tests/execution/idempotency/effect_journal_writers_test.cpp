// Several threads writing one effect journal while other journal objects on the same file are
// refused. Also run under the sanitizers (the "sanitized" label).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "execution/idempotency/durable_effect_journal.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "execution/idempotency/journal_fixture.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::idempotency {
namespace {

using test::verified_receipt;

using test::kEffect;
using test::kExpectation;

std::string writer_key(int writer, int i) {
  return "writer-" + std::to_string(writer) + "/" + std::to_string(i);
}

TEST(EffectJournalWriters, TwoThreadsShareOneJournalWhileASecondOneIsRefused) {
  test_support::TempDir root;
  const std::filesystem::path path = effect_journal_path(root.path());
  auto journal = DurableEffectJournal::open(path).value();
  constexpr int kWriters = 2;
  constexpr int kKeysPerWriter = 25;
  std::atomic<int> shared_created{0};
  std::atomic<bool> writing{true};
  std::atomic<int> refused{0};

  std::jthread second_writer([&] {
    while (writing) {
      auto other = DurableEffectJournal::open(path);
      if (!other && other.error().kind == EffectJournalErrorKind::in_use) {
        ++refused;
      } else {
        ADD_FAILURE() << "a second journal object opened the file in use";
      }
    }
  });
  {
    std::vector<std::jthread> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
      writers.emplace_back([&, writer] {
        auto shared = journal->reserve("shared", kEffect, kExpectation);
        if (shared && std::holds_alternative<ReserveNew>(*shared)) ++shared_created;
        for (int i = 0; i < kKeysPerWriter; ++i) {
          const std::string key = writer_key(writer, i);
          auto reserved = journal->reserve(key, kEffect, kExpectation);
          EXPECT_TRUE(reserved && std::holds_alternative<ReserveNew>(*reserved)) << key;
          EXPECT_TRUE(journal->transition(key, EffectJournalState::executed, std::nullopt));
          EXPECT_TRUE(
              journal->transition(key, EffectJournalState::verified, verified_receipt(kEffect)));
          journal->release_reservation(key);
          auto replayed = journal->reserve(key, kEffect, kExpectation);
          EXPECT_TRUE(replayed && std::holds_alternative<ReserveVerified>(*replayed)) << key;
        }
      });
    }
  }
  writing = false;
  second_writer.join();

  EXPECT_EQ(shared_created.load(), 1);
  EXPECT_GT(refused.load(), 0);
  journal.reset();
  auto reopened = DurableEffectJournal::open(path).value();
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int i = 0; i < kKeysPerWriter; ++i) {
      auto record = reopened->lookup(writer_key(writer, i)).value();
      ASSERT_TRUE(record) << writer_key(writer, i);
      EXPECT_EQ(record->state, EffectJournalState::verified);
      EXPECT_EQ(record->receipt, verified_receipt(kEffect));
    }
  }
}

}  // namespace
}  // namespace vask::execution::idempotency
