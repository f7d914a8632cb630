// The capability "document.local.query_section": the best sections (at most 3) of one document
// attached to the current chat for a short query, read from the Markdown and section index stored
// with the attachment. The resolver pins the attachment's content digest and a digest of its
// metadata; the executor refuses when either moved on; the verifier runs the query again.
//
// Thread safety: the executor and verifier keep no mutable state; any number of calls may run at
// once, each store call on a connection of its own.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "data/store/data_store.hpp"
#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/direct/direct_execution.hpp"
#include "execution/direct/native_executor.hpp"
#include "execution/documents/document_query_requests.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "foundation/record.hpp"
#include "routing/capability_manifest.hpp"

namespace vask::execution::documents::tool {

inline constexpr std::string_view kDocumentQueryCapabilityId = "document.local.query_section";
inline constexpr std::string_view kDocumentQueryOperation = "query_document_section";
inline constexpr std::string_view kDocumentQueryExecutorId = "document.local.query_section.native.v1";
inline constexpr std::string_view kDocumentQueryVerifierId =
    "document.local.query_section.postcondition.v1";
inline constexpr std::size_t kMaxMatchContentBytes = 24576;

// What resolution pins: the chat, the model's two values as received, and the two digests.
struct ResolvedDocumentQuery {
  std::string session_id;
  std::string document_id;
  std::string section_query;
  std::string expected_content_digest;
  std::string expected_metadata_digest;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResolvedDocumentQuery;
    return closed_record("ResolvedDocumentQuery", required(&T::session_id, "sessionId"),
                         required(&T::document_id, "documentId"),
                         required(&T::section_query, "sectionQuery"),
                         required(&T::expected_content_digest, "expectedContentDigest"),
                         required(&T::expected_metadata_digest, "expectedMetadataDigest"));
  }
};

// A resolved call, in the order of the tool proposal's record.
struct ResolvedDocumentQueryCall {
  arguments::ResolvedExecutionArguments arguments;
  effects::EffectDescriptorV0 effect;
};

routing::CapabilityDescriptor descriptor();

// Resolves the model's request for the chat `session_id` (the turn's, never the model's).
// Errors (plain texts): "document_query_invalid" for an id that is not 11 to 96 bytes starting
// "attachment_", a query blank or over 500 bytes, or a control character in either (checked
// before the store is read); the store error's code ("data_not_found" for an attachment of
// another chat, an unknown one or one without document metadata); a resolved-arguments error's
// text.
std::expected<ResolvedDocumentQueryCall, std::string> resolve_document_query(
    const data::store::DataStore& store, std::string_view session_id, std::string_view turn_id,
    std::string proposed_action_id, std::string idempotency_key,
    const DocumentQueryRequest& request);

// The executor's failure with `code`, the fixed message and no unknown outcome.
direct::NativeExecutionFailure failure(std::string_view code);

// Registers the capability with an executor and a verifier over `store`. Without a store (the
// diagnostic dump) the executor fails with "document_query_attachment_unavailable".
// Errors: the registry's refusal.
direct::DirectStatus register_document_query_capability(
    direct::DirectExecution& registry, std::optional<data::store::DataStore> store);

}  // namespace vask::execution::documents::tool
