#include "turns/answers/failure_explanation.hpp"

#include <map>
#include <set>
#include <vector>

#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/answers/autonomous_final_response.hpp"
#include "turns/answers/internal/model_json.hpp"
#include "turns/answers/markdown_links.hpp"

namespace vask::turns::answers {
namespace {

using foundation::Json;

struct VerifiedSource {
  std::string title;
  std::string excerpt;
};

// Canonical URL to source, in URL byte order.
std::map<std::string, VerifiedSource> verified_sources(std::span<const Json> tool_results) {
  std::map<std::string, VerifiedSource> sources;
  for (const Json& tool_result : tool_results) {
    const std::string* capability = internal::string_member(tool_result, "capabilityId");
    if (capability == nullptr) continue;
    const char* list_key = *capability == "web.public.retrieve"   ? "sources"
                           : *capability == "web.public.research" ? "citations"
                                                                  : nullptr;
    if (list_key == nullptr) continue;
    const auto result = tool_result.find("result");
    if (result == tool_result.end()) continue;
    const Json* entries = internal::array_member(*result, list_key);
    if (entries == nullptr) continue;
    for (const Json& entry : *entries) {
      const std::string* url = internal::string_member(entry, "canonicalUrl");
      const std::string* title = internal::string_member(entry, "title");
      if (!url || !(url->starts_with("https://") || url->starts_with("http://"))) continue;
      if (!title || foundation::trim_white_space(*title).empty()) continue;
      if (sources.contains(*url)) continue;
      std::string excerpt;
      for (const char* key : {"text", "excerpt", "snippet"}) {
        if (entry.contains(key)) {
          if (const std::string* text = internal::string_member(entry, key)) excerpt = *text;
          break;
        }
      }
      sources.emplace(*url, VerifiedSource{*title, std::move(excerpt)});
    }
  }
  return sources;
}

Json output_schema(const std::vector<std::string>& urls) {
  Json properties = Json::object();
  properties["finalResponse"] = Json{{"type", "string"}, {"minLength", 1}};
  Json schema = Json::object();
  schema["type"] = "object";
  schema["additionalProperties"] = false;
  if (urls.empty()) {
    schema["required"] = Json::array({"finalResponse", "evidenceDisposition"});
    properties["evidenceDisposition"] =
        Json{{"type", "string"}, {"enum", {"complete", "limited", "not_applicable"}}};
  } else {
    schema["required"] = Json::array({"finalResponse", "evidenceDisposition", "salvagedFindings"});
    properties["evidenceDisposition"] = Json{{"const", "limited"}};
    Json finding_properties = Json::object();
    finding_properties["finding"] =
        Json{{"type", "string"}, {"minLength", 1}, {"maxLength", 2000}};
    finding_properties["sourceUrl"] = Json{{"type", "string"}, {"enum", urls}};
    Json item = Json::object();
    item["type"] = "object";
    item["additionalProperties"] = false;
    item["required"] = Json::array({"finding", "sourceUrl"});
    item["properties"] = std::move(finding_properties);
    Json findings = Json::object();
    findings["type"] = "array";
    findings["minItems"] = 1;
    findings["maxItems"] = urls.size();
    findings["uniqueItems"] = true;
    findings["items"] = std::move(item);
    properties["salvagedFindings"] = std::move(findings);
  }
  schema["properties"] = std::move(properties);
  return schema;
}

std::string escaped_link_label(std::string_view title) {
  std::string escaped;
  for (char c : title) {
    if (c == '\\' || c == '[' || c == ']') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

bool finding_in_bounds(std::string_view finding) {
  return !finding.empty() && foundation::trim_white_space(finding) == finding &&
         !has_disallowed_control_character(finding);
}

}  // namespace

Json verified_failure_explanation_sources(std::span<const Json> tool_results) {
  Json list = Json::array();
  for (const auto& [url, source] : verified_sources(tool_results)) {
    Json entry = Json::object();
    entry["title"] = source.title;
    entry["canonicalUrl"] = url;
    entry["excerpt"] = source.excerpt;
    list.push_back(std::move(entry));
  }
  return list;
}

Json require_failure_explanation_contract(std::string_view original_task,
                                          std::span<const Json> tool_results,
                                          const CompletedEffectSetV1& completed_effects,
                                          const DeliverableReductionReceiptV1& delivery_receipt,
                                          AutonomousFailureOrigin origin,
                                          const ChatTurnError& failure) {
  Json sources = verified_failure_explanation_sources(tool_results);
  std::vector<std::string> urls;
  for (const Json& source : sources) urls.push_back(source["canonicalUrl"].get<std::string>());
  Json results = Json::array();
  for (const Json& result : tool_results) results.push_back(result);
  Json failure_json = Json::object();
  failure_json["origin"] = std::string(foundation::enum_text(origin));
  failure_json["stableCode"] = failure.code;
  failure_json["stage"] = failure.stage;
  failure_json["category"] = std::string(foundation::enum_text(failure.category));

  Json contract = Json::object();
  contract["contract"] = "vask.delivery_failure_explanation.v1";
  contract["originalTask"] = std::string(original_task);
  contract["verifiedToolResults"] = std::move(results);
  contract["verifiedPublicSources"] = std::move(sources);
  contract["completedEffects"] = foundation::write_json_value(completed_effects);
  contract["deliveryReceipt"] = foundation::write_json_value(delivery_receipt);
  contract["failure"] = std::move(failure_json);
  contract["tools"] = Json::array();
  contract["outputSchema"] = output_schema(urls);
  contract["instructions"] = internal::sentence_list(
      {"Author the complete user-facing outcome from originalTask, verifiedToolResults, "
       "completedEffects, deliveryReceipt, and failure only.",
       "State what verified work completed and what did not complete. Name every recorded "
       "reduction in plain language without exposing schema paths, hashes, or internal "
       "mechanics.",
       "When verifiedPublicSources is nonempty, put at least one source-grounded summary in "
       "salvagedFindings with that source's exact canonicalUrl. Put only the explanation of the "
       "failed work in finalResponse. Native presentation will render each model-authored "
       "finding with the source's exact title and URL. Do not invent, reinterpret, or supplement "
       "a source.",
       "Do not claim an artifact exists unless completedEffects includes its verified "
       "deliverable effect.",
       "Do not propose, repeat, replay, or execute a tool. Return exactly one outputSchema "
       "object."});
  return contract;
}

std::expected<std::string, std::string_view> render_failure_explanation_response(
    const AutonomousFinalModelOutput& answer, std::span<const Json> tool_results) {
  const std::map<std::string, VerifiedSource> sources = verified_sources(tool_results);
  const bool has_findings = answer.salvaged_findings && !answer.salvaged_findings->empty();
  std::vector<std::string> lines;
  std::set<std::string> cited;
  if (sources.empty()) {
    if (has_findings) {
      return std::unexpected(
          "the failure explanation supplied a finding without verified authority");
    }
  } else {
    if (answer.evidence_disposition != AutonomousFinalEvidenceDisposition::limited) {
      return std::unexpected("the failure explanation evidence disposition is invalid");
    }
    if (!has_findings) {
      return std::unexpected("the failure explanation omitted its verified findings");
    }
    for (const FailureExplanationFindingV1& finding : *answer.salvaged_findings) {
      const auto source = sources.find(finding.source_url);
      if (source == sources.end()) {
        return std::unexpected("the failure explanation finding references an unverified source");
      }
      if (!finding_in_bounds(finding.finding) || !cited.insert(finding.source_url).second) {
        return std::unexpected("the failure explanation finding violates its structural bounds");
      }
      lines.push_back(finding.finding + " [" + escaped_link_label(source->second.title) + "](<" +
                      finding.source_url + ">)");
    }
  }
  // Checked with no verified source too: the interface may link any URL the answer holds.
  auto linked = markdown_cited_http_urls(answer.final_response);
  if (!linked) return std::unexpected(linked.error());
  for (const std::string& url : *linked) {
    if (!cited.contains(url)) {
      return std::unexpected("the failure explanation contains an unverified source link");
    }
  }
  lines.push_back(answer.final_response);
  std::string joined;
  for (const std::string& line : lines) {
    if (!joined.empty()) joined += "\n\n";
    joined += line;
  }
  auto rendered = markdown_cited_http_urls(joined);
  if (!rendered || *rendered != cited) {
    return std::unexpected("the rendered failure explanation lost a verified source link");
  }
  return joined;
}

}  // namespace vask::turns::answers
