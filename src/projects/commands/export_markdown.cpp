#include "projects/commands/export_markdown.hpp"

#include <cstddef>

#include "foundation/record_enum.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::projects::commands {

namespace {

using execution::documents::comparison::ClauseAlignment;
using execution::documents::comparison::ClauseCell;
using execution::documents::comparison::ComparisonDocument;
using execution::documents::comparison::ComparisonMatrixRow;
using execution::documents::comparison::ComparisonMatrixValue;
using execution::documents::comparison::DiffFragment;
using execution::documents::comparison::DiffFragmentKind;

// The texts of the cell's fragments of `kind`, joined with single spaces.
std::string fragments_of(const ClauseCell& cell, DiffFragmentKind kind) {
  std::string joined;
  bool first = true;
  for (const DiffFragment& fragment : cell.fragments) {
    if (fragment.kind != kind) continue;
    if (!first) joined.push_back(' ');
    joined += fragment.text;
    first = false;
  }
  return joined;
}

std::string row_value(const ComparisonMatrixRow& row, const std::string& document_id) {
  for (const ComparisonMatrixValue& value : row.values) {
    if (value.document_id == document_id) return value.value;
  }
  return {};
}

void append_matrix(std::string& out, const DocumentComparisonResult& comparison) {
  out += "## Comparison Matrix\n\n| Metric |";
  for (const ComparisonDocument& document : comparison.documents) {
    out += " " + markdown_cell(document.display_name) + " |";
  }
  out += "\n| --- |";
  for (std::size_t i = 0; i < comparison.documents.size(); ++i) out += " --- |";
  out += "\n";
  for (const ComparisonMatrixRow& row : comparison.matrix) {
    out += "| " + markdown_cell(row.metric) + " |";
    for (const ComparisonDocument& document : comparison.documents) {
      out += " " + markdown_cell(row_value(row, document.document_id)) + " |";
    }
    out += "\n";
  }
  out += "\n";
}

void append_alignment(std::string& out, const DocumentComparisonResult& comparison,
                      const ClauseAlignment& alignment) {
  out += "### " + alignment.title + "\n\n";
  for (std::size_t i = 0; i < alignment.cells.size(); ++i) {
    const ClauseCell& cell = alignment.cells[i];
    const std::string& name =
        i < comparison.documents.size() ? comparison.documents[i].display_name : "Document";
    out += "**" + name + " (" + std::string(foundation::enum_text(cell.change_kind)) + ")**\n\n";
    out += cell.content.value_or("No corresponding section") + "\n\n";
    if (const std::string removed = fragments_of(cell, DiffFragmentKind::removed);
        !removed.empty()) {
      out += "Removed: " + removed + "\n\n";
    }
    if (const std::string added = fragments_of(cell, DiffFragmentKind::added); !added.empty()) {
      out += "Added: " + added + "\n\n";
    }
  }
}

}  // namespace

std::string comparison_title(const DocumentComparisonResult& comparison) {
  std::string names;
  for (const ComparisonDocument& document : comparison.documents) {
    if (!names.empty()) names += " vs. ";
    names += document.display_name;
  }
  return "Document Comparison: " + names;
}

std::string markdown_cell(std::string_view text) {
  std::string cell;
  cell.reserve(text.size());
  for (const char c : text) {
    if (c == '|') {
      cell += "\\|";
    } else if (c == '\r' || c == '\n') {
      cell.push_back(' ');
    } else {
      cell.push_back(c);
    }
  }
  return std::string(foundation::trim_white_space(cell));
}

std::string comparison_markdown(const DocumentComparisonResult& comparison, std::string_view title) {
  const auto& summary = comparison.executive_summary;
  std::string out = "# " + std::string(title) + "\n\n## Executive Summary\n\n";
  out += "- " + std::to_string(summary.modified_count) + " modified sections\n";
  out += "- " + std::to_string(summary.added_count) + " added sections\n";
  out += "- " + std::to_string(summary.removed_count) + " removed sections\n";
  out += "- " + std::to_string(summary.unchanged_count) + " unchanged sections\n\n";
  if (!comparison.matrix.empty()) append_matrix(out, comparison);
  out += "## Clause Redline\n\n";
  for (const ClauseAlignment& alignment : comparison.alignments) {
    append_alignment(out, comparison, alignment);
  }
  return out;
}

std::string answer_markdown(const ProjectDocumentAnswerResult& answer) {
  std::string out = "# Document Summary\n\n## Question\n\n" + answer.question + "\n\n## Summary\n\n";
  for (const ProjectDocumentAnswerClaim& claim : answer.claims) {
    out += "- " + claim.text;
    for (const ProjectDocumentCitation& citation : claim.citations) out += " " + citation.label;
    out += "\n";
  }
  out += "\n## Sources Cited\n\n";
  for (const ProjectDocumentCitation& source : answer.sources_cited) {
    out += "- " + source.label + ". " + source.heading + "\n";
  }
  return out;
}

}  // namespace vask::projects::commands
