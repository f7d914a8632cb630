#include "execution/web/planner/research_evidence.hpp"

#include <set>
#include <utility>

#include "execution/web/observations/scalar_atom_derivation.hpp"
#include "foundation/digest.hpp"

namespace vask::execution::web::planner {

std::string evidence_id(std::string_view query_id, std::string_view canonical_origin,
                        std::string_view text_digest) {
  std::string preimage;
  preimage.reserve(query_id.size() + canonical_origin.size() + text_digest.size() + 2);
  preimage.append(query_id).append(1, '\0').append(canonical_origin).append(1, '\0');
  preimage.append(text_digest);
  return "evidence_" + foundation::sha256_hex(preimage).substr(0, 24);
}

std::expected<ResearchEvidenceRecord, observations::ResearchScalarAtomError> try_evidence_record(
    const ResearchQuery& query, retrieval::PublicSourceEvidence source) {
  std::string id = evidence_id(query.query_id, source.canonical_origin, source.text_digest);
  auto atoms = observations::derive_research_scalar_atoms(id, source);
  if (!atoms) return std::unexpected(atoms.error());
  return ResearchEvidenceRecord{std::move(id), query.query_id, query.proposition_ids,
                                std::move(source), std::move(*atoms)};
}

ResearchCitation citation_of(const ResearchEvidenceRecord& record) {
  return {record.evidence_id,          record.proposition_ids,         record.source.title,
          record.source.canonical_url, record.source.canonical_origin, record.source.text_digest};
}

std::vector<ResearchCitation> citations_of(const std::vector<ResearchEvidenceRecord>& evidence) {
  std::vector<ResearchCitation> citations;
  citations.reserve(evidence.size());
  for (const ResearchEvidenceRecord& record : evidence) citations.push_back(citation_of(record));
  return citations;
}

std::vector<retrieval::PublicSourceEvidence> unique_sources(
    const std::vector<ResearchEvidenceRecord>& evidence) {
  std::set<std::pair<std::string_view, std::string_view>> seen;
  std::vector<retrieval::PublicSourceEvidence> sources;
  for (const ResearchEvidenceRecord& record : evidence) {
    if (seen.emplace(record.source.canonical_origin, record.source.text_digest).second) {
      sources.push_back(record.source);
    }
  }
  return sources;
}

}  // namespace vask::execution::web::planner
