#include "turns/selection/selection_tool_catalog.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "foundation/json_reader.hpp"
#include "turns/selection/internal/json_member.hpp"
#include "turns/selection/turn_start_arguments_schema.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

constexpr std::string_view kPublicRetrieve = "web.public.retrieve";
constexpr std::string_view kPublicResearch = "web.public.research";

constexpr std::array<std::string_view, 3> kHostEntries = {
    "apple.mail.draft", "apple.calendar.read", "apple.mail.read"};
constexpr std::array<std::string_view, 2> kOfficeCandidates = {
    "deliverables.export_executive_docx", "deliverables.export_financial_xlsx"};
constexpr std::array<std::string_view, 6> kLocalCandidates = {
    "files.list", "files.read", "files.write", "terminal.exec", "memory.internal.read",
    "memory.internal.remember"};
constexpr std::array<std::string_view, 8> kGoogleCandidates = {
    "google.gmail.list_messages", "google.gmail.read_thread", "google.gmail.draft_message",
    "google.gmail.send_message", "google.calendar.list_events", "google.calendar.create_event",
    "google.drive.search", "google.drive.read_file"};
constexpr std::array<std::string_view, 3> kProjectDocumentCandidates = {
    "document.project.query", "document.project.compare_contract_clauses",
    "document.project.generate_vendor_comparison_matrix"};

bool is_public_web(std::string_view id) { return id == kPublicRetrieve || id == kPublicResearch; }

// Appends the entry of `id` when the manifest has it; reports whether it did.
bool append_entry(Json& entries, const routing::CapabilityManifest& manifest,
                  std::string_view id) {
  const routing::CapabilityDescriptor* descriptor = manifest.get(id);
  if (descriptor == nullptr) return false;
  entries.push_back(model_work_plan_capability_catalog_entry(*descriptor));
  return true;
}

}  // namespace

Json project_document_route_tools(const routing::CapabilityManifest& manifest,
                                  std::size_t document_count) {
  Json entries = Json::array();
  const std::size_t offered = document_count >= 2 ? kProjectDocumentCandidates.size() : 1;
  for (std::size_t i = 0; i < offered; ++i) {
    append_entry(entries, manifest, kProjectDocumentCandidates[i]);
  }
  return entries;
}

DeclaredCapabilitySet mod_context_capability_ids(const Json& selected_mod_context,
                                                 const routing::CapabilityManifest& manifest) {
  DeclaredCapabilitySet ids;
  const Json* mods = json_member(selected_mod_context, "mods");
  if (mods == nullptr || !mods->is_array()) return ids;
  for (const Json& mod : *mods) {
    const Json* required = json_member(mod, "requiredCapabilities");
    if (required == nullptr || !required->is_array()) continue;
    for (const Json& id : *required) {
      if (id.is_string() && manifest.is_model_selectable(id.get_ref<const std::string&>())) {
        ids.insert(id.get<std::string>());
      }
    }
  }
  return ids;
}

std::expected<std::optional<SelectionToolCatalog>, ChatTurnError> untagged_selection_tool_catalog(
    const routing::CapabilityManifest& manifest, std::size_t project_document_count,
    std::optional<std::string_view> selected_mod_context) {
  SelectionToolCatalog catalog;
  Json& tools = catalog.native_route_tools;
  for (const std::string_view id : kHostEntries) {
    if (!append_entry(tools, manifest, id)) return std::nullopt;
  }
  append_entry(tools, manifest, kPublicRetrieve);
  for (const std::string_view id : kOfficeCandidates) append_entry(tools, manifest, id);
  for (Json& entry : project_document_route_tools(manifest, project_document_count)) {
    tools.push_back(std::move(entry));
  }
  for (const std::string_view id : kLocalCandidates) append_entry(tools, manifest, id);
  for (const std::string_view id : kGoogleCandidates) append_entry(tools, manifest, id);
  append_entry(catalog.public_retrieval_tools, manifest, kPublicRetrieve);

  // Declared in candidate order, the project-document ones as offered for this project.
  std::vector<std::string_view> candidates(kHostEntries.begin(), kHostEntries.end());
  candidates.push_back(kPublicRetrieve);
  candidates.insert(candidates.end(), kOfficeCandidates.begin(), kOfficeCandidates.end());
  candidates.insert(candidates.end(), kProjectDocumentCandidates.begin(),
                    kProjectDocumentCandidates.begin() + (project_document_count >= 2 ? 3 : 1));
  candidates.insert(candidates.end(), kLocalCandidates.begin(), kLocalCandidates.end());
  candidates.insert(candidates.end(), kGoogleCandidates.begin(), kGoogleCandidates.end());
  for (const std::string_view id : candidates) {
    if (manifest.is_model_selectable(id)) catalog.declared_capability_list.push_back(id);
  }

  DeclaredCapabilitySet mod_ids;
  if (selected_mod_context) {
    const auto decoded = foundation::read_json(*selected_mod_context);
    if (!decoded) {
      return std::unexpected(ChatTurnError::make("mod_context_invalid", "mod_context",
                                                 std::nullopt,
                                                 "verified Mod context could not be decoded"));
    }
    mod_ids = mod_context_capability_ids(*decoded, manifest);
  }
  catalog.declared_capability_set = mod_ids;
  for (const Json& id : catalog.declared_capability_list) {
    catalog.declared_capability_set.insert(id.get<std::string>());
  }
  // Required by the mod and not yet offered: offered after every built-in candidate.
  for (const std::string& id : mod_ids) {
    if (is_public_web(id)) continue;
    const Json as_json(id);
    const auto& declared = catalog.declared_capability_list;
    if (std::find(declared.begin(), declared.end(), as_json) != declared.end()) continue;
    if (!append_entry(tools, manifest, id)) continue;
    catalog.declared_capability_list.push_back(as_json);
  }
  return catalog;
}

std::optional<SelectionToolCatalog> explicit_tag_selection_tool_catalog(
    const routing::CapabilityManifest& manifest, const explicit_tags::ResolvedExplicitTags& tags) {
  SelectionToolCatalog catalog;
  std::size_t expected = 0;
  for (const std::string& id : tags.allowed_capability_ids) {
    if (id == kPublicResearch) continue;
    ++expected;
    if (id == kPublicRetrieve) {
      append_entry(catalog.public_retrieval_tools, manifest, id);
      continue;
    }
    append_entry(catalog.native_route_tools, manifest, id);
    catalog.declared_capability_list.push_back(id);
    catalog.declared_capability_set.insert(id);
  }
  if (catalog.native_route_tools.size() + catalog.public_retrieval_tools.size() != expected) {
    return std::nullopt;
  }
  return catalog;
}

}  // namespace vask::turns::selection
