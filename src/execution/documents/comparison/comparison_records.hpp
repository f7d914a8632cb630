// The records of a clause comparison of two to five project documents: the result with its
// documents, executive summary, clause alignments, redline fragments and vendor matrix, and the
// identity of a document pinned when a comparison is resolved. They are the shared output format
// of comparisons: receipts, the interface and the Word export read them back, so key names,
// order and types are a stored format.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "execution/documents/document_metadata.hpp"
#include "foundation/record.hpp"

namespace vask::execution::documents::comparison {

enum class ClauseChangeKind { unchanged, added, removed, modified };

constexpr auto enum_texts(ClauseChangeKind) {
  using enum ClauseChangeKind;
  return std::to_array<foundation::EnumText<ClauseChangeKind>>(
      {{unchanged, "unchanged"}, {added, "added"}, {removed, "removed"}, {modified, "modified"}});
}

enum class DiffFragmentKind { unchanged, added, removed };

constexpr auto enum_texts(DiffFragmentKind) {
  using enum DiffFragmentKind;
  return std::to_array<foundation::EnumText<DiffFragmentKind>>(
      {{unchanged, "unchanged"}, {added, "added"}, {removed, "removed"}});
}

// A run of consecutive words of one kind, joined by single spaces.
struct DiffFragment {
  DiffFragmentKind kind = DiffFragmentKind::unchanged;
  std::string text;

  friend bool operator==(const DiffFragment&, const DiffFragment&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DiffFragment;
    return open_record("DiffFragment", required(&T::kind, "kind"), required(&T::text, "text"));
  }
};

// One document's version of an aligned clause; title and content are absent when the document
// has no piece in the row.
struct ClauseCell {
  std::string document_id;
  std::optional<std::string> section_title;
  std::optional<std::string> content;
  ClauseChangeKind change_kind = ClauseChangeKind::unchanged;
  std::vector<DiffFragment> fragments;

  friend bool operator==(const ClauseCell&, const ClauseCell&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ClauseCell;
    return open_record("ClauseCell", required(&T::document_id, "documentId"),
                       optional(&T::section_title, "sectionTitle"),
                       optional(&T::content, "content"),
                       required(&T::change_kind, "changeKind"),
                       required(&T::fragments, "fragments"));
  }
};

// One row of the alignment: one cell per document, in input order.
struct ClauseAlignment {
  std::string alignment_id;  // "alignment_" and the 0-based row index, at least three digits
  std::string title;
  std::vector<ClauseCell> cells;

  friend bool operator==(const ClauseAlignment&, const ClauseAlignment&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ClauseAlignment;
    return open_record("ClauseAlignment", required(&T::alignment_id, "alignmentId"),
                       required(&T::title, "title"), required(&T::cells, "cells"));
  }
};

struct ComparisonDocument {
  std::string document_id;
  std::string display_name;
  DocumentFormat format = DocumentFormat::text;
  std::string content_sha256;

  friend bool operator==(const ComparisonDocument&, const ComparisonDocument&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ComparisonDocument;
    return open_record("ComparisonDocument", required(&T::document_id, "documentId"),
                       required(&T::display_name, "displayName"), required(&T::format, "format"),
                       required(&T::content_sha256, "contentSha256"));
  }
};

// Alignment counts (each alignment counted once) and up to 8 matrix metrics.
struct ComparisonExecutiveSummary {
  std::uint64_t added_count = 0;
  std::uint64_t removed_count = 0;
  std::uint64_t modified_count = 0;
  std::uint64_t unchanged_count = 0;
  std::vector<std::string> highlighted_topics;

  friend bool operator==(const ComparisonExecutiveSummary&,
                         const ComparisonExecutiveSummary&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ComparisonExecutiveSummary;
    return open_record("ComparisonExecutiveSummary", required(&T::added_count, "addedCount"),
                       required(&T::removed_count, "removedCount"),
                       required(&T::modified_count, "modifiedCount"),
                       required(&T::unchanged_count, "unchangedCount"),
                       required(&T::highlighted_topics, "highlightedTopics"));
  }
};

struct ComparisonMatrixValue {
  std::string document_id;
  std::string value;  // at most 1200 bytes; empty when nothing was found

  friend bool operator==(const ComparisonMatrixValue&, const ComparisonMatrixValue&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ComparisonMatrixValue;
    return open_record("ComparisonMatrixValue", required(&T::document_id, "documentId"),
                       required(&T::value, "value"));
  }
};

struct ComparisonMatrixRow {
  std::string metric;
  std::vector<ComparisonMatrixValue> values;  // one per document, in input order

  friend bool operator==(const ComparisonMatrixRow&, const ComparisonMatrixRow&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ComparisonMatrixRow;
    return open_record("ComparisonMatrixRow", required(&T::metric, "metric"),
                       required(&T::values, "values"));
  }
};

struct DocumentComparisonResult {
  std::string project_id;
  std::vector<ComparisonDocument> documents;
  ComparisonExecutiveSummary executive_summary;
  std::vector<ClauseAlignment> alignments;
  std::vector<ComparisonMatrixRow> matrix;
  std::string result_sha256;

  friend bool operator==(const DocumentComparisonResult&,
                         const DocumentComparisonResult&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DocumentComparisonResult;
    return open_record("DocumentComparisonResult", required(&T::project_id, "projectId"),
                       required(&T::documents, "documents"),
                       required(&T::executive_summary, "executiveSummary"),
                       required(&T::alignments, "alignments"), required(&T::matrix, "matrix"),
                       required(&T::result_sha256, "resultSha256"));
  }
};

// A selected document as it was when its comparison was resolved.
struct ExpectedDocument {
  std::string document_id;
  std::string content_sha256;
  std::string metadata_sha256;

  friend bool operator==(const ExpectedDocument&, const ExpectedDocument&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ExpectedDocument;
    return closed_record("ExpectedDocument", required(&T::document_id, "documentId"),
                         required(&T::content_sha256, "contentSha256"),
                         required(&T::metadata_sha256, "metadataSha256"));
  }
};

}  // namespace vask::execution::documents::comparison
