#include "execution/web/planner/evidence_coverage.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "execution/web/planner/origin_identity.hpp"
#include "execution/web/planner/research_plan_rules.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::web::planner {
namespace {

using std::chrono::year_month_day;

constexpr std::size_t kMinimumOverlapPairs = 4;
constexpr std::size_t kSyndicationPercent = 70;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Two digits at `at` reading at most `max`.
bool two_digits_at_most(std::string_view text, std::size_t at, int max) {
  if (at + 2 > text.size() || !is_digit(text[at]) || !is_digit(text[at + 1])) return false;
  return (text[at] - '0') * 10 + (text[at + 1] - '0') <= max;
}

// "hh:mm" then optional ":ss[.f+]" then "", "Z" or "±hh:mm".
bool is_time_of_day(std::string_view time) {
  if (time.size() < 5 || !two_digits_at_most(time, 0, 23) || time[2] != ':' ||
      !two_digits_at_most(time, 3, 59)) {
    return false;
  }
  std::size_t at = 5;
  if (at < time.size() && time[at] == ':') {
    if (!two_digits_at_most(time, at + 1, 60)) return false;
    at += 3;
    if (at < time.size() && time[at] == '.') {
      const std::size_t digits = at + 1;
      at = digits;
      while (at < time.size() && is_digit(time[at])) ++at;
      if (at == digits) return false;
    }
  }
  const std::string_view zone = time.substr(at);
  if (zone.empty() || zone == "Z") return true;
  return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') &&
         two_digits_at_most(zone, 1, 23) && zone[3] == ':' && two_digits_at_most(zone, 4, 59);
}

struct AcceptedSource {
  std::string_view text_digest;
  std::set<std::string> fingerprint;
};

bool is_syndicated_copy(std::string_view digest, const std::set<std::string>& fingerprint,
                        const AcceptedSource& accepted) {
  if (digest == accepted.text_digest) return true;
  const std::size_t smaller = std::min(fingerprint.size(), accepted.fingerprint.size());
  if (smaller < kMinimumOverlapPairs) return false;
  std::size_t shared = 0;
  for (const std::string& pair : fingerprint) shared += accepted.fingerprint.count(pair);
  return shared * 100 >= smaller * kSyndicationPercent;
}

EvidenceCoverage coverage_of(const ResearchProposition& proposition,
                             const std::vector<const ResearchEvidenceRecord*>& listed,
                             year_month_day reference_date) {
  year_month_day as_of = reference_date;
  if (proposition.freshness.as_of_date) {
    if (auto date = parse_calendar_date(*proposition.freshness.as_of_date)) as_of = *date;
  }

  // Fresh records, first of each (origin, digest) pair, ordered by that pair.
  std::map<std::pair<std::string_view, std::string_view>, const ResearchEvidenceRecord*> kept;
  for (const ResearchEvidenceRecord* record : listed) {
    if (!is_fresh(record->source.source_timestamp, as_of, proposition.freshness.maximum_age_days)) {
      continue;
    }
    kept.emplace(std::pair<std::string_view, std::string_view>(record->source.canonical_origin,
                                                               record->source.text_digest),
                 record);
  }

  EvidenceCoverage coverage;
  coverage.proposition_id = proposition.proposition_id;
  coverage.required = proposition.required;
  coverage.minimum_independent_domains = proposition.source_requirement.minimum_independent_domains;
  coverage.minimum_evidence_records = proposition.source_requirement.minimum_evidence_records;

  std::set<std::string> evidence_ids;
  std::set<std::string> identities;
  std::vector<AcceptedSource> accepted;
  for (const auto& [key, record] : kept) {
    evidence_ids.insert(record->evidence_id);
    std::string identity = normalized_origin_identity(record->source.canonical_origin);
    if (identities.contains(identity)) continue;
    std::set<std::string> fingerprint = syndication_fingerprint(record->source.text);
    const bool copy = std::ranges::any_of(accepted, [&](const AcceptedSource& a) {
      return is_syndicated_copy(record->source.text_digest, fingerprint, a);
    });
    if (copy) continue;
    identities.insert(std::move(identity));
    accepted.push_back({record->source.text_digest, std::move(fingerprint)});
    coverage.independent_origins.push_back(record->source.canonical_origin);
  }
  std::ranges::sort(coverage.independent_origins);
  coverage.evidence_ids.assign(evidence_ids.begin(), evidence_ids.end());
  coverage.freshness_met = !kept.empty();
  coverage.covered = coverage.freshness_met &&
                     coverage.evidence_ids.size() >= coverage.minimum_evidence_records &&
                     coverage.independent_origins.size() >= coverage.minimum_independent_domains;
  return coverage;
}

}  // namespace

std::optional<year_month_day> source_timestamp_date(std::string_view timestamp) {
  timestamp = foundation::trim_white_space(timestamp);
  if (timestamp.size() == 10) return parse_calendar_date(timestamp);
  if (timestamp.size() < 16 || (timestamp[10] != 'T' && timestamp[10] != ' ') ||
      !is_time_of_day(timestamp.substr(11))) {
    return std::nullopt;
  }
  return parse_calendar_date(timestamp.substr(0, 10));
}

year_month_day coverage_reference_date(const std::vector<ResearchEvidenceRecord>& evidence,
                                       const foundation::Clock& clock) {
  std::int64_t newest = 0;
  for (const ResearchEvidenceRecord& record : evidence) {
    newest = std::max(newest, static_cast<std::int64_t>(std::min<std::uint64_t>(
                                  record.source.retrieved_at_unix_ms, INT64_MAX)));
  }
  if (evidence.empty()) newest = clock.now_unix_ms();
  const std::chrono::sys_time<std::chrono::milliseconds> instant{std::chrono::milliseconds(newest)};
  return year_month_day{std::chrono::floor<std::chrono::days>(instant)};
}

bool is_fresh(const std::optional<std::string>& timestamp, year_month_day as_of,
              std::optional<std::uint16_t> maximum_age_days) {
  if (!timestamp) return false;
  const auto date = source_timestamp_date(*timestamp);
  if (!date) return false;
  const std::chrono::sys_days day{*date};
  const std::chrono::sys_days reference{as_of};
  if (day > reference) return false;
  if (!maximum_age_days) return true;
  const std::chrono::sys_days earliest = reference - std::chrono::days(*maximum_age_days);
  const year_month_day earliest_date{earliest};
  if (earliest_date.year() < std::chrono::year(-9999) ||
      earliest_date.year() > std::chrono::year(9999)) {
    return false;
  }
  return day >= earliest;
}

std::vector<EvidenceCoverage> coverage_matrix(const std::vector<ResearchProposition>& propositions,
                                              const std::vector<ResearchEvidenceRecord>& evidence,
                                              const foundation::Clock& clock) {
  const year_month_day reference_date = coverage_reference_date(evidence, clock);
  std::map<std::string_view, std::vector<const ResearchEvidenceRecord*>> by_proposition;
  for (const ResearchEvidenceRecord& record : evidence) {
    for (const std::string& id : record.proposition_ids) by_proposition[id].push_back(&record);
  }
  static const std::vector<const ResearchEvidenceRecord*> kNone;
  std::vector<EvidenceCoverage> matrix;
  matrix.reserve(propositions.size());
  for (const ResearchProposition& proposition : propositions) {
    const auto listed = by_proposition.find(proposition.proposition_id);
    matrix.push_back(coverage_of(
        proposition, listed == by_proposition.end() ? kNone : listed->second, reference_date));
  }
  return matrix;
}

}  // namespace vask::execution::web::planner
