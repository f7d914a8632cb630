#include "data/store/journal/mutation_journal.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "data/store/internal/store_connection.hpp"
#include "data/store/mutation_fixture.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_semantics.hpp"

namespace vask::data::store::testing {
namespace {

using foundation::Json;

Json json(std::string_view text) { return foundation::read_json(text).value(); }

Json request_a() {
  return json(R"({"title":"Plan","labels":["x","y"],"options":{"pinned":true,"rank":2}})");
}

class MutationJournalTest : public MutationStoreTest {
 protected:
  // The journal's own events, in the order they were written.
  std::vector<Json> journal_events() {
    std::vector<Json> events;
    for (Json& event : activity_events()) {
      const bool journal = event["component"] == "data.store" &&
                           event["event"].get<std::string>().starts_with("mutation.");
      if (journal) events.push_back(std::move(event));
    }
    return events;
  }
};

TEST_F(MutationJournalTest, FreshWriteCommitsEntityJournalRowAndReceiptTogether) {
  // A writer validates its operation id first; the journal keeps the trimmed form.
  NormalizedText operation_id = validate_operation_id("  op-1\t");
  ASSERT_TRUE(operation_id.has_value());
  int runs = 0;
  MutationOutcome<Note> result = write_note(*operation_id, request_a(), "first", &runs);
  ASSERT_TRUE(result.has_value()) << result.error().text();

  const std::string entity_id = generated_entity_id("note", "op-1");
  const MutationReceipt& receipt = result->receipt;
  EXPECT_EQ(result->value, (Note{entity_id, "first", {"b", "a"}}));
  EXPECT_EQ(receipt.receipt_id, "data-receipt-" + foundation::sha256_hex("op-1"));
  EXPECT_EQ(receipt.receipt_id.size(), 77u);
  EXPECT_EQ(receipt.operation_id, "op-1");
  EXPECT_EQ(receipt.operation, "note.create");
  EXPECT_EQ(receipt.entity_kind, "note");
  EXPECT_EQ(receipt.entity_id, entity_id);
  EXPECT_EQ(receipt.result_digest, result->value_digest());
  EXPECT_FALSE(receipt.replayed);
  EXPECT_EQ(runs, 1);

  EXPECT_EQ(note_text(entity_id), "first");
  EXPECT_EQ(scalar("SELECT result_json FROM data_mutations WHERE operation_id=?1", "op-1"),
            R"({"id":")" + entity_id + R"(","tags":["b","a"],"text":"first"})");
  EXPECT_EQ(scalar("SELECT request_digest FROM data_mutations WHERE operation_id=?1", "op-1"),
            foundation::sha256_hex(
                R"({"labels":["x","y"],"options":{"pinned":true,"rank":2},"title":"Plan"})"));
  EXPECT_EQ(scalar("SELECT committed_at_ms FROM data_mutations WHERE operation_id=?1", "op-1"),
            std::to_string(receipt.committed_at_ms));

  std::vector<Json> events = journal_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["level"], "info");
  EXPECT_EQ(events[0]["event"], "mutation.committed");
  EXPECT_TRUE(foundation::json_equal(
      events[0]["fields"], Json({{"operation", "note.create"},
                                 {"entityKind", "note"},
                                 {"resultDigest", receipt.result_digest},
                                 {"replayed", false}})))
      << foundation::write_compact_json(events[0]["fields"]);
}

TEST_F(MutationJournalTest, RepeatedWriteReplaysTheFirstCommitWithoutRunningTheBody) {
  int runs = 0;
  MutationOutcome<Note> first = write_note("op-1", request_a(), "first", &runs);
  ASSERT_TRUE(first.has_value()) << first.error().text();
  exec("UPDATE notes SET text='changed since'");

  // Same members in another order, nested objects too: the same request.
  Json reordered = json(R"({"options":{"rank":2,"pinned":true},"labels":["x","y"],"title":"Plan"})");
  MutationOutcome<Note> again = write_note("op-1", reordered, "second", &runs);
  ASSERT_TRUE(again.has_value()) << again.error().text();

  EXPECT_EQ(runs, 1);
  EXPECT_EQ(again->value, first->value);
  MutationReceipt expected = first->receipt;
  expected.replayed = true;
  EXPECT_EQ(again->receipt, expected);
  EXPECT_EQ(again->value_digest(), again->receipt.result_digest);
  EXPECT_EQ(count("data_mutations"), "1");
  EXPECT_EQ(note_text(first->receipt.entity_id), "changed since");

  std::vector<Json> events = journal_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["level"], "debug");
  EXPECT_EQ(events[1]["event"], "mutation.replayed");
  EXPECT_TRUE(foundation::json_equal(events[1]["fields"],
                                     Json({{"operation", "note.create"},
                                           {"entityKind", "note"},
                                           {"resultDigest", first->receipt.result_digest}})))
      << foundation::write_compact_json(events[1]["fields"]);
}

