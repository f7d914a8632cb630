#include "turns/delivery_contract.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <set>
#include <tuple>
#include <utility>

#include "turns/internal/text_rules.hpp"

namespace vask::turns {
namespace {

constexpr std::size_t kMaxSchemaPathBytes = 512;
constexpr std::size_t kMaxValidReductions = 64;

constexpr std::string_view kUnbounded = "deliverable reduction receipt is unbounded";
constexpr std::string_view kReceiptInvalid = "deliverable reduction receipt is invalid";
constexpr std::string_view kEntryInvalid = "deliverable reduction entry is invalid";
constexpr std::string_view kBreachInvalid = "integrity floor breach attribution is invalid";
constexpr std::string_view kTierDisagrees = "delivery tier and reduction receipt disagree";

bool is_schema_path_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' ||
         c == '-' || c == '.' || c == ':' || c == '[' || c == ']' || c == '_';
}

bool admissible(DeliverableFieldClassV1 field_class, DeliverableReductionReasonV1 reason) {
  using enum DeliverableFieldClassV1;
  using Reason = DeliverableReductionReasonV1;
  switch (field_class) {
    case integrity_critical:
    case substantive_minimum:
      return false;
    case structural:
      return reason == Reason::absent || reason == Reason::uncited;
    case presentational:
      return reason == Reason::defaulted;
    case time_sensitive_prose:
      return reason == Reason::absent;
  }
  return false;
}

ContractCheck refuse(std::string_view message) {
  return std::unexpected(std::string(message));
}

// Whether the tier agrees with the number of reductions and the terminal code.
bool tier_agrees(const DeliverableReductionReceiptV1& receipt) {
  const bool has_code = receipt.terminal_code.has_value();
  switch (receipt.delivery_tier) {
    case DeliveryTierV1::complete:
      return receipt.reductions.empty() && !has_code;
    case DeliveryTierV1::reduced:
      return !receipt.reductions.empty() && !has_code;
    case DeliveryTierV1::salvaged:
    case DeliveryTierV1::explained_stop:
      return has_code && is_snake_code(*receipt.terminal_code);
    case DeliveryTierV1::static_fallback:
      return !has_code;
  }
  return false;
}

}  // namespace

bool valid_schema_path(std::string_view path) {
  if (path.empty() || path.size() > kMaxSchemaPathBytes || path.front() != '$') return false;
  return std::ranges::all_of(path, is_schema_path_byte);
}

std::expected<DeliverableReductionReceiptV1, std::string> DeliverableReductionReceiptV1::create(
    std::string_view capability_id, DeliveryTierV1 tier,
    std::vector<DeliverableReductionV1> reductions,
    std::optional<IntegrityFloorBreachV1> integrity_floor_breach,
    std::optional<std::string> terminal_code) {
  std::ranges::stable_sort(reductions, [](const DeliverableReductionV1& a,
                                          const DeliverableReductionV1& b) {
    // std::optional orders an absent code first, then by the code's bytes.
    return std::tie(a.schema_path, a.field_class, a.reason, a.reason_code) <
           std::tie(b.schema_path, b.field_class, b.reason, b.reason_code);
  });
  if (reductions.size() > std::numeric_limits<std::uint16_t>::max()) {
    return std::unexpected(std::string(kUnbounded));
  }
  DeliverableReductionReceiptV1 receipt;
  receipt.schema_version = 1;
  receipt.capability_id = std::string(capability_id);
  receipt.delivery_tier = tier;
  receipt.reduction_count = static_cast<std::uint16_t>(reductions.size());
  receipt.reductions = std::move(reductions);
  receipt.integrity_floor_breach = std::move(integrity_floor_breach);
  receipt.terminal_code = std::move(terminal_code);
  ContractCheck valid = receipt.validate();
  if (!valid) return std::unexpected(std::move(valid.error()));
  return receipt;
}

ContractCheck DeliverableReductionReceiptV1::validate() const {
  if (schema_version != 1 || !is_capability_id(capability_id)) return refuse(kReceiptInvalid);
  if (reduction_count != reductions.size() || reductions.size() > kMaxValidReductions) {
    return refuse(kReceiptInvalid);
  }
  std::set<std::string_view> seen_paths;
  for (const DeliverableReductionV1& reduction : reductions) {
    if (!valid_schema_path(reduction.schema_path)) return refuse(kEntryInvalid);
    if (!seen_paths.insert(reduction.schema_path).second) return refuse(kEntryInvalid);
    if (reduction.reason_code && !is_snake_code(*reduction.reason_code)) {
      return refuse(kEntryInvalid);
    }
    if (!admissible(reduction.field_class, reduction.reason)) return refuse(kEntryInvalid);
  }
  if (integrity_floor_breach) {
    const bool ends_early = delivery_tier == DeliveryTierV1::salvaged ||
                            delivery_tier == DeliveryTierV1::explained_stop ||
                            delivery_tier == DeliveryTierV1::static_fallback;
    if (integrity_floor_breach->field_class != DeliverableFieldClassV1::integrity_critical ||
        !valid_schema_path(integrity_floor_breach->schema_path) || !ends_early) {
      return refuse(kBreachInvalid);
    }
  }
  if (!tier_agrees(*this)) return refuse(kTierDisagrees);
  return {};
}

}  // namespace vask::turns
