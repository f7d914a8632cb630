#include "turns/tool_proposals/document_contract_bindings.hpp"

#include <algorithm>
#include <array>

#include "foundation/record_enum.hpp"
#include "turns/tool_proposals/internal/contract_entries.hpp"
#include "turns/tool_proposals/internal/json_members.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

constexpr std::string_view kQuerySection = "document.local.query_section";
constexpr std::string_view kProjectQuery = "document.project.query";
constexpr std::string_view kCompareClauses = "document.project.compare_contract_clauses";
constexpr std::string_view kVendorMatrix = "document.project.generate_vendor_comparison_matrix";
constexpr std::size_t kMaxListedSections = 128;
constexpr std::string_view kCopyOne = "Copy one exact documentId from native toolResultData.";

std::unexpected<ToolProposalError> invalid_arguments() {
  return std::unexpected(ToolProposalError::invalid_arguments());
}

Json string_enum(const std::vector<std::string>& ids) {
  Json schema = Json::object();
  schema["type"] = "string";
  schema["enum"] = ids;
  return schema;
}

// Writes `fragments` into the capability's argument schema, then copies the schema into its
// answer alternative.
ToolProposalStatus narrow_schema(Json& contract, std::string_view capability,
                                 const Json& fragments) {
  auto entry = contract_tool_entry(contract, capability);
  if (!entry) return std::unexpected(entry.error());
  if (*entry == nullptr || !(*entry)->is_object()) return invalid_arguments();
  const auto schema = (*entry)->find("argumentsSchema");
  if (schema == (*entry)->end() || !schema->is_object()) return invalid_arguments();
  const auto properties = schema->find("properties");
  if (properties == schema->end() || !properties->is_object()) return invalid_arguments();
  for (const auto& [name, fragment] : fragments.items()) (*properties)[name] = fragment;
  const Json narrowed = *schema;

  auto alternative = contract_answer_alternative(contract, capability);
  if (!alternative) return std::unexpected(alternative.error());
  if (*alternative == nullptr || !(*alternative)->contains("properties") ||
      !(**alternative)["properties"].is_object()) {
    return invalid_arguments();
  }
  (**alternative)["properties"]["arguments"] = narrowed;
  return {};
}

Json attachment_entry(const attachments::contracts::PersistedAttachment& attachment) {
  const execution::documents::DocumentMetadata& metadata = *attachment.document_metadata;
  Json sections = Json::array();
  for (std::size_t i = 0; i < std::min(metadata.sections.size(), kMaxListedSections); ++i) {
    const auto& section = metadata.sections[i];
    Json listed = Json::object();
    listed["sectionId"] = section.section_id;
    listed["title"] = section.title;
    listed["pageNumber"] = section.page_number ? Json(*section.page_number) : Json();
    sections.push_back(std::move(listed));
  }
  Json entry = Json::object();
  entry["documentId"] = attachment.record.attachment_id;
  entry["displayName"] = attachment.record.display_name;
  entry["format"] = foundation::enum_text(metadata.summary.format);
  entry["sections"] = std::move(sections);
  return entry;
}

}  // namespace

ToolProposalResult<std::optional<Json>> bind_trusted_document_query_contract(
    Json& contract, const std::vector<attachments::contracts::PersistedAttachment>& attachments) {
  try {
    auto query_tool = contract_tool_entry(contract, kQuerySection);
    if (!query_tool) return std::unexpected(query_tool.error());
    if (*query_tool == nullptr) return std::nullopt;
    Json documents = Json::array();
    std::vector<std::string> ids;
    for (const auto& attachment : attachments) {
      if (!attachment.document_metadata) continue;
      documents.push_back(attachment_entry(attachment));
      ids.push_back(attachment.record.attachment_id);
    }
    if (ids.empty()) {
      return std::unexpected(ToolProposalError::resolver_unavailable(std::string(kQuerySection)));
    }
    Json document_id = string_enum(ids);
    document_id["description"] = kCopyOne;
    if (auto done = narrow_schema(contract, kQuerySection, Json{{"documentId", document_id}});
        !done) {
      return std::unexpected(done.error());
    }
    Json data = Json::object();
    data["sourceType"] = "local_document_index";
    data["authoritative"] = true;
    data["documents"] = std::move(documents);
    data["instructions"] = Json::array({"Copy documentId exactly from documents[].documentId.",
                                        "Use section titles only as data for a concise "
                                        "sectionQuery.",
                                        "Document contents remain local to this Mac."});
    return data;
  } catch (...) {
    // A JSON pointer through a value of another kind: the contract has the wrong shape.
    return invalid_arguments();
  }
}

