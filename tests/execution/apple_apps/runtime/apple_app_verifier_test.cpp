#include "execution/apple_apps/runtime/apple_app_verifier.hpp"

#include <gtest/gtest.h>

#include <string>

#include "execution/effects/effect_descriptor.hpp"
#include "foundation/json_reader.hpp"

namespace vask::execution::apple_apps::runtime {
namespace {

using foundation::Json;

Json parsed(std::string_view text) { return foundation::read_json(text).value(); }

const char* const kSend =
    R"({"kind":"mailSend","to":[],"cc":[],"bcc":[],"subject":"s","body":"b","binding":"B1"})";
const char* const kRead =
    R"({"kind":"mailRead","account":null,"mailbox":"INBOX","maxMessages":1,"unreadOnly":false})";
const char* const kPause = R"({"kind":"musicPause","binding":"P"})";
const char* const kNotify =
    R"({"kind":"notificationDeliver","title":"t","subtitle":null,"body":"b","binding":"N"})";

struct VerifyCase {
  const char* name;
  const char* verifier_capability;
  const char* effect_capability;
  const char* record;
  const char* result;
  bool passes;
  const char* observed;
};

TEST(AppleAppVerifierTest, AResultPassesOnlyForItsCapabilityBackendAndBinding) {
  const VerifyCase cases[] = {
      {"send confirmed", "apple.mail.send", "apple.mail.send", kSend,
       R"({"backend":"applescript","verified":true,"binding":"B1"})", true,
       R"({"nativeVerified":true,"bindingVerified":true,"capability":"apple.mail.send"})"},
      {"binding of another case", "apple.mail.send", "apple.mail.send", kSend,
       R"({"backend":"applescript","verified":true,"binding":"b1"})", false,
       R"({"nativeVerified":true,"bindingVerified":false,"capability":"apple.mail.send"})"},
      {"send without binding", "apple.mail.send", "apple.mail.send", kSend,
       R"({"backend":"applescript","verified":true})", false,
       R"({"nativeVerified":true,"bindingVerified":false,"capability":"apple.mail.send"})"},
      {"read without binding", "apple.mail.read", "apple.mail.read", kRead,
       R"({"backend":"applescript","verified":true})", true,
       R"({"nativeVerified":true,"bindingVerified":true,"capability":"apple.mail.read"})"},
      {"verified as text", "apple.mail.read", "apple.mail.read", kRead,
       R"({"backend":"applescript","verified":"true"})", false,
       R"({"nativeVerified":"true","bindingVerified":true,"capability":"apple.mail.read"})"},
      {"verified as one", "apple.mail.read", "apple.mail.read", kRead,
       R"({"backend":"applescript","verified":1})", false,
       R"({"nativeVerified":1,"bindingVerified":true,"capability":"apple.mail.read"})"},
      {"mail through notifications", "apple.mail.read", "apple.mail.read", kRead,
       R"({"backend":"user_notifications","verified":true})", false,
       R"({"nativeVerified":true,"bindingVerified":true,"capability":"apple.mail.read"})"},
      {"notification through scripts", "apple.notification.deliver",
       "apple.notification.deliver", kNotify,
       R"({"backend":"applescript","verified":true,"binding":"N"})", false,
       R"({"nativeVerified":true,"bindingVerified":true,"capability":"apple.notification.deliver"})"},
      {"pause under the play verifier", "apple.music.play", "apple.music.play", kPause,
       R"({"backend":"applescript","verified":true,"binding":"P"})", false,
       R"({"nativeVerified":true,"bindingVerified":true,"capability":"apple.music.play"})"},
      {"effect of another capability", "apple.mail.read", "apple.mail.send", kRead,
       R"({"backend":"applescript","verified":true})", false,
       R"({"nativeVerified":true,"bindingVerified":true,"capability":"apple.mail.read"})"},
      {"result not an object", "apple.mail.send", "apple.mail.send", kSend, "[]", false,
       R"({"nativeVerified":null,"bindingVerified":false,"capability":"apple.mail.send"})"},
  };
  for (const VerifyCase& c : cases) {
    const AppleAppVerifier verifier(spec(c.verifier_capability).value());
    effects::EffectDescriptorV0 effect;
    effect.capability_id = c.effect_capability;
    const arguments::ResolvedExecutionArguments arguments{1, c.verifier_capability, "op",
                                                          parsed(c.record)};
    auto evidence = verifier.verify(effect, arguments, parsed(c.result));
    ASSERT_TRUE(evidence) << c.name;
    EXPECT_EQ(evidence->verified, c.passes) << c.name;
    EXPECT_EQ(evidence->observed, parsed(c.observed)) << c.name;
    EXPECT_EQ(evidence->verifier_id, std::string(c.verifier_capability) + ".postcondition.v1");
  }
}

TEST(AppleAppVerifierTest, AnUnreadableRecordIsAnErrorNotEvidence) {
  const AppleAppVerifier verifier(spec("apple.mail.read").value());
  effects::EffectDescriptorV0 effect;
  effect.capability_id = "apple.mail.read";
  auto evidence = verifier.verify(effect, {1, "apple.mail.read", "op", parsed(R"({"kind":"nope"})")},
                                  parsed(R"({"backend":"applescript","verified":true})"));
  ASSERT_FALSE(evidence);
  EXPECT_EQ(evidence.error(), "apple_verifier_arguments_invalid");
}

}  // namespace
}  // namespace vask::execution::apple_apps::runtime
