#include "execution/documents/comparison/vendor_matrix.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "execution/documents/comparison/text_normalization.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::documents::comparison {

namespace {

using data::store::ProjectDocumentSource;

constexpr std::size_t kMetricLimit = 60;
constexpr std::size_t kLabelRowsPerTable = 40;
constexpr std::size_t kValueMaxBytes = 1200;
constexpr std::size_t kMatchingSegments = 3;
constexpr std::size_t kFallbackSegments = 2;

struct KeywordGroup {
  std::span<const std::string_view> triggers;
  std::span<const std::string_view> keywords;
};

constexpr std::array<std::string_view, 1> kPaymentTriggers{"payment"};
constexpr std::array<std::string_view, 4> kPaymentKeywords{"payment", "invoice", "net ", "due"};
constexpr std::array<std::string_view, 2> kLiabilityTriggers{"liability", "cap"};
constexpr std::array<std::string_view, 3> kLiabilityKeywords{"liability", "limitation", "cap"};
constexpr std::array<std::string_view, 4> kPricingTriggers{"rate", "fee", "price", "cost"};
constexpr std::array<std::string_view, 6> kPricingKeywords{"rate", "fee", "price",
                                                           "cost", "$",   "%"};
const std::array<KeywordGroup, 3> kKeywordGroups{{{kPaymentTriggers, kPaymentKeywords},
                                                  {kLiabilityTriggers, kLiabilityKeywords},
                                                  {kPricingTriggers, kPricingKeywords}}};

// The keywords of the first group one of whose trigger words the normalised metric contains.
std::span<const std::string_view> group_keywords(std::string_view metric) {
  for (const KeywordGroup& group : kKeywordGroups) {
    for (std::string_view trigger : group.triggers) {
      if (metric.find(trigger) != std::string_view::npos) return group.keywords;
    }
  }
  return {};
}

bool mentions(std::string_view normalized, std::string_view metric,
              std::span<const std::string_view> keywords) {
  if (normalized.find(metric) != std::string_view::npos) return true;
  return std::ranges::any_of(keywords, [&](std::string_view keyword) {
    return normalized.find(keyword) != std::string_view::npos;
  });
}

// The cell of `header` when the row holds it as text.
const std::string* cell_text(const foundation::Json& row, const std::string& header) {
  if (!row.is_object()) return nullptr;
  const auto cell = row.find(header);
  if (cell == row.end() || !cell->is_string()) return nullptr;
  return cell->get_ptr<const std::string*>();
}

// A table row as "header: cell" items joined with "; ", with its normalised form.
struct RowText {
  std::string text;
  std::string normalized;
};

std::vector<RowText> row_texts(const ProjectDocumentSource& source) {
  std::vector<RowText> rows;
  for (const DocumentTable& table : source.metadata.tables) {
    for (const foundation::Json& row : table.records) {
      std::string text;
      for (const std::string& header : table.headers) {
        const std::string* cell = cell_text(row, header);
        if (cell == nullptr) continue;
        if (!text.empty()) text += "; ";
        text += header;
        text += ": ";
        text += *cell;
      }
      std::string normalized = normalize_text(text);
      rows.push_back({std::move(text), std::move(normalized)});
    }
  }
  return rows;
}

std::string bounded_value(std::string_view text) {
  return std::string(foundation::cut_to_byte_limit(text, kValueMaxBytes));
}

std::string segment_value(std::string_view text, std::string_view metric,
                          std::span<const std::string_view> keywords) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(";\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view segment = foundation::trim_white_space(text.substr(start, end - start));
    if (!segment.empty()) segments.push_back(segment);
    start = end + 1;
  }
  std::vector<std::string_view> chosen;
  for (std::string_view segment : segments) {
    if (chosen.size() == kMatchingSegments) break;
    if (mentions(normalize_text(segment), metric, keywords)) chosen.push_back(segment);
  }
  if (chosen.empty()) {
    chosen.assign(segments.begin(),
                  segments.begin() + static_cast<std::ptrdiff_t>(
                                         std::min(segments.size(), kFallbackSegments)));
  }
  std::string joined;
  for (std::string_view segment : chosen) {
    if (!joined.empty()) joined += ". ";
    joined += segment;
  }
  return bounded_value(joined);
}

std::string matrix_value(std::string_view metric, const std::vector<RowText>& rows,
                         const std::vector<SectionView>& views) {
  const std::string normalized_metric = normalize_text(metric);
  for (const RowText& row : rows) {
    if (row.normalized.find(normalized_metric) != std::string::npos) {
      return bounded_value(row.text);
    }
  }
  const std::span<const std::string_view> keywords = group_keywords(normalized_metric);
  for (const SectionView& view : views) {
    if (mentions(view.normalized_heading, normalized_metric, keywords)) {
      return segment_value(view.text, normalized_metric, keywords);
    }
  }
  return {};
}

}  // namespace

std::vector<std::string> matrix_metrics(const std::vector<std::string>& metrics,
                                        const std::vector<ProjectDocumentSource>& sources) {
  std::vector<std::string> listed = normalize_terms(metrics);
  if (listed.empty()) listed = {"payment terms", "liability cap", "rates and fees"};
  std::vector<std::string> normalized = listed;
  for (const ProjectDocumentSource& source : sources) {
    for (const DocumentTable& table : source.metadata.tables) {
      const std::size_t rows = std::min(table.records.size(), kLabelRowsPerTable);
      for (std::size_t r = 0; r < rows; ++r) {
        if (listed.size() >= kMetricLimit) return listed;
        for (const std::string& header : table.headers) {
          const std::string* cell = cell_text(table.records[r], header);
          if (cell == nullptr) continue;
          const std::string_view label = foundation::trim_white_space(*cell);
          if (label.empty()) continue;
          // A label of punctuation only would normalise to a text every value contains.
          std::string label_normalized = normalize_text(label);
          if (!label_normalized.empty() &&
              std::ranges::find(normalized, label_normalized) == normalized.end()) {
            listed.emplace_back(label);
            normalized.push_back(std::move(label_normalized));
          }
          break;
        }
      }
    }
  }
  return listed;
}

std::vector<ComparisonMatrixRow> matrix_rows(const std::vector<std::string>& metrics,
                                             const std::vector<ProjectDocumentSource>& sources,
                                             const std::vector<std::vector<SectionView>>& views) {
  std::vector<std::vector<RowText>> rows_by_source;
  rows_by_source.reserve(sources.size());
  for (const ProjectDocumentSource& source : sources) rows_by_source.push_back(row_texts(source));
  std::vector<ComparisonMatrixRow> rows;
  const std::size_t considered = std::min(metrics.size(), kMetricLimit);
  for (std::size_t m = 0; m < considered; ++m) {
    ComparisonMatrixRow row{metrics[m], {}};
    bool found = false;
    for (std::size_t s = 0; s < sources.size(); ++s) {
      std::string value = matrix_value(metrics[m], rows_by_source[s], views[s]);
      found = found || !value.empty();
      row.values.push_back({sources[s].record.document_id, std::move(value)});
    }
    if (found) rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace vask::execution::documents::comparison
