// How much of a turn's deliverable arrived: the delivery tier, the fields that were left out,
// defaulted or left uncited, an integrity-floor breach and a terminal code. Receipts are built
// only through DeliverableReductionReceiptV1::create, which puts them in canonical order and
// validates them; a receipt read from JSON is validated by whoever consumes it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"

namespace vask::turns {

// The outcome of a contract check: success, or one English sentence naming the first failed rule.
using ContractCheck = std::expected<void, std::string>;

// Ordered: complete is lowest.
enum class DeliveryTierV1 { complete, reduced, salvaged, explained_stop, static_fallback };

constexpr auto enum_texts(DeliveryTierV1) {
  using enum DeliveryTierV1;
  return std::to_array<foundation::EnumText<DeliveryTierV1>>({{complete, "complete"},
                                                              {reduced, "reduced"},
                                                              {salvaged, "salvaged"},
                                                              {explained_stop, "explained_stop"},
                                                              {static_fallback, "static_fallback"}});
}

enum class DeliverableFieldClassV1 {
  integrity_critical,
  substantive_minimum,
  structural,
  presentational,
  time_sensitive_prose,
};

constexpr auto enum_texts(DeliverableFieldClassV1) {
  using enum DeliverableFieldClassV1;
  return std::to_array<foundation::EnumText<DeliverableFieldClassV1>>(
      {{integrity_critical, "integrity_critical"},
       {substantive_minimum, "substantive_minimum"},
       {structural, "structural"},
       {presentational, "presentational"},
       {time_sensitive_prose, "time_sensitive_prose"}});
}

enum class DeliverableReductionReasonV1 { absent, defaulted, uncited };

constexpr auto enum_texts(DeliverableReductionReasonV1) {
  using enum DeliverableReductionReasonV1;
  return std::to_array<foundation::EnumText<DeliverableReductionReasonV1>>(
      {{absent, "absent"}, {defaulted, "defaulted"}, {uncited, "uncited"}});
}

// One reduced field of the deliverable.
struct DeliverableReductionV1 {
  std::string schema_path;  // unique within one receipt
  DeliverableFieldClassV1 field_class = DeliverableFieldClassV1::structural;
  DeliverableReductionReasonV1 reason = DeliverableReductionReasonV1::absent;
  std::optional<std::string> reason_code;

  friend bool operator==(const DeliverableReductionV1&, const DeliverableReductionV1&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DeliverableReductionV1;
    return closed_record("DeliverableReductionV1",
                         required(&T::schema_path, "schemaPath"),
                         required(&T::field_class, "fieldClass"),
                         required(&T::reason, "reason"),
                         optional(&T::reason_code, "reasonCode").omit_when_absent());
  }
};

// The one integrity-critical field whose loss breached the integrity floor.
struct IntegrityFloorBreachV1 {
  std::string schema_path;
  DeliverableFieldClassV1 field_class = DeliverableFieldClassV1::integrity_critical;

  friend bool operator==(const IntegrityFloorBreachV1&, const IntegrityFloorBreachV1&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = IntegrityFloorBreachV1;
    return closed_record("IntegrityFloorBreachV1",
                         required(&T::schema_path, "schemaPath"),
                         required(&T::field_class, "fieldClass"));
  }
};

struct DeliverableReductionReceiptV1 {
  std::uint16_t schema_version = 1;
  std::string capability_id;
  DeliveryTierV1 delivery_tier = DeliveryTierV1::complete;
  std::vector<DeliverableReductionV1> reductions;  // canonical order
  std::uint16_t reduction_count = 0;               // equals reductions.size() when valid
  std::optional<IntegrityFloorBreachV1> integrity_floor_breach;
  std::optional<std::string> terminal_code;

  friend bool operator==(const DeliverableReductionReceiptV1&,
                         const DeliverableReductionReceiptV1&) = default;

  // Sorts `reductions` into canonical order (by schema path bytes, then field class, reason and
  // reason code, absent first), sets the schema version and count, and validates. Returns the
  // receipt or the first failed rule; more than 65,535 reductions are refused before anything
  // else with "deliverable reduction receipt is unbounded".
  static std::expected<DeliverableReductionReceiptV1, std::string> create(
      std::string_view capability_id, DeliveryTierV1 tier,
      std::vector<DeliverableReductionV1> reductions,
      std::optional<IntegrityFloorBreachV1> integrity_floor_breach,
      std::optional<std::string> terminal_code);

  // Checks every rule of the contract in a fixed order and reports the first that fails. Does not
  // require canonical order; does require unique schema paths and at most 64 reductions.
  ContractCheck validate() const;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DeliverableReductionReceiptV1;
    return closed_record(
        "DeliverableReductionReceiptV1",
        required(&T::schema_version, "schemaVersion"),
        required(&T::capability_id, "capabilityId"),
        required(&T::delivery_tier, "deliveryTier"),
        required(&T::reductions, "reductions"),
        required(&T::reduction_count, "reductionCount"),
        optional(&T::integrity_floor_breach, "integrityFloorBreach").omit_when_absent(),
        optional(&T::terminal_code, "terminalCode").omit_when_absent());
  }
};

// Whether `path` is a schema path: 1 to 512 bytes, starting with "$", every byte an ASCII letter
// or digit or one of "$-.:[]_".
bool valid_schema_path(std::string_view path);

}  // namespace vask::turns
