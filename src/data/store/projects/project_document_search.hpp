// The project document search as the store runs it: the chunk index narrows which chunks can
// score, the chunk rows of those are ranked exactly as search_indexed_chunks ranks all of them,
// with the corpus figures taken over every chunk of the project. Same result, same bytes.
//
// Thread safety: opens its own connection and reads in one read transaction; the chunk build of
// a project without chunk rows takes the store's write lock.
#pragma once

#include <expected>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "execution/documents/qa/project_document_search.hpp"

namespace vask::data::store {

using execution::documents::qa::ProjectDocumentSearchResult;
using execution::documents::qa::SearchInstant;

// Validates the project id, builds the chunk rows of a project that has none, then ranks.
// Errors: the id check and the chunk build's (as project_document_chunks);
// "project_document_question_invalid"; "data_storage_failed".
std::expected<ProjectDocumentSearchResult, NativeDataError> search_project_documents(
    const DataStore& store, std::string_view project_id, std::string_view query,
    SearchInstant start);

}  // namespace vask::data::store