TEST_F(MutationJournalTest, SameIdWithOtherInputIsAnOperationConflict) {
  int runs = 0;
  ASSERT_TRUE(write_note("op-1", request_a(), "first", &runs).has_value());
  const std::string entity_id = generated_entity_id("note", "op-1");

  struct Case {
    const char* name;
    const char* operation;
    const char* entity_kind;
    Json request;
    bool plain_identifier_result;  // the second write returns another type than the first
  };
  Json changed_value = request_a();
  changed_value["options"]["rank"] = 3;
  Json changed_array_order = request_a();
  changed_array_order["labels"] = Json::array({"y", "x"});
  Json integer_as_double = request_a();
  integer_as_double["options"]["rank"] = 2.0;
  const std::vector<Case> cases = {
      {"a changed value", "note.create", "note", changed_value, false},
      {"a changed array order", "note.create", "note", changed_array_order, false},
      {"an integer turned double", "note.create", "note", integer_as_double, false},
      {"another operation", "note.update", "note", request_a(), false},
      {"another entity kind", "note.create", "memo", request_a(), false},
      {"another operation with another result type", "note.delete.commit", "note", request_a(),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int other_runs = 0;
    NativeDataError error;
    if (c.plain_identifier_result) {
      auto outcome = mutate_existing<std::string>(
          store(), "op-1", c.operation, c.entity_kind, entity_id, c.request,
          [&](const MutationContext&) -> std::expected<std::string, NativeDataError> {
            ++other_runs;
            return std::string("deleted");
          });
      ASSERT_FALSE(outcome.has_value());
      error = outcome.error();
    } else {
      auto outcome = mutate_existing<Note>(store(), "op-1", c.operation, c.entity_kind, entity_id,
                                           c.request, note_body("other", &other_runs));
      ASSERT_FALSE(outcome.has_value());
      error = outcome.error();
    }
    EXPECT_EQ(error, NativeDataError::make("data_operation_conflict",
                                           "operation id was already committed with different input"));
    EXPECT_EQ(other_runs, 0);
  }
  EXPECT_EQ(count("data_mutations"), "1");
  EXPECT_EQ(note_text(entity_id), "first");
}

TEST_F(MutationJournalTest, TamperedJournalRowIsRefusedAndItsWriteDoesNotRunAgain) {
  struct Case {
    const char* name;
    std::string tamper;  // ?1 is the operation id
    const char* code;
    const char* diagnostic;  // null: the JSON reader's own text
  };
  const char* kCorrupt = "stored mutation result digest does not match";
  const char* kConflict = "operation id was already committed with different input";
  const std::string undecodable = R"({"id":"note_x"})";
  const std::vector<Case> cases = {
      {"result gains a space",
       "UPDATE data_mutations SET result_json=' '||result_json WHERE operation_id=?1",
       "data_receipt_corrupt", kCorrupt},
      {"result digest in upper case",
       "UPDATE data_mutations SET result_digest=upper(result_digest) WHERE operation_id=?1",
       "data_receipt_corrupt", kCorrupt},
      {"request digest replaced",
       "UPDATE data_mutations SET request_digest=replace(hex(zeroblob(32)),'0','a') "
       "WHERE operation_id=?1",
       "data_operation_conflict", kConflict},
      {"operation renamed",
       "UPDATE data_mutations SET operation='note.update' WHERE operation_id=?1",
       "data_operation_conflict", kConflict},
      {"result that verifies but does not decode",
       "UPDATE data_mutations SET result_json='" + undecodable + "', result_digest='" +
           foundation::sha256_hex(undecodable) + "' WHERE operation_id=?1",
       "data_storage_failed", nullptr},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string operation_id = "op-" + std::to_string(i);
    int runs = 0;
    auto first = write_note(operation_id, request_a(), "first", &runs);
    ASSERT_TRUE(first.has_value()) << first.error().text();
    exec("UPDATE notes SET text='edited'");
    {
      auto connection = open_store_connection(store());
      ASSERT_TRUE(connection.has_value());
      auto statement = connection->prepare(c.tamper);
      ASSERT_TRUE(statement.has_value()) << statement.error().message;
      ASSERT_TRUE(statement->bind_all(std::string_view(operation_id)).has_value());
      ASSERT_TRUE(statement->execute().has_value());
    }

    auto again = write_note(operation_id, request_a(), "second", &runs);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().code, c.code);
    if (c.diagnostic != nullptr) {
      EXPECT_EQ(again.error().diagnostic, c.diagnostic);
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(note_text(first->receipt.entity_id), "edited");
  }
  EXPECT_EQ(count("data_mutations"), std::to_string(cases.size()));
}

TEST_F(MutationJournalTest, FailedBodyLeavesNothingAndTheIdRunsAfreshLater) {
  const std::string entity_id = generated_entity_id("note", "op-1");
  auto failed = mutate<Note>(store(), "op-1", "note.create", "note", request_a(),
                             [&](const MutationContext& context)
                                 -> std::expected<Note, NativeDataError> {
                               int ignored = 0;
                               auto wrote = note_body("lost", &ignored)(context);
                               EXPECT_TRUE(wrote.has_value());
                               return std::unexpected(NativeDataError::not_found("project"));
                             });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), NativeDataError::not_found("project"));
  EXPECT_EQ(note_text(entity_id), std::nullopt);
  EXPECT_EQ(count("data_mutations"), "0");

  int runs = 0;
  auto retried = write_note("op-1", request_a(), "kept", &runs);
  ASSERT_TRUE(retried.has_value()) << retried.error().text();
  EXPECT_FALSE(retried->receipt.replayed);
  EXPECT_EQ(note_text(entity_id), "kept");
}

