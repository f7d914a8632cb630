// Project document sources built in memory for the comparison tests: Markdown made of "## title"
// sections with their index entries, and optional tables.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "data/store/projects/project_document_sources.hpp"

namespace vask::execution::documents::comparison::testing {

struct Section {
  std::string title;
  std::string body;
};

inline data::store::ProjectDocumentSource source(const std::string& name,
                                                 const std::vector<Section>& sections,
                                                 std::vector<DocumentTable> tables = {}) {
  data::store::ProjectDocumentSource made;
  made.record.document_id = "project_document_" + name.substr(0, name.find('.'));
  made.record.display_name = name;
  made.record.format = DocumentFormat::markdown;
  made.record.sha256 = std::string(64, name[0]);
  for (const Section& section : sections) {
    SectionIndexEntry entry;
    entry.title = section.title;
    entry.start_utf8 = made.markdown.size();
    made.markdown += "## " + section.title + "\n\n" + section.body;
    entry.end_utf8 = made.markdown.size();
    made.markdown += "\n\n";
    made.metadata.sections.push_back(std::move(entry));
  }
  made.metadata.tables = std::move(tables);
  return made;
}

}  // namespace vask::execution::documents::comparison::testing
