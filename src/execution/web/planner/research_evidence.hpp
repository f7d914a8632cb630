// Evidence records of a research run: one kept public source bound to the query that found it and
// to the propositions that query serves, under an identifier derived from the query, the source's
// origin and its text digest, with every scalar atom of its text; and the citation that repeats a
// record's references. JSON forms: keys in declared order, every key written, unknown, repeated
// and missing keys refused. Pure functions; any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "execution/web/observations/research_scalar_atom.hpp"
#include "execution/web/observations/research_scalar_atom_error.hpp"
#include "execution/web/planner/research_plan.hpp"
#include "execution/web/retrieval/source_evidence.hpp"
#include "foundation/record.hpp"

namespace vask::execution::web::planner {

struct ResearchEvidenceRecord {
  std::string evidence_id;
  std::string query_id;
  std::vector<std::string> proposition_ids;  // the query's, in its order
  retrieval::PublicSourceEvidence source;
  std::vector<observations::ResearchScalarAtom> scalar_atoms;  // in derivation order

  friend bool operator==(const ResearchEvidenceRecord&, const ResearchEvidenceRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchEvidenceRecord;
    return closed_record("ResearchEvidenceRecord", required(&T::evidence_id, "evidenceId"),
                         required(&T::query_id, "queryId"),
                         required(&T::proposition_ids, "propositionIds"),
                         required(&T::source, "source"), required(&T::scalar_atoms, "scalarAtoms"));
  }
};

struct ResearchCitation {
  std::string evidence_id;
  std::vector<std::string> proposition_ids;
  std::string title;
  std::string canonical_url;
  std::string canonical_origin;
  std::string text_digest;

  friend bool operator==(const ResearchCitation&, const ResearchCitation&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchCitation;
    return closed_record("ResearchCitation", required(&T::evidence_id, "evidenceId"),
                         required(&T::proposition_ids, "propositionIds"),
                         required(&T::title, "title"), required(&T::canonical_url, "canonicalUrl"),
                         required(&T::canonical_origin, "canonicalOrigin"),
                         required(&T::text_digest, "textDigest"));
  }
};

// "evidence_" and the first 24 hex digits of SHA-256 over query id, NUL, origin, NUL, digest.
std::string evidence_id(std::string_view query_id, std::string_view canonical_origin,
                        std::string_view text_digest);

// The source as evidence of `query`, with its scalar atoms. Errors: those of
// derive_research_scalar_atoms, unchanged; the source is then dropped.
std::expected<ResearchEvidenceRecord, observations::ResearchScalarAtomError> try_evidence_record(
    const ResearchQuery& query, retrieval::PublicSourceEvidence source);

ResearchCitation citation_of(const ResearchEvidenceRecord& record);

// The citation of each record, one for one, in order.
std::vector<ResearchCitation> citations_of(const std::vector<ResearchEvidenceRecord>& evidence);

// The sources of the evidence, copied, first of each (origin, text digest) pair, in order.
std::vector<retrieval::PublicSourceEvidence> unique_sources(
    const std::vector<ResearchEvidenceRecord>& evidence);

}  // namespace vask::execution::web::planner
