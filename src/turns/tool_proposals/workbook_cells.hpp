// Small pure normalisers of model-written workbook values: cells and the numbers inside them,
// header records and labels, column formats, sheet names, canonical row and column identifiers,
// and the tests that tell tabular and total keys apart. None of them fails; each returns a value,
// a default, an empty text or nothing. White space means the Unicode White_Space characters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "execution/compilers/deliverable_requests/canonical_xlsx_identifier.hpp"
#include "foundation/json.hpp"

namespace vask::turns::tool_proposals {

// One normalised column header. `format` is absent or one of "text", "number", "currency",
// "percentage"; a header is numeric when it is one of the last three.
struct XlsxHeader {
  std::string key;
  std::string label;  // at most 32,000 characters
  std::optional<std::string> format;

  bool is_numeric() const;

  friend bool operator==(const XlsxHeader&, const XlsxHeader&) = default;
};

inline constexpr std::size_t kXlsxTextMaxCharacters = 32000;
using execution::compilers::kXlsxIdentifierMaxBytes;

// The canonical cell of a model-written value: null, a boolean, a number or a text of at most
// 32,000 characters. A text is a number only when it is a dollar amount ("$1,234.50") or a
// percentage ("12%", divided by 100); an amount wrapped whole in parentheses is negative, and any
// other parenthesis keeps the text. A one-element array stands for its element; other arrays
// and objects become their compact JSON text. Empty texts and texts holding NUL become null.
// Normalising a result again gives it back unchanged.
foundation::Json normalize_xlsx_cell(foundation::Json value);

// A finite number written in decimal (optional sign, digits with an optional point, optional
// exponent). Commas are accepted only as thousands separators of the integer part (1 to 3
// digits, then groups of three). Nothing for any other text.
std::optional<double> parse_xlsx_number(std::string_view text);

// Header records of the raw header values (strings and objects; other values are skipped but
// still advance the column index used for default labels), from `first_index`, at most
// `max_count` records.
std::vector<XlsxHeader> build_xlsx_header_records(const std::vector<foundation::Json>& values,
                                                  std::size_t first_index, std::size_t max_count);

// "text", "number", "currency" or "percentage" for a format or type word ("USD", " money ",
// "percent"), compared after trimming and ASCII lower-casing; nothing for any other word.
std::optional<std::string> normalized_xlsx_format(std::string_view text);

// "Column " and the spreadsheet letters of the zero-based `index`: 0 "Column A", 26 "Column AA".
std::string default_xlsx_header_label(std::size_t index);

// The header as the deliverable's `headers` array holds it: its label, or {label, format}.
foundation::Json xlsx_header_value(const XlsxHeader& header);

// A label made of an object key: split at "_", "-" and white space, each piece's first character
// upper-cased, joined by single spaces ("total_revenue" gives "Total Revenue"); "Column" when
// nothing is left.
std::string humanize_xlsx_header(std::string_view key);

// A worksheet name: * / : ? [ \ ] become spaces, the text is trimmed and cut to 31 characters
// (and trimmed again, so a second pass changes nothing); empty when unusable.
std::string sanitize_xlsx_sheet_name(std::string_view name);

using execution::compilers::canonical_xlsx_identifier;

// Whether the object has a member whose name (exactly) names tabular content, such as "rows",
// "data", "items", "columns" or "lineItems".
bool has_xlsx_tabular_key(const foundation::Json& object);

// Whether an object key names an aggregate entry: "total", "totals", "subtotal(s)", "grandtotal",
// "aggregates", or a key of at least five letters and digits starting or ending with "total"
// (letters and digits only, lower-cased).
bool is_xlsx_aggregate_key(std::string_view key);

}  // namespace vask::turns::tool_proposals