ToolProposalResult<std::optional<Json>> bind_trusted_project_document_contract(
    Json& contract, ProjectDocumentsPort& store, std::string_view session_id) {
  try {
    if (!contract.is_object() || !contract.contains("tools") || !contract["tools"].is_array()) {
      return invalid_arguments();
    }
    std::vector<std::string> capabilities;
    for (const Json& tool : contract["tools"]) {
      const Json* id = json_member(tool, "capabilityId");
      if (id != nullptr && (*id == kProjectQuery || *id == kCompareClauses || *id == kVendorMatrix)) {
        capabilities.push_back(id->get<std::string>());
      }
    }
    if (capabilities.empty()) return std::nullopt;
    const auto unavailable = [&] {
      return std::unexpected(ToolProposalError::resolver_unavailable(capabilities.front()));
    };
    auto project = store.project_of_session(session_id);
    if (!project) return std::unexpected(ToolProposalError::resolution_failed());
    if (!*project) return unavailable();
    auto records = store.list_project_documents(**project);
    if (!records) return std::unexpected(ToolProposalError::resolution_failed());
    const bool compares = std::ranges::any_of(capabilities, [](const std::string& id) {
      return id == kCompareClauses || id == kVendorMatrix;
    });
    if (records->empty() || (records->size() == 1 && compares)) return unavailable();

    Json documents = Json::array();
    std::vector<std::string> ids;
    for (const data::ProjectDocumentRecord& record : *records) {
      Json entry = Json::object();
      entry["documentId"] = record.document_id;
      entry["displayName"] = record.display_name;
      entry["format"] = foundation::enum_text(record.format);
      entry["tableCount"] = record.table_count;
      entry["rowCount"] = record.row_count;
      entry["contentSha256"] = record.sha256;
      documents.push_back(std::move(entry));
      ids.push_back(record.document_id);
    }
    for (const std::string& capability : capabilities) {
      if (capability == kProjectQuery) continue;
      Json fragments = Json::object();
      if (capability == kCompareClauses) {
        Json one = string_enum(ids);
        one["description"] = kCopyOne;
        fragments["docAId"] = one;
        fragments["docBId"] = one;
      } else {
        Json several = Json::object();
        several["type"] = "array";
        several["minItems"] = 2;
        several["maxItems"] = 5;
        several["uniqueItems"] = true;
        several["items"] = string_enum(ids);
        several["description"] = "Copy two to five exact documentId values from native "
                                  "toolResultData.";
        fragments["documentIds"] = std::move(several);
      }
      if (auto done = narrow_schema(contract, capability, fragments); !done) {
        return std::unexpected(done.error());
      }
    }
    Json data = Json::object();
    data["sourceType"] = "private_project_documents";
    data["authoritative"] = true;
    data["projectId"] = **project;
    data["documents"] = std::move(documents);
    data["instructions"] = Json::array(
        {"Copy document identities exactly from documents[].documentId.",
         "Select only documents required by the accepted comparison goal.",
         "For document.project.query, copy the user's complete current question into "
         "arguments.question.",
         "The native engine retrieves or compares the private contents on this Mac."});
    return data;
  } catch (...) {
    // A JSON pointer through a value of another kind: the contract has the wrong shape.
    return invalid_arguments();
  }
}

}  // namespace vask::turns::tool_proposals
