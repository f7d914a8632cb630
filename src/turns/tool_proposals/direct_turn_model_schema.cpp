#include "turns/tool_proposals/direct_turn_model_schema.hpp"

#include <initializer_list>
#include <string>
#include <utility>

#include "foundation/json_semantics.hpp"
#include "turns/tool_proposals/internal/json_building.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

constexpr std::string_view kExactItemPath =
    "Exact absolute or ~/ item path copied byte-for-byte from the user's request. Never infer, "
    "shorten, broaden, or invent a path.";
constexpr std::string_view kRelativeItemPath =
    "Relative item path inside location. Never starts with / or ~. For absolute or ~/ paths use "
    "exactPath instead, omitting location and relativePath.";

Json text_property(std::int64_t min_length, std::int64_t max_length) {
  return json_object({{"type", "string"}, {"minLength", min_length}, {"maxLength", max_length}});
}

Json described(Json property, std::string_view description) {
  property["description"] = std::string(description);
  return property;
}

Json location_property() {
  return json_object({{"type", "string"}, {"enum", native_special_folder_names()}});
}

Json relative_path_property() { return text_property(1, 2048); }
Json exact_path_property() { return text_property(1, 8192); }

Json required_names(std::initializer_list<std::string_view> names) {
  return json_object({{"required", json_texts(names)}});
}

// The branch that requires every name of `required` and none of `excluded`.
Json exclusive_branch(std::initializer_list<std::string_view> required,
                      std::initializer_list<std::string_view> excluded) {
  Json branch = json_object({{"required", json_texts(required)}});
  if (excluded.size() == 1) {
    branch["not"] = required_names({*excluded.begin()});
  } else {
    Json any_of = Json::array();
    for (std::string_view name : excluded) any_of.push_back(required_names({name}));
    branch["not"] = json_object({{"anyOf", std::move(any_of)}});
  }
  return branch;
}

// A single item named by a location with a relative path, or by an exact path.
Json item_place_one_of(std::string_view location, std::string_view relative_path,
                       std::string_view exact_path) {
  return Json::array({exclusive_branch({location, relative_path}, {exact_path}),
                      exclusive_branch({exact_path}, {location, relative_path})});
}

Json folder_choice_one_of() {
  return Json::array(
      {exclusive_branch({"location"}, {"exactPath", "chooseFolder"}),
       exclusive_branch({"exactPath"}, {"location", "relativePath", "chooseFolder"}),
       exclusive_branch({"chooseFolder"}, {"location", "relativePath", "exactPath"})});
}

Json item_place_properties() {
  return json_object({{"location", described(location_property(),
                                             "Native special folder named in the user's request.")},
                      {"relativePath", described(relative_path_property(), kRelativeItemPath)},
                      {"exactPath", described(exact_path_property(), kExactItemPath)}});
}

// The fixed schema of a capability that names one file item, with `extra` properties after the
// place and `required` as given.
Json item_schema(Json required, std::initializer_list<JsonMember> extra) {
  Json properties = item_place_properties();
  for (const auto& [key, value] : extra) properties[std::string(key)] = value;
  return json_object({{"type", "object"},
                      {"additionalProperties", false},
                      {"required", std::move(required)},
                      {"properties", std::move(properties)},
                      {"oneOf", item_place_one_of("location", "relativePath", "exactPath")}});
}

Json files_read_schema() {
  return item_schema(
      Json::array(),
      {{"maxBytes",
        json_object(
            {{"type", "integer"}, {"minimum", 1}, {"maximum", 16777216}, {"default", 2097152}})}});
}

Json files_write_schema() {
  return item_schema(
      json_texts({"content"}),
      {{"content", json_object({{"type", "string"},
                                {"maxLength", 16777216},
                                {"description", "Exact UTF-8 content requested for the file."}})}});
}

Json files_trash_schema() { return item_schema(Json::array(), {}); }

Json files_list_schema() {
  Json properties = json_object(
      {{"location",
        described(location_property(), "Native special folder selected from the user's request.")},
       {"relativePath",
        described(relative_path_property(),
                  "Optional relative subdirectory inside the selected native special folder. "
                  "Never use an absolute path.")},
       {"exactPath", described(exact_path_property(),
                               "Exact folder path copied byte-for-byte from the user's request. "
                               "Never infer, shorten, broaden, or invent a path.")},
       {"chooseFolder",
        json_object({{"type", "boolean"},
                     {"const", true},
                     {"description",
                      "Use the native macOS folder picker when the user did not provide one "
                      "exact path or native special-folder name."}})},
       {"maxEntries",
        json_object(
            {{"type", "integer"}, {"minimum", 1}, {"maximum", 10000}, {"default", 2000}})}});
  return json_object({{"type", "object"},
                      {"additionalProperties", false},
                      {"properties", std::move(properties)},
                      {"oneOf", folder_choice_one_of()}});
}

