#include "turns/selection/explicit_tag_selection_schema.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/routing_fixtures.hpp"
#include "turns/selection/turn_start_arguments_schema.hpp"

namespace vask::turns::selection {
namespace {

using explicit_tags::ExplicitTagId;
using explicit_tags::ResolvedExplicitTags;
using foundation::Json;

const routing::CapabilityManifest& manifest() {
  static const routing::CapabilityManifest m = routing::testing::manifest_with(
      {"apple.mail.read", "apple.mail.draft", "apple.contacts.lookup", "web.public.retrieve",
       "google.gmail.list_messages", "google.gmail.read_thread", "google.gmail.draft_message",
       "google.gmail.send_message", "deliverables.export_executive_docx", "mods.asset.read"});
  return m;
}

Json arguments_of(const char* id) { return model_turn_start_arguments_schema(*manifest().get(id)); }

ResolvedExplicitTags built_in(std::vector<ExplicitTagId> tags) {
  ResolvedExplicitTags resolved;
  resolved.binding.tags = tags;
  for (const ExplicitTagId tag : tags) {
    const bool source = tag == ExplicitTagId::search || tag == ExplicitTagId::contact;
    (source ? resolved.source_tag : resolved.primary_tag) = tag;
    for (const auto id : explicit_tags::tag_capability_ids(tag)) {
      resolved.allowed_capability_ids.emplace(id);
    }
  }
  return resolved;
}

std::vector<std::string> property_names(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(ExplicitTagSelectionSchema, SingleCapabilityTagIsItsBareArgumentsSchema) {
  EXPECT_EQ(explicit_tag_selection_output_schema(built_in({ExplicitTagId::document}), manifest()),
            arguments_of("deliverables.export_executive_docx"));
  // Not in the manifest: nothing can satisfy it.
  EXPECT_EQ(explicit_tag_selection_output_schema(built_in({ExplicitTagId::terminal}), manifest()),
            Json::object({{"not", Json::object()}}));
}

TEST(ExplicitTagSelectionSchema, MultiCapabilityPrimaryTagHasOneBranchPerCapability) {
  const Json schema =
      explicit_tag_selection_output_schema(built_in({ExplicitTagId::gmail}), manifest());
  ASSERT_EQ(schema["oneOf"].size(), 4u);
  const Json& branch = schema["oneOf"][1];
  EXPECT_EQ(property_names(branch["properties"]),
            (std::vector<std::string>{"responseShape", "primaryCapabilityId", "initialArguments",
                                      "requestedStructure"}));
  EXPECT_EQ(branch["required"], Json::array({"primaryCapabilityId", "initialArguments",
                                             "requestedStructure", "responseShape"}));
  EXPECT_EQ(branch["properties"]["primaryCapabilityId"],
            Json::object({{"const", "google.gmail.read_thread"}}));
  EXPECT_EQ(branch["properties"]["requestedStructure"], Json::object({{"type", "null"}}));
}

TEST(ExplicitTagSelectionSchema, SourceTagForms) {
  const Json search =
      explicit_tag_selection_output_schema(built_in({ExplicitTagId::search}), manifest());
  EXPECT_EQ(property_names(search["properties"]),
            (std::vector<std::string>{"sourceCapabilityId", "responseShape", "initialArguments",
                                      "requestedStructure"}));
  EXPECT_EQ(search["properties"]["sourceCapabilityId"],
            Json::object({{"const", "web.public.retrieve"}}));

  const Json word = explicit_tag_selection_output_schema(
      built_in({ExplicitTagId::search, ExplicitTagId::document}), manifest());
  EXPECT_FALSE(word.contains("oneOf"));
  EXPECT_EQ(word["properties"]["initialArguments"], arguments_of("web.public.retrieve"));
  EXPECT_EQ(word["properties"]["requestedStructure"]["required"],
            Json::array({"title", "headings", "exactSentences"}));

  const Json contact_mail = explicit_tag_selection_output_schema(
      built_in({ExplicitTagId::contact, ExplicitTagId::mail}), manifest());
  ASSERT_EQ(contact_mail["oneOf"].size(), 2u);
  for (const Json& branch : contact_mail["oneOf"]) {
    EXPECT_FALSE(branch["properties"].contains("sourceCapabilityId"));
    EXPECT_EQ(branch["properties"]["initialArguments"], arguments_of("apple.contacts.lookup"));
  }
}

TEST(ExplicitTagSelectionSchema, ModTagForms) {
  ResolvedExplicitTags mod;
  mod.binding.mod_tag = "@recipes";
  mod.mod_id = "mod.recipes";
  const Json open = explicit_tag_selection_output_schema(mod, manifest());
  EXPECT_EQ(open["oneOf"][1]["properties"]["nativeCapabilityId"],
            Json::object({{"enum", Json::array()}}));
  EXPECT_EQ(open["oneOf"][0]["properties"]["finalResponse"]["maxLength"], 65536);

  mod.mod_task_capability_id = "mods.state.replace";
  mod.mod_task_target = Json::object({{"stateKey", "count"}});
  EXPECT_EQ(explicit_tag_selection_output_schema(mod, manifest())["properties"]["value"],
            Json::object({{"type", Json::array({"string", "null"})}}));
  mod.mod_task_capability_id = "mods.asset.read";
  EXPECT_EQ(explicit_tag_selection_output_schema(mod, manifest()), arguments_of("mods.asset.read"));
}

}  // namespace
}  // namespace vask::turns::selection
