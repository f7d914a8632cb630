#include "turns/answers/compact_receipts.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/json_writer.hpp"
#include "foundation/record_enum.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/answers/internal/model_json.hpp"
#include "turns/answers/model_result_bound.hpp"
#include "turns/text_bounds.hpp"

namespace vask::turns::answers {
namespace {

using foundation::Json;
using internal::member_or_null;
using internal::remaining_count;

constexpr std::size_t kFolderEntriesShown = 12;
constexpr std::size_t kApplicationsShown = 256;
constexpr std::size_t kListingLinesShown = 12;
constexpr std::size_t kListingLineChars = 120;
constexpr std::size_t kDisplayNameChars = 120;
constexpr std::size_t kBundleIdChars = 255;
constexpr std::size_t kOutputChars = 2000;

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

bool postcondition_verified(const NativeReceipt& receipt) {
  if (!receipt.postcondition_evidence || !receipt.postcondition_evidence->is_object()) {
    return false;
  }
  const auto it = receipt.postcondition_evidence->find("verified");
  return it != receipt.postcondition_evidence->end() && it->is_boolean() && it->get<bool>();
}

Json envelope(const NativeReceipt& receipt, Json native_result) {
  Json view = Json::object();
  view["capabilityId"] = receipt.capability_id;
  view["executionLocus"] = "trusted_local_broker";
  view["nativeExecutorId"] = optional_text(receipt.native_executor_id);
  view["resourceResolverId"] = optional_text(receipt.resource_resolver_id);
  view["status"] = std::string(foundation::enum_text(receipt.status));
  view["failureCode"] = optional_text(receipt.failure_code);
  view["nativeResult"] = std::move(native_result);
  view["postconditionEvidence"] = Json{{"verified", postcondition_verified(receipt)}};
  return view;
}

// The envelope with `project` applied to the native result, or null without one.
template <typename Projection>
Json compact_view(const NativeReceipt& receipt, Projection project) {
  if (!receipt.native_result) return envelope(receipt, nullptr);
  return envelope(receipt, project(*receipt.native_result));
}

Json cut_text_or_null(const Json& result, std::string_view key, std::size_t chars) {
  const std::string* text = internal::string_member(result, key);
  return text ? Json(truncate_chars(*text, chars)) : Json(nullptr);
}

Json file_list_result(const Json& result) {
  const Json* entries = internal::array_member(result, "entries");
  const std::size_t entry_total = entries ? entries->size() : 0;
  std::size_t verified = entry_total;
  if (const Json count = member_or_null(result, "entryCount"); count.is_number_unsigned()) {
    verified = count.get<std::uint64_t>();
  } else if (count.is_number_integer() && count.get<std::int64_t>() >= 0) {
    verified = static_cast<std::size_t>(count.get<std::int64_t>());
  }
  Json kept = Json::array();
  for (std::size_t i = 0; i < entry_total && i < kFolderEntriesShown; ++i) {
    kept.push_back((*entries)[i]);
  }
  Json view = Json::object();
  view["canonicalPath"] = member_or_null(result, "canonicalPath");
  view["verifiedEntryCount"] = verified;
  view["projectedEntryCount"] = kept.size();
  view["omittedEntryCount"] = remaining_count(verified, kept.size());
  view["truncatedForModel"] = kept.size() < verified;
  view["entries"] = std::move(kept);
  return view;
}

Json flag_or_false(const Json& application, std::string_view key) {
  if (!application.is_object()) return false;
  const auto it = application.find(key);
  return it == application.end() ? Json(false) : *it;
}

Json app_list_result(const Json& result) {
  const Json* applications = internal::array_member(result, "applications");
  const std::size_t verified = applications ? applications->size() : 0;
  Json kept = Json::array();
  for (std::size_t i = 0; i < verified && i < kApplicationsShown; ++i) {
    const Json& application = (*applications)[i];
    Json app = Json::object();
    app["displayName"] = cut_text_or_null(application, "displayName", kDisplayNameChars);
    app["bundleId"] = cut_text_or_null(application, "bundleId", kBundleIdChars);
    app["running"] = flag_or_false(application, "running");
    app["active"] = flag_or_false(application, "active");
    app["hidden"] = flag_or_false(application, "hidden");
    kept.push_back(std::move(app));
  }
  Json view = Json::object();
  view["verifiedApplicationCount"] = verified;
  view["projectedApplicationCount"] = kept.size();
  view["omittedApplicationCount"] = remaining_count(verified, kept.size());
  view["truncatedForModel"] = kept.size() < verified;
  view["applications"] = std::move(kept);
  return view;
}

Json listing_result(const Json& result) {
  const std::string* stdout_text = internal::string_member(result, "stdout");
  const std::string_view output = stdout_text ? std::string_view(*stdout_text) : "";
  std::size_t line_count = 0;
  Json kept = Json::array();
  std::size_t start = 0;
  while (start <= output.size()) {
    const std::size_t end = std::min(output.find('\n', start), output.size());
    std::string_view line = output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!foundation::trim_white_space(line).empty()) {
      ++line_count;
      if (kept.size() < kListingLinesShown) kept.push_back(truncate_chars(line, kListingLineChars));
    }
    start = end + 1;
  }
  Json view = Json::object();
  view["toolId"] = "system.ls";
  for (const char* key : {"processSucceeded", "exitCode", "timedOut", "stdoutTruncated"}) {
    view[key] = member_or_null(result, key);
  }
  view["outputLineCount"] = line_count;
  view["projectedLineCount"] = kept.size();
  view["omittedLineCount"] = remaining_count(line_count, kept.size());
  view["truncatedForModel"] = kept.size() < line_count;
  view["lines"] = std::move(kept);
  return view;
}

Json command_result(const Json& result) {
  const std::string* tool_id = internal::string_member(result, "toolId");
  if (tool_id && *tool_id == "system.ls") return listing_result(result);
  Json view = Json::object();
  view["toolId"] = tool_id ? Json(*tool_id) : Json(nullptr);
  for (const char* key : {"processSucceeded", "exitCode", "signal", "timedOut"}) {
    view[key] = member_or_null(result, key);
  }
  view["stdout"] = cut_text_or_null(result, "stdout", kOutputChars);
  view["stdoutBytes"] = member_or_null(result, "stdoutBytes");
  view["stdoutTruncated"] = member_or_null(result, "stdoutTruncated");
  view["stderr"] = cut_text_or_null(result, "stderr", kOutputChars);
  for (const char* key : {"stderrBytes", "stderrTruncated", "outputArtifact"}) {
    view[key] = member_or_null(result, key);
  }
  return view;
}

}  // namespace

Json compact_file_list_receipt_for_model(const NativeReceipt& receipt) {
  return compact_view(receipt, file_list_result);
}

Json compact_macos_app_list_receipt_for_model(const NativeReceipt& receipt) {
  return compact_view(receipt, app_list_result);
}

Json compact_registered_tool_receipt_for_model(const NativeReceipt& receipt) {
  return compact_view(receipt, command_result);
}

std::optional<Json> receipt_view_for_model(const NativeReceipt& receipt) {
  const std::string_view capability = receipt.capability_id;
  if (capability == "web.public.retrieve" || capability == "web.public.research") {
    return std::nullopt;
  }
  if (capability == "files.list") return compact_file_list_receipt_for_model(receipt);
  if (capability == "app.macos.list") return compact_macos_app_list_receipt_for_model(receipt);
  if (capability == "system.registered_tool.run") {
    return compact_registered_tool_receipt_for_model(receipt);
  }
  Json full = execution::receipts::receipt_json(receipt);
  if (foundation::write_compact_json(full).size() <= kEvidenceByteBudget) return full;
  return compact_view(receipt, bounded_model_result);
}

}  // namespace vask::turns::answers
