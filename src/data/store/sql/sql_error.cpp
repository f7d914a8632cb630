#include "data/store/sql/sql_error.hpp"

#include <sqlite3.h>

#include <fmt/format.h>

namespace vask::data::store {

SqlError SqlError::database(int result_code, std::string_view message) {
  return {SqlErrorKind::database, result_code, std::string(message)};
}

SqlError SqlError::conversion(int column, std::string_view declared_type, std::string_view cause) {
  return {SqlErrorKind::conversion, 0,
          fmt::format("column {} cannot be read as {}: {}", column, declared_type, cause)};
}

SqlError SqlError::no_row() { return {SqlErrorKind::no_row, 0, "query returned no rows"}; }

bool SqlError::is_constraint() const {
  return kind == SqlErrorKind::database && (result_code & 0xff) == SQLITE_CONSTRAINT;
}

}  // namespace vask::data::store