Json files_move_schema() {
  Json properties = json_object(
      {{"sourceLocation", location_property()},
       {"sourceRelativePath", relative_path_property()},
       {"sourceExactPath",
        described(
            exact_path_property(),
            "Exact absolute or ~/ source path copied byte-for-byte from the user's request.")},
       {"destinationLocation", location_property()},
       {"destinationRelativePath", relative_path_property()},
       {"destinationExactPath",
        described(exact_path_property(),
                  "Exact new absolute or ~/ destination path copied byte-for-byte from the user's "
                  "request.")}});
  Json all_of = Json::array(
      {json_object({{"oneOf", item_place_one_of("sourceLocation", "sourceRelativePath",
                                                "sourceExactPath")}}),
       json_object({{"oneOf", item_place_one_of("destinationLocation", "destinationRelativePath",
                                                "destinationExactPath")}})});
  return json_object({{"type", "object"},
                      {"additionalProperties", false},
                      {"properties", std::move(properties)},
                      {"allOf", std::move(all_of)}});
}

// Removes `root_key` from the copy's `properties` (the last property takes its place) and every
// equal text from its `required`.
ToolProposalResult<Json> without_trusted_root(Json schema, std::string_view root_key) {
  if (!schema.is_object()) return std::unexpected(ToolProposalError::invalid_arguments());
  const auto properties = schema.find("properties");
  if (properties == schema.end() || !properties->is_object() ||
      !foundation::json_swap_remove(*properties, root_key)) {
    return std::unexpected(ToolProposalError::invalid_arguments());
  }
  const auto required = schema.find("required");
  if (required == schema.end() || !required->is_array()) {
    return std::unexpected(ToolProposalError::invalid_arguments());
  }
  Json kept = Json::array();
  for (Json& name : *required) {
    if (!(name.is_string() && name.get_ref<const std::string&>() == root_key)) {
      kept.push_back(std::move(name));
    }
  }
  if (kept.size() == required->size()) {
    return std::unexpected(ToolProposalError::invalid_arguments());
  }
  *required = std::move(kept);
  return schema;
}

// Lets a registered-tool proposal of "system.ls" name its folder like a listing, and keeps the
// folder members away from every other tool.
void add_system_ls_folder_choice(Json& schema) {
  Json& properties = schema["properties"];
  properties["exactPath"] =
      described(exact_path_property(),
                "Exact folder path copied byte-for-byte from the user's request for system.ls. "
                "Never infer, shorten, broaden, or invent a path.");
  properties["chooseFolder"] =
      json_object({{"type", "boolean"},
                   {"const", true},
                   {"description",
                    "Use the native macOS folder picker for system.ls when the user did not "
                    "provide one exact path or native special-folder name."}});
  Json condition = json_object(
      {{"if", json_object(
                  {{"properties", json_object({{"toolId", json_object({{"const", "system.ls"}})}})},
                   {"required", json_texts({"toolId"})}})},
       {"then",
        json_object(
            {{"properties",
              json_object({{"location", json_object({{"enum", native_special_folder_names()}})},
                           {"relativePath", relative_path_property()},
                           {"exactPath", exact_path_property()},
                           {"chooseFolder", json_object({{"type", "boolean"}, {"const", true}})}})},
             {"not",
              json_object({{"anyOf", Json::array({required_names({"workingDirectory"}),
                                                  required_names({"inputRelativePath"}),
                                                  required_names({"outputRelativePath"})})}})},
             {"oneOf", folder_choice_one_of()}})},
       {"else",
        json_object({{"not", json_object({{"anyOf",
                                           Json::array({required_names({"location"}),
                                                        required_names({"relativePath"}),
                                                        required_names({"exactPath"}),
                                                        required_names({"chooseFolder"})})}})}})}});
  schema["allOf"] = Json::array({std::move(condition)});
}

}  // namespace

Json native_special_folder_names() {
  return json_texts({"home", "desktop", "documents", "downloads"});
}

ToolProposalResult<Json> direct_turn_model_schema(std::string_view capability_id,
                                                  const Json& declared_schema) {
  if (capability_id == "files.read") return files_read_schema();
  if (capability_id == "files.list") return files_list_schema();
  if (capability_id == "files.move") return files_move_schema();
  if (capability_id == "files.write") return files_write_schema();
  // Permanent deletion names its item exactly like trash, so the model cannot widen it.
  if (capability_id == "files.trash" || capability_id == "files.delete_permanently") {
    return files_trash_schema();
  }
  if (capability_id == "artifacts.export") {
    return std::unexpected(
        ToolProposalError::native_selection_required(std::string(capability_id)));
  }
  if (capability_id == "artifacts.create") {
    return without_trusted_root(declared_schema, "destinationRoot");
  }
  if (capability_id == "code.apply_patch") {
    return without_trusted_root(declared_schema, "qualificationRoot");
  }
  if (capability_id == "system.registered_tool.run") {
    ToolProposalResult<Json> schema = without_trusted_root(declared_schema, "qualificationRoot");
    if (schema) add_system_ls_folder_choice(*schema);
    return schema;
  }
  return declared_schema;
}

}  // namespace vask::turns::tool_proposals
