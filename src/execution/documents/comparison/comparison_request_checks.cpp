#include "execution/documents/comparison/comparison_request_checks.hpp"

#include <algorithm>
#include <cstddef>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::documents::comparison {

namespace {

constexpr std::string_view kDocumentIdPrefix = "project_document_";
constexpr std::size_t kDocumentIdMaxBytes = 96;
constexpr std::size_t kMinimumDocuments = 2;
constexpr std::size_t kMaximumDocuments = 5;
constexpr std::size_t kTermListLimit = 12;
constexpr std::size_t kTermMaxBytes = 100;
constexpr std::string_view kFailureMessage = "the local document comparison could not be completed";

bool valid_terms(const std::vector<std::string>& terms) {
  if (terms.size() > kTermListLimit) return false;
  return std::ranges::all_of(terms, [](const std::string& term) {
    return term.size() <= kTermMaxBytes && !foundation::trim_white_space(term).empty() &&
           !foundation::has_control_character(term);
  });
}

}  // namespace

std::expected<void, std::string> validate_request(const ProjectDocumentComparisonRequest& request) {
  const std::vector<std::string>& ids = request.document_ids;
  bool valid = ids.size() >= kMinimumDocuments && ids.size() <= kMaximumDocuments;
  valid = valid && std::ranges::all_of(ids, [](const std::string& id) {
            return id.size() <= kDocumentIdMaxBytes && id.starts_with(kDocumentIdPrefix);
          });
  for (std::size_t i = 0; valid && i < ids.size(); ++i) {
    valid = std::find(ids.begin() + static_cast<std::ptrdiff_t>(i) + 1, ids.end(), ids[i]) ==
            ids.end();
  }
  valid = valid && valid_terms(request.focus_terms) && valid_terms(request.metrics);
  if (!valid) return std::unexpected(std::string(kComparisonArgumentsInvalid));
  return {};
}

std::vector<ExpectedDocument> expected_comparison_documents(
    const std::vector<data::store::ProjectDocumentSource>& sources) {
  std::vector<ExpectedDocument> expected;
  expected.reserve(sources.size());
  for (const data::store::ProjectDocumentSource& source : sources) {
    expected.push_back(
        {source.record.document_id, source.record.sha256,
         foundation::sha256_hex(
             foundation::write_compact_json(foundation::write_json_value(source.metadata)))});
  }
  return expected;
}

direct::NativeExecutionFailure failure(std::string_view code) {
  return direct::NativeExecutionFailure{std::string(code), std::string(kFailureMessage), false};
}

std::expected<std::vector<data::store::ProjectDocumentSource>, direct::NativeExecutionFailure>
verified_sources(const data::store::DataStore& store, const ResolvedDocumentComparison& resolved) {
  auto sources =
      data::store::project_document_sources(store, resolved.project_id, resolved.document_ids);
  if (!sources) return std::unexpected(failure(kComparisonSourcesUnavailable));
  if (expected_comparison_documents(*sources) != resolved.expected_documents) {
    return std::unexpected(failure(kComparisonSourcesChanged));
  }
  return std::move(*sources);
}

}  // namespace vask::execution::documents::comparison
