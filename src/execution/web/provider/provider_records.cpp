#include "execution/web/provider/provider_records.hpp"

#include "foundation/digest.hpp"
#include "foundation/record_scalars.hpp"

namespace vask::foundation::record_detail {

using execution::web::provider::ProviderResultRejectionReason;
using execution::web::provider::RejectedResultCounts;

template <>
Status read_into(const Json& json, RejectedResultCounts& out) {
  if (!json.is_object()) return record_errors::invalid_type(json, "a map");
  static constexpr auto texts = enum_text_list<ProviderResultRejectionReason>();
  RejectedResultCounts counts;
  for (auto member = json.begin(); member != json.end(); ++member) {
    const Result<std::size_t> index = record_scalars::read_variant(Json(member.key()), texts);
    if (!index) return std::unexpected(index.error());
    std::uint64_t count = 0;
    if (Status read = read_into(member.value(), count); !read) return read;
    counts[enum_texts(ProviderResultRejectionReason{})[*index].value] = count;
  }
  out = std::move(counts);
  return {};
}

template <>
Json write_from(const RejectedResultCounts& value) {
  Json object = Json::object();
  for (const auto& [reason, count] : value) object[std::string(enum_text(reason))] = count;
  return object;
}

}  // namespace vask::foundation::record_detail

namespace vask::execution::web::provider {

std::string ProviderAttemptReceipt::digest() const {
  return digest_json(foundation::write_json_value(*this));
}

std::string ProviderCoordinatorReceipt::digest() const {
  return digest_json(foundation::write_json_value(*this));
}

std::string digest_json(const foundation::Json& value) {
  return foundation::digest_compact_json(value);
}

std::string result_identity_digest(PublicSearchProviderId provider,
                                   const ProviderResultRecord& record) {
  foundation::Json identity = foundation::Json::object();
  identity["providerId"] = std::string(foundation::enum_text(provider));
  identity["canonicalQueryDigest"] = record.canonical_query_digest;
  identity["title"] = record.title;
  identity["canonicalUrl"] = record.canonical_url;
  identity["snippet"] = record.snippet;
  return digest_json(identity);
}

std::optional<std::string> canonical_result_set_digest(
    const std::vector<ProviderResultRecord>& records) {
  if (records.empty()) return std::nullopt;
  foundation::Json list = foundation::Json::array();
  for (const ProviderResultRecord& record : records) {
    foundation::Json entry = foundation::Json::object();
    entry["queryId"] = record.query_id;
    entry["canonicalQueryDigest"] = record.canonical_query_digest;
    entry["resultId"] = record.result_id;
    entry["title"] = record.title;
    entry["canonicalUrl"] = record.canonical_url;
    entry["snippet"] = record.snippet;
    entry["sourceTimestamp"] =
        record.source_timestamp ? foundation::Json(*record.source_timestamp) : foundation::Json();
    list.push_back(std::move(entry));
  }
  return digest_json(list);
}

}  // namespace vask::execution::web::provider
