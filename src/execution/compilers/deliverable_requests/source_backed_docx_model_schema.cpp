#include "execution/compilers/deliverable_requests/source_backed_docx_model_schema.hpp"

#include <cstdint>
#include <utility>

namespace vask::execution::compilers {
namespace {

using foundation::Json;

Json text(std::int64_t max_length) {
  Json schema = Json::object();
  schema["type"] = "string";
  schema["minLength"] = 1;
  schema["maxLength"] = max_length;
  return schema;
}

Json array(std::int64_t max_items, bool unique_items, Json items) {
  Json schema = Json::object();
  schema["type"] = "array";
  schema["maxItems"] = max_items;
  if (unique_items) schema["uniqueItems"] = true;
  schema["items"] = std::move(items);
  return schema;
}

Json closed_object(Json required, Json properties) {
  Json schema = Json::object();
  schema["type"] = "object";
  schema["additionalProperties"] = false;
  if (!required.is_null()) schema["required"] = std::move(required);
  schema["properties"] = std::move(properties);
  return schema;
}

Json block_schema(Json evidence_id) {
  Json heading_level = Json::object();
  heading_level["type"] = "integer";
  heading_level["minimum"] = 1;
  heading_level["maximum"] = 3;
  heading_level["default"] = 2;
  Json properties = Json::object();
  properties["heading"] = text(4096);
  properties["headingLevel"] = std::move(heading_level);
  properties["paragraphs"] = array(32, false, text(32000));
  properties["bullets"] = array(32, false, text(32000));
  properties["claimKeys"] = array(16, true, text(160));
  properties["citedEvidenceIds"] = array(8, true, std::move(evidence_id));
  return closed_object(Json::array({"citedEvidenceIds"}), std::move(properties));
}

Json evidence_section_schema() {
  Json placement = Json::object();
  placement["enum"] = Json::array({"before_body", "after_body"});
  placement["default"] = "after_body";
  Json properties = Json::object();
  properties["heading"] = text(4096);
  properties["asOfStatement"] = text(512);
  properties["limitations"] = array(8, false, text(1000));
  properties["placement"] = std::move(placement);
  return closed_object(nullptr, std::move(properties));
}

}  // namespace

Json source_backed_docx_model_schema(const std::optional<std::vector<std::string>>& evidence_ids) {
  Json evidence_id = text(160);
  if (evidence_ids) {
    Json allowed = Json::array();
    for (const std::string& id : *evidence_ids) allowed.push_back(id);
    evidence_id["enum"] = std::move(allowed);
  }
  Json blocks = Json::object();
  blocks["type"] = "array";
  blocks["minItems"] = 1;
  blocks["maxItems"] = 12;
  blocks["items"] = block_schema(std::move(evidence_id));

  Json document_properties = Json::object();
  document_properties["title"] = text(512);
  document_properties["blocks"] = std::move(blocks);
  document_properties["evidenceSection"] = evidence_section_schema();

  Json output_filename = Json::object();
  output_filename["type"] = "string";
  output_filename["pattern"] = "^[^/\\\\]+\\.docx$";
  output_filename["maxLength"] = 255;
  Json open_after_create = Json::object();
  open_after_create["type"] = "boolean";

  Json properties = Json::object();
  properties["sourceBackedDocument"] =
      closed_object(Json::array({"blocks", "evidenceSection"}), std::move(document_properties));
  properties["outputFilename"] = std::move(output_filename);
  properties["openAfterCreate"] = std::move(open_after_create);
  return closed_object(Json::array({"sourceBackedDocument", "outputFilename", "openAfterCreate"}),
                       std::move(properties));
}

}  // namespace vask::execution::compilers