TEST_F(MutationJournalTest, JournalRowCollisionIsAConflictAndRollsTheBodyBack) {
  auto collided = mutate<Note>(
      store(), "op-1", "note.create", "note", request_a(),
      [&](const MutationContext& context) -> std::expected<Note, NativeDataError> {
        int ignored = 0;
        auto wrote = note_body("lost", &ignored)(context);
        SqlStatus squatted = context.connection.execute_batch(
            "INSERT INTO data_mutations VALUES('op-1','x',hex(zeroblob(32)),'x','x','{}',"
            "hex(zeroblob(32)),0)");
        EXPECT_TRUE(squatted.has_value());
        return wrote;
      });
  ASSERT_FALSE(collided.has_value());
  EXPECT_EQ(collided.error(),
            NativeDataError::make("data_conflict", "note violates a unique or reference constraint"));
  EXPECT_EQ(count("notes"), "0");
  EXPECT_EQ(count("data_mutations"), "0");
}

TEST_F(MutationJournalTest, BodyThatThrowsBreaksTheWriteLockWhileReadsGoOn) {
  int runs = 0;
  ASSERT_TRUE(write_note("op-0", request_a(), "before", &runs).has_value());

  auto thrown = mutate<Note>(store(), "op-1", "note.create", "note", request_a(),
                             [&](const MutationContext& context)
                                 -> std::expected<Note, NativeDataError> {
                               int ignored = 0;
                               (void)note_body("half written", &ignored)(context);
                               throw std::runtime_error("fault inside the body");
                             });
  ASSERT_FALSE(thrown.has_value());
  EXPECT_EQ(thrown.error().code, "data_worker_failed");
  EXPECT_EQ(count("notes"), "1");
  EXPECT_EQ(count("data_mutations"), "1");

  // Every later journaled write is refused before its body, replays included.
  for (const char* operation_id : {"op-2", "op-0"}) {
    SCOPED_TRACE(operation_id);
    auto refused = write_note(operation_id, request_a(), "after", &runs);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              NativeDataError::make("data_lock_failed", "data-store write lock was poisoned"));
  }
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(note_text(generated_entity_id("note", "op-0")), "before");
}

TEST_F(MutationJournalTest, WriterKilledInsideItsBodyLeavesNeitherEntityNorJournalRow) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    // A store of its own: connections are never shared across the fork.
    auto opened = DataStore::open_with_logger(dir_.path(), nullptr, keychain_);
    if (!opened) ::_exit(2);
    (void)mutate<Note>(*opened, "op-1", "note.create", "note", request_a(),
                       [&](const MutationContext& context)
                           -> std::expected<Note, NativeDataError> {
                         int ignored = 0;
                         auto wrote = note_body("never committed", &ignored)(context);
                         if (wrote) (void)!::write(ready[1], "x", 1);
                         for (;;) ::pause();
                       });
    ::_exit(3);
  }
  ::close(ready[1]);
  char signal_byte = 0;
  ASSERT_EQ(::read(ready[0], &signal_byte, 1), 1) << "the child did not reach its body";
  ::close(ready[0]);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(count("notes"), "0");
  EXPECT_EQ(count("data_mutations"), "0");
  EXPECT_EQ(scalar("PRAGMA integrity_check"), "ok");

  int runs = 0;
  auto retried = write_note("op-1", request_a(), "committed", &runs);
  ASSERT_TRUE(retried.has_value()) << retried.error().text();
  EXPECT_FALSE(retried->receipt.replayed);
  EXPECT_EQ(runs, 1);
}

TEST_F(MutationJournalTest, TwoWritersWithOneIdRunOnceAndTheOtherReplays) {
  std::atomic<int> runs = 0;
  auto body = [&](const MutationContext& context) -> std::expected<Note, NativeDataError> {
    ++runs;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Note{std::string(context.entity_id), "together", {}};
  };
  std::optional<MutationOutcome<Note>> results[2];
  {
    std::jthread first([&] {
      results[0] = mutate<Note>(store(), "op-1", "note.create", "note", request_a(), body);
    });
    std::jthread second([&] {
      results[1] = mutate<Note>(store(), "op-1", "note.create", "note", request_a(), body);
    });
  }
  ASSERT_TRUE(results[0]->has_value()) << results[0]->error().text();
  ASSERT_TRUE(results[1]->has_value()) << results[1]->error().text();
  EXPECT_EQ(runs, 1);
  EXPECT_NE((*results[0])->receipt.replayed, (*results[1])->receipt.replayed);
  EXPECT_EQ((*results[0])->receipt.result_digest, (*results[1])->receipt.result_digest);
  EXPECT_EQ(count("data_mutations"), "1");
}

}  // namespace
}  // namespace vask::data::store::testing
