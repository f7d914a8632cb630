#include "turns/selection/research_coverage_projection.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <utility>

#include "http/url_parts.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// A JSON integer of at least 0; anything else (negative, fractional, text) is absent.
std::optional<std::uint64_t> unsigned_member(const Json& entry, std::string_view key) {
  const Json* value = member(entry, key);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  return std::nullopt;
}

bool is_ip_address(const std::string& host) {
  if (host.starts_with('[')) return true;
  std::array<unsigned char, 16> address{};
  return ::inet_pton(AF_INET, host.c_str(), address.data()) == 1;
}

}  // namespace

std::optional<std::string> normalized_research_domain(std::string_view text) {
  const auto url = http::parse_url(text);
  if (!url || (url->scheme != "http" && url->scheme != "https")) return std::nullopt;
  std::string host = url->host;
  while (host.ends_with('.')) host.pop_back();
  if (host.empty()) return std::nullopt;
  if (host == "localhost" || is_ip_address(host)) return host;
  std::vector<std::string_view> labels;
  for (std::string_view rest = host;;) {
    const auto dot = rest.find('.');
    labels.push_back(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  std::size_t kept = 2;
  static constexpr std::array<std::string_view, 7> kSecondLevel = {"ac",  "co",  "com", "edu",
                                                                   "gov", "net", "org"};
  if (labels.size() > 2 && labels.back().size() == 2 &&
      std::ranges::find(kSecondLevel, labels[labels.size() - 2]) != kSecondLevel.end()) {
    kept = 3;
  }
  if (labels.size() <= kept) return host;
  std::string domain;
  for (std::size_t i = labels.size() - kept; i < labels.size(); ++i) {
    if (!domain.empty()) domain += '.';
    domain += labels[i];
  }
  return domain;
}

std::optional<std::vector<Json>> project_proposition_coverage(
    std::span<const Json> coverage, const AdmittedEvidenceIds& admitted,
    const EvidenceRecordsById& evidence_records) {
  std::vector<Json> projected;
  for (const Json& entry : coverage) {
    const Json* proposition = member(entry, "propositionId");
    const Json* evidence_ids = member(entry, "evidenceIds");
    const Json* origins = member(entry, "independentOrigins");
    if (proposition == nullptr || !proposition->is_string() || evidence_ids == nullptr ||
        !evidence_ids->is_array() || origins == nullptr || !origins->is_array()) {
      return std::nullopt;
    }
    Json evidence = Json::array();
    std::set<std::string, std::less<>> distinct;
    std::set<std::string, std::less<>> supported_domains;
    for (const Json& id : *evidence_ids) {
      if (!id.is_string() || !admitted.contains(id.get_ref<const std::string&>())) continue;
      const auto& text = id.get_ref<const std::string&>();
      evidence.push_back(text);
      distinct.insert(text);
      const auto record = evidence_records.find(text);
      const Json* origin = record == evidence_records.end()
                               ? nullptr
                               : member(record->second, "canonicalOrigin");
      if (origin == nullptr || !origin->is_string()) continue;
      auto domain = normalized_research_domain(origin->get_ref<const std::string&>());
      if (!domain) return std::nullopt;
      supported_domains.insert(std::move(*domain));
    }
    std::map<std::string, std::string, std::less<>> claims;  // domain → the claim as written
    for (const Json& origin : *origins) {
      if (!origin.is_string()) return std::nullopt;
      auto domain = normalized_research_domain(origin.get_ref<const std::string&>());
      if (!domain || !supported_domains.contains(*domain)) continue;
      claims[*domain] = origin.get<std::string>();
    }
    Json independent = Json::array();
    for (auto& [domain, claim] : claims) independent.push_back(std::move(claim));

    const std::uint64_t minimum_records =
        unsigned_member(entry, "minimumEvidenceRecords").value_or(1);
    const std::uint64_t minimum_domains =
        unsigned_member(entry, "minimumIndependentDomains").value_or(1);
    const Json* freshness = member(entry, "freshnessMet");
    const bool fresh = freshness != nullptr && freshness->is_boolean() && freshness->get<bool>();
    // Distinct ids: one record listed twice is still one record of evidence.
    const bool covered = fresh && distinct.size() >= minimum_records &&
                         independent.size() >= minimum_domains;
    const Json* required = member(entry, "required");

    Json out = Json::object();
    out["propositionId"] = *proposition;
    out["required"] = required != nullptr && required->is_boolean() ? required->get<bool>() : true;
    out["evidenceIds"] = std::move(evidence);
    out["independentOrigins"] = std::move(independent);
    out["minimumIndependentDomains"] = minimum_domains;
    out["minimumEvidenceRecords"] = minimum_records;
    out["freshnessMet"] = fresh;
    out["covered"] = covered;
    projected.push_back(std::move(out));
  }
  return projected;
}

std::expected<std::vector<std::string>, std::string> projection_citation_evidence_ids(
    std::span<const Json> citations) {
  std::vector<std::string> ids;
  for (const Json& citation : citations) {
    const Json* id = member(citation, "evidenceId");
    if (id == nullptr || !id->is_string() || id->get_ref<const std::string&>().empty()) {
      return std::unexpected(
          std::string("the research projection has an invalid evidence identity"));
    }
    ids.push_back(id->get<std::string>());
  }
  return ids;
}

}  // namespace vask::turns::selection
