#include "execution/documents/comparison/clause_comparison.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <optional>
#include <utility>

#include "execution/documents/comparison/clause_diff.hpp"
#include "execution/documents/comparison/section_views.hpp"
#include "execution/documents/comparison/text_normalization.hpp"
#include "execution/documents/comparison/vendor_matrix.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::documents::comparison {

namespace {

using data::store::ProjectDocumentSource;

constexpr std::size_t kMinimumSources = 2;
constexpr std::size_t kMaximumSources = 5;
constexpr double kTitleWeight = 0.7;
constexpr double kTextWeight = 0.3;
constexpr double kAlignmentThreshold = 0.18;
constexpr std::size_t kHighlightedTopics = 8;

// One row of the alignment: per document, the index of its view in the row, if any.
using Row = std::vector<std::optional<std::size_t>>;

// A view's jaccard words as sorted ids, one id per distinct word of the whole comparison, so
// that the many set comparisons of the alignment compare integers.
struct WordIds {
  std::vector<std::uint32_t> title;
  std::vector<std::uint32_t> text;
};

std::vector<std::vector<WordIds>> word_ids(const std::vector<std::vector<SectionView>>& views) {
  std::unordered_map<std::string_view, std::uint32_t> dictionary;
  const auto ids_of = [&](const std::vector<std::string>& words) {
    std::vector<std::uint32_t> ids;
    ids.reserve(words.size());
    for (const std::string& word : words) {
      ids.push_back(
          dictionary.try_emplace(word, static_cast<std::uint32_t>(dictionary.size())).first->second);
    }
    std::ranges::sort(ids);
    return ids;
  };
  std::vector<std::vector<WordIds>> made(views.size());
  for (std::size_t document = 0; document < views.size(); ++document) {
    for (const SectionView& view : views[document]) {
      made[document].push_back({ids_of(view.title_words), ids_of(view.text_words)});
    }
  }
  return made;
}

double similarity(const WordIds& baseline, const WordIds& candidate) {
  return kTitleWeight * jaccard_of_words(baseline.title, candidate.title) +
         kTextWeight * jaccard_of_words(baseline.text, candidate.text);
}

// Each later document's views are matched only against baseline views; what stays unmatched
// gets a row of its own after the rows made so far.
std::vector<Row> align_rows(const std::vector<std::vector<SectionView>>& views) {
  const std::size_t documents = views.size();
  const std::vector<std::vector<WordIds>> ids = word_ids(views);
  std::vector<Row> rows;
  for (std::size_t v = 0; v < views[0].size(); ++v) rows.push_back(Row{v});
  for (std::size_t document = 1; document < documents; ++document) {
    for (Row& row : rows) row.resize(document + 1);
    std::vector<std::size_t> candidates(views[document].size());
    for (std::size_t c = 0; c < candidates.size(); ++c) candidates[c] = c;
    for (Row& row : rows) {
      if (!row[0] || candidates.empty()) continue;
      const WordIds& baseline = ids[0][*row[0]];
      std::size_t best = 0;
      double best_score = -1.0;
      for (std::size_t position = 0; position < candidates.size(); ++position) {
        const double score = similarity(baseline, ids[document][candidates[position]]);
        // ">=": on equal scores the later candidate wins.
        if (score >= best_score) {
          best_score = score;
          best = position;
        }
      }
      if (best_score >= kAlignmentThreshold) {
        row[document] = candidates[best];
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(best));
      }
    }
    for (const std::size_t candidate : candidates) {
      Row added(document + 1);
      added[document] = candidate;
      rows.push_back(std::move(added));
    }
  }
  for (Row& row : rows) row.resize(documents);
  return rows;
}

std::string alignment_id(std::size_t index) {
  std::string digits = std::to_string(index);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return "alignment_" + digits;
}

