#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "execution/apple_apps/contracts/resolved_apple_app_arguments.hpp"
#include "execution/apple_apps/resolver/resolver_fixtures.hpp"
#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/effects/effect_descriptor.hpp"

// Expected bytes written by hand from the record, binding and effect tables; every digest (the
// bindings, the read scope, the resolved-argument digests) taken with sha256sum over such bytes.
namespace vask::execution::apple_apps::resolver {
namespace {

struct GoldenCall {
  std::string capability_id;
  std::string arguments;
  std::string record_text;
  std::string canonical_arguments;
  std::string argument_digest;
  std::string effect_text;
};

std::string write_effect(const std::string& operation, const std::string& capability,
                         const std::string& resources, const std::string& destinations,
                         const std::string& recipients, const std::string& data_class,
                         int count, const std::string& reversibility,
                         const std::string& digest) {
  return R"({"schemaVersion":1,"operation":")" + operation + R"(","capabilityId":")" +
         capability + R"(","canonicalResources":)" + resources + R"(,"destinations":)" +
         destinations + R"(,"recipients":)" + recipients + R"(,"dataClasses":[")" + data_class +
         R"("],"objectCount":)" + std::to_string(count) + R"(,"blastRadius":)" +
         std::to_string(count) + R"(,"reversibility":")" + reversibility +
         R"(","externality":"local_only","privilegeLevel":"standard","executableCode":false,)"
         R"("originTurnId":"turn-1","proposedActionId":"action-1","resolvedArgumentDigest":")" +
         digest + R"(","idempotencyKey":"turn-1/action-1"})";
}

std::vector<GoldenCall> golden_calls() {
  const std::string draft_binding =
      "ce1f77f91730318398c9e5c2267d9f25d1ca45caeca7ecfc94e046bdcdb03e7f";
  const std::string draft_digest =
      "89a21e12d5117aa897e3540fc9810bc9daa9e5b363bb7ff9cc56fdc8ec87daaf";
  const std::string note_binding =
      "288a348e5aaa1e949c0f018f9657b3d71062548cd78531f784fbe64f358bd276";
  const std::string note_digest =
      "0e47e86291f232a828feb6286e1b99fa80f19a3d440ddbe4828e3392a790e812";
  const std::string reminder_binding =
      "f57e44527dc0c52283b0515e401abe6a0cf3fe35e2390ac59cc57caa99d96d57";
  const std::string reminder_digest =
      "63937744a6574ee324841944cac4e9aa934b4319a09be607afe79c503377752a";
  const std::string read_scope =
      "b154f86fd5017aecf47c5629812acf07c1c75ac0a62df9177f1833fc763ffbce";
  const std::string read_digest =
      "b3a671e60a41d0132b9a238365142ef33862ca32699e9ef617857bccaea1610a";
  return {
      {"apple.mail.draft",
       R"({"to":["ann@example.com","Bob"],"subject":"Café plans","body":"Line\t\"quoted\" a\/b"})",
       R"({"kind":"mailDraft","to":["ann@example.com","Bob"],"cc":[],"bcc":[],)"
       R"("subject":"Café plans","body":"Line\t\"quoted\" a/b","binding":")" +
           draft_binding + R"("})",
       R"({"capabilityId":"apple.mail.draft","operation":"draft_mail","schemaVersion":1,)"
       R"("value":{"bcc":[],"binding":")" +
           draft_binding +
           R"(","body":"Line\t\"quoted\" a/b","cc":[],"kind":"mailDraft",)"
           R"("subject":"Café plans","to":["ann@example.com","Bob"]}})",
       draft_digest,
       write_effect("draft_mail", "apple.mail.draft", "[]",
                    R"([{"destinationType":"apple_mail","canonicalIdentifier":"mail:)" +
                        draft_binding + R"("}])",
                    R"(["ann@example.com","Bob"])", "private_mail_data", 1, "reversible",
                    draft_digest)},
      {"apple.notes.delete", R"({"noteId":"x-coredata://note/7"})",
       R"({"kind":"notesDelete","noteId":"x-coredata://note/7","binding":")" + note_binding +
           R"("})",
       R"({"capabilityId":"apple.notes.delete","operation":"delete_note","schemaVersion":1,)"
       R"("value":{"binding":")" +
           note_binding + R"(","kind":"notesDelete","noteId":"x-coredata://note/7"}})",
       note_digest,
       write_effect("delete_note", "apple.notes.delete", "[]",
                    R"([{"destinationType":"apple_notes","canonicalIdentifier":"notes:)" +
                        note_binding + R"("}])",
                    "[]", "private_notes_data", 1, "reversible", note_digest)},
      {"apple.reminders.create",
       R"({"list":"Errands","title":"Buy milk","dueLocalIso":"2025-03-01T09:30:00"})",
       R"({"kind":"remindersCreate","list":"Errands","title":"Buy milk","body":null,)"
       R"("dueLocalIso":"2025-03-01T09:30:00","binding":")" +
           reminder_binding + R"("})",
       R"({"capabilityId":"apple.reminders.create","operation":"create_reminder",)"
       R"("schemaVersion":1,"value":{"binding":")" +
           reminder_binding +
           R"(","body":null,"dueLocalIso":"2025-03-01T09:30:00","kind":"remindersCreate",)"
           R"("list":"Errands","title":"Buy milk"}})",
       reminder_digest,
       write_effect("create_reminder", "apple.reminders.create", "[]",
                    R"([{"destinationType":"apple_reminders","canonicalIdentifier":"reminders:)" +
                        reminder_binding + R"("}])",
                    "[]", "private_reminders_data", 1, "reversible", reminder_digest)},
      {"apple.reminders.read", R"({"maxReminders":20,"list":"Errands"})",
       R"({"kind":"remindersRead","list":"Errands","completed":null,"maxReminders":20})",
       R"({"capabilityId":"apple.reminders.read","operation":"read_reminders",)"
       R"("schemaVersion":1,"value":{"completed":null,"kind":"remindersRead",)"
       R"("list":"Errands","maxReminders":20}})",
       read_digest,
       write_effect("read_reminders", "apple.reminders.read",
                    R"([{"resourceType":"apple_reminders_scope","canonicalIdentifier":"reminders:)" +
                        read_scope + R"(","contentDigest":null}])",
                    "[]", "[]", "private_reminders_data", 20, "no_mutation", read_digest)},
  };
}

TEST(ResolveGoldenTest, ResolvedPairsEqualTheHandWrittenBytes) {
  for (const GoldenCall& golden : golden_calls()) {
    SCOPED_TRACE(golden.capability_id);
    const auto call = fixtures::resolve_text(golden.capability_id, golden.arguments);
    ASSERT_TRUE(call) << call.error().message();
    const auto record = contracts::ResolvedAppleAppArguments::from_json_value(call->arguments.value);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->to_json_text(), golden.record_text);
    EXPECT_EQ(arguments::canonical_json_bytes(call->arguments).value(),
              golden.canonical_arguments);
    EXPECT_EQ(call->arguments.digest().value(), golden.argument_digest);
    EXPECT_EQ(effects::compact_effect_json(call->effect), golden.effect_text);
  }
}

TEST(ResolveGoldenTest, MusicPauseBindsOneConstant) {
  const auto pause = fixtures::resolve_text("apple.music.pause", "{}");
  ASSERT_TRUE(pause);
  EXPECT_EQ(pause->effect.destinations.at(0).canonical_identifier,
            "music:1a2765e27faa496ea791b5c35e8058721c78f87bed4e1b5ed12af95f9aeebecf");
}

}  // namespace
}  // namespace vask::execution::apple_apps::resolver
