#include "execution/compilers/office_models/financial_sheet.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "foundation/record_errors.hpp"

namespace vask::execution::compilers::xlsx_compiler {
namespace {

using foundation::Json;
using foundation::Status;

std::unexpected<foundation::Error> no_variant(std::string_view union_name) {
  return foundation::fail(std::string(foundation::kJsonRecordInvalid),
                          "data did not match any variant of untagged enum " +
                              std::string(union_name));
}

// The object form of a formatted header; it has no array form.
struct FormattedHeader {
  std::string label;
  FinancialColumnFormat format = FinancialColumnFormat::Text;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return open_record("FormattedHeader", required(&FormattedHeader::label, "label"),
                       defaulted(&FormattedHeader::format, "format"));
  }
};

}  // namespace

Status read_financial_header(const Json& json, FinancialHeader& out) {
  if (json.is_string()) {
    out = FinancialHeader{json.get<std::string>(), FinancialColumnFormat::Text, true};
    return {};
  }
  if (json.is_object()) {
    auto formatted = foundation::read_json_value<FormattedHeader>(json);
    if (formatted) {
      out = FinancialHeader{std::move(formatted->label), formatted->format, false};
      return {};
    }
  }
  return no_variant("FinancialHeader");
}

Status read_financial_cell(const Json& json, FinancialCell& out) {
  if (json.is_string()) {
    out.value = json.get<std::string>();
  } else if (json.is_number()) {
    out.value = json.get<double>();
  } else if (json.is_boolean()) {
    out.value = json.get<bool>();
  } else if (json.is_null()) {
    out.value = std::monostate{};
  } else {
    return no_variant("FinancialCell");
  }
  return {};
}

Status read_financial_formula_row(const Json& json, FinancialFormulaRow& out) {
  if (auto typed = foundation::read_json_value<TypedFinancialFormulaRow>(json)) {
    out.row = std::move(*typed);
    return {};
  }
  if (auto legacy = foundation::read_json_value<LegacyFinancialFormulaRow>(json)) {
    out.row = std::move(*legacy);
    return {};
  }
  return no_variant("FinancialFormulaRow");
}

Json write_financial_header(const FinancialHeader& header) {
  if (header.plain) return Json(header.label);
  Json object = Json::object();
  object["label"] = header.label;
  object["format"] = std::string(foundation::enum_text(header.format));
  return object;
}

Json write_financial_cell(const FinancialCell& cell) {
  if (const auto* text = std::get_if<std::string>(&cell.value)) return Json(*text);
  if (const auto* number = std::get_if<double>(&cell.value)) {
    return std::isfinite(*number) ? Json(*number) : Json(nullptr);
  }
  if (const auto* flag = std::get_if<bool>(&cell.value)) return Json(*flag);
  return Json(nullptr);
}

Json write_financial_formula_row(const FinancialFormulaRow& row) {
  return std::visit([](const auto& alternative) { return foundation::write_json_value(alternative); },
                    row.row);
}

}  // namespace vask::execution::compilers::xlsx_compiler