ClauseAlignment alignment(std::size_t index, const std::vector<ProjectDocumentSource>& sources,
                          const std::vector<std::vector<SectionView>>& views, const Row& row) {
  const auto view_at = [&](std::size_t document) -> const SectionView* {
    return row[document] ? &views[document][*row[document]] : nullptr;
  };
  const SectionView* baseline = view_at(0);
  ClauseAlignment made;
  made.alignment_id = alignment_id(index);
  made.title = "Untitled section";
  for (std::size_t document = 0; document < row.size(); ++document) {
    if (const SectionView* view = view_at(document)) {
      made.title = view->title;
      break;
    }
  }
  // Redlines against the baseline, one per later document holding a view that differs.
  std::vector<std::optional<std::pair<std::vector<DiffFragment>, std::vector<DiffFragment>>>>
      redlines(row.size());
  std::optional<std::size_t> partner;
  bool all_same = true;
  for (std::size_t document = 1; document < row.size(); ++document) {
    const SectionView* view = view_at(document);
    if (view == nullptr) {
      all_same = false;
      continue;
    }
    if (!partner) partner = document;
    if (baseline != nullptr && baseline->normalized_text != view->normalized_text) {
      all_same = false;
      redlines[document] = diff_fragments(baseline->text, view->text);
    }
  }
  for (std::size_t document = 0; document < row.size(); ++document) {
    ClauseCell cell;
    cell.document_id = sources[document].record.document_id;
    const SectionView* view = view_at(document);
    if (view == nullptr) {
      cell.change_kind = baseline != nullptr ? ClauseChangeKind::removed : ClauseChangeKind::unchanged;
      made.cells.push_back(std::move(cell));
      continue;
    }
    cell.section_title = view->title;
    cell.content = view->text;
    if (document == 0) {
      cell.change_kind = all_same ? ClauseChangeKind::unchanged : ClauseChangeKind::modified;
      if (partner && redlines[*partner]) {
        cell.fragments = redlines[*partner]->first;
      } else {
        cell.fragments = {{DiffFragmentKind::unchanged, view->text}};
      }
    } else if (baseline == nullptr) {
      cell.change_kind = ClauseChangeKind::added;
      cell.fragments = {{DiffFragmentKind::added, view->text}};
    } else if (!redlines[document]) {
      cell.change_kind = ClauseChangeKind::unchanged;
      cell.fragments = {{DiffFragmentKind::unchanged, view->text}};
    } else {
      cell.change_kind = ClauseChangeKind::modified;
      cell.fragments = std::move(redlines[document]->second);
    }
    made.cells.push_back(std::move(cell));
  }
  return made;
}

bool any_cell(const ClauseAlignment& alignment, ClauseChangeKind kind) {
  return std::ranges::any_of(alignment.cells,
                             [&](const ClauseCell& cell) { return cell.change_kind == kind; });
}

ComparisonExecutiveSummary summary(const std::vector<ClauseAlignment>& alignments,
                                   const std::vector<ComparisonMatrixRow>& matrix) {
  ComparisonExecutiveSummary made;
  for (const ClauseAlignment& alignment : alignments) {
    if (any_cell(alignment, ClauseChangeKind::added)) {
      ++made.added_count;
    } else if (any_cell(alignment, ClauseChangeKind::removed)) {
      ++made.removed_count;
    } else if (any_cell(alignment, ClauseChangeKind::modified)) {
      ++made.modified_count;
    } else {
      ++made.unchanged_count;
    }
  }
  // Every kept matrix row has a non-empty value.
  for (const ComparisonMatrixRow& row : matrix) {
    if (made.highlighted_topics.size() == kHighlightedTopics) break;
    made.highlighted_topics.push_back(row.metric);
  }
  return made;
}

}  // namespace

std::expected<DocumentComparisonResult, std::string> compute_result(
    std::string_view project_id, const std::vector<ProjectDocumentSource>& sources,
    const std::vector<std::string>& focus_terms, const std::vector<std::string>& metrics) {
  if (sources.size() < kMinimumSources || sources.size() > kMaximumSources) {
    return std::unexpected(std::string(kComparisonCountInvalid));
  }
  const std::vector<std::string> focus = normalize_terms(focus_terms);
  std::vector<std::vector<SectionView>> views;
  views.reserve(sources.size());
  for (const ProjectDocumentSource& source : sources) {
    views.push_back(section_views(source, focus));
  }
  DocumentComparisonResult result;
  result.project_id = std::string(project_id);
  const std::vector<Row> rows = align_rows(views);
  result.alignments.reserve(rows.size());
  for (std::size_t index = 0; index < rows.size(); ++index) {
    result.alignments.push_back(alignment(index, sources, views, rows[index]));
  }
  result.matrix = matrix_rows(matrix_metrics(metrics, sources), sources, views);
  result.executive_summary = summary(result.alignments, result.matrix);
  for (const ProjectDocumentSource& source : sources) {
    result.documents.push_back({source.record.document_id, source.record.display_name,
                                source.record.format, source.record.sha256});
  }
  result.result_sha256 = result_digest(result);
  return result;
}

std::string result_digest_text(const DocumentComparisonResult& result) {
  foundation::Json tree = foundation::write_json_value(result);
  tree.erase("resultSha256");
  return foundation::write_compact_json(tree);
}

std::string result_digest(const DocumentComparisonResult& result) {
  return foundation::sha256_hex(result_digest_text(result));
}

}  // namespace vask::execution::documents::comparison
