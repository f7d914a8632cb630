#include "turns/tool_proposals/document_contract_bindings.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;
using attachments::contracts::PersistedAttachment;

// A contract offering `capabilities`, each with an object argument schema.
Json contract_offering(const std::vector<std::string>& capabilities) {
  Json tools = Json::array();
  Json alternatives = Json::array();
  for (const std::string& id : capabilities) {
    tools.push_back({{"capabilityId", id},
                     {"argumentsSchema", {{"type", "object"}, {"properties", Json::object()}}}});
    alternatives.push_back(
        {{"properties", {{"capabilityId", {{"const", id}}}, {"arguments", Json::object()}}}});
  }
  return {{"tools", tools},
          {"outputSchema",
           {{"properties", {{"proposals", {{"items", {{"oneOf", alternatives}}}}}}}}}};
}

PersistedAttachment attachment(std::string id, std::size_t sections) {
  PersistedAttachment attached;
  attached.record.attachment_id = std::move(id);
  attached.record.display_name = "Report.pdf";
  if (sections == 0) return attached;
  attached.document_metadata.emplace();
  for (std::size_t i = 0; i < sections; ++i) {
    execution::documents::SectionIndexEntry section;
    section.section_id = "s" + std::to_string(i);
    section.title = "Part " + std::to_string(i);
    if (i == 0) section.page_number = 1;
    attached.document_metadata->sections.push_back(section);
  }
  return attached;
}

class FakeProjectStore final : public ProjectDocumentsPort {
 public:
  foundation::Result<std::optional<std::string>> project_of_session(std::string_view) override {
    return project;
  }
  foundation::Result<std::vector<data::ProjectDocumentRecord>> list_project_documents(
      std::string_view) override {
    return documents;
  }

  std::optional<std::string> project = "project_1";
  std::vector<data::ProjectDocumentRecord> documents;
};

data::ProjectDocumentRecord project_document(std::string id) {
  data::ProjectDocumentRecord record;
  record.document_id = std::move(id);
  record.display_name = "Contract";
  record.sha256 = std::string(64, 'e');
  return record;
}

TEST(DocumentContractBindingsTest, QueryToolNamesOnlyAttachmentsWithMetadata) {
  Json untouched = contract_offering({"files.read"});
  const Json before = untouched;
  EXPECT_EQ(bind_trusted_document_query_contract(untouched, {attachment("a1", 2)}), std::nullopt);
  EXPECT_EQ(untouched, before);

  Json contract = contract_offering({"document.local.query_section"});
  auto data = bind_trusted_document_query_contract(
      contract, {attachment("a1", 300), attachment("a2", 0), attachment("a3", 1)});
  ASSERT_TRUE(data && *data);
  const Json& schema = contract["tools"][0]["argumentsSchema"];
  EXPECT_EQ(schema["properties"]["documentId"]["enum"], Json::array({"a1", "a3"}));
  EXPECT_EQ(contract["outputSchema"]["properties"]["proposals"]["items"]["oneOf"][0]["properties"]
                    ["arguments"],
            schema);
  const Json& documents = (**data)["documents"];
  ASSERT_EQ(documents.size(), 2U);
  EXPECT_EQ(documents[0]["sections"].size(), 128U);
  EXPECT_EQ(documents[0]["sections"][0]["pageNumber"], 1);
  EXPECT_TRUE(documents[0]["sections"][1]["pageNumber"].is_null());

  Json without = contract_offering({"document.local.query_section"});
  EXPECT_EQ(bind_trusted_document_query_contract(without, {attachment("a2", 0)}),
            std::unexpected(ToolProposalError::resolver_unavailable("document.local.query_section")));
}

TEST(DocumentContractBindingsTest, ProjectToolsNameOnlyTheProjectsDocuments) {
  FakeProjectStore store;
  store.documents = {project_document("d1")};
  Json query_only = contract_offering({"document.project.query"});
  const Json before = query_only;
  auto data = bind_trusted_project_document_contract(query_only, store, "chat_1");
  ASSERT_TRUE(data && *data);
  EXPECT_EQ(query_only, before);
  EXPECT_EQ((**data)["projectId"], "project_1");

  Json comparing =
      contract_offering({"document.project.query", "document.project.compare_contract_clauses"});
  EXPECT_EQ(bind_trusted_project_document_contract(comparing, store, "chat_1"),
            std::unexpected(ToolProposalError::resolver_unavailable("document.project.query")));

  store.documents.clear();
  for (int i = 0; i < 6; ++i) store.documents.push_back(project_document("d" + std::to_string(i)));
  Json matrix = contract_offering({"document.project.generate_vendor_comparison_matrix"});
  ASSERT_TRUE(bind_trusted_project_document_contract(matrix, store, "chat_1"));
  const Json& ids = matrix["tools"][0]["argumentsSchema"]["properties"]["documentIds"];
  EXPECT_EQ(ids["maxItems"], 5);
  EXPECT_EQ(ids["items"]["enum"].size(), 6U);

  store.project.reset();
  Json outside = contract_offering({"document.project.query"});
  EXPECT_EQ(bind_trusted_project_document_contract(outside, store, "chat_1"),
            std::unexpected(ToolProposalError::resolver_unavailable("document.project.query")));
}

}  // namespace
}  // namespace vask::turns::tool_proposals
