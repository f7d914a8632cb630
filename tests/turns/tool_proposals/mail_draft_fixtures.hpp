// A manifest whose mail-draft capability declares the draft's argument schema.
#pragma once

#include "foundation/json_reader.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/routing_fixtures.hpp"

namespace vask::turns::tool_proposals::testing {

inline routing::CapabilityManifest mail_draft_manifest() {
  routing::CapabilityDescriptor mail = routing::testing::descriptor("apple.mail.draft");
  mail.downstream_model_schema = *foundation::read_json(
      R"j({"type":"object","additionalProperties":false,"required":["subject","body"],)j"
      R"j("properties":{"to":{"type":"array","items":{"type":"string","minLength":1}},)j"
      R"j("cc":{"type":"array","items":{"type":"string","minLength":1}},)j"
      R"j("bcc":{"type":"array","items":{"type":"string","minLength":1}},)j"
      R"j("subject":{"type":"string","minLength":1,"maxLength":998},)j"
      R"j("body":{"type":"string","minLength":1,"maxLength":20000}}})j");
  auto manifest = routing::CapabilityManifest::create("v1").value();
  (void)manifest.register_capability(std::move(mail));
  return manifest;
}

}  // namespace vask::turns::tool_proposals::testing
