#include "data/store/projects/phrase_counts_function.hpp"

#include <sqlite3.h>

#include <string>

namespace vask::data::store {

namespace {

// Marks a connection on which the function is registered; its value is never read.
constexpr char kRegisteredMarker[] = "vask_phrase_count_registered";

void phrase_counts(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result,
                   int argument_count, sqlite3_value** arguments) {
  if (argument_count != 1 || sqlite3_value_type(arguments[0]) != SQLITE_INTEGER) {
    sqlite3_result_error(result, "vask_phrase_count takes one phrase index", -1);
    return;
  }
  const sqlite3_int64 wanted = sqlite3_value_int64(arguments[0]);
  int instances = 0;
  int status = api->xInstCount(fts, &instances);
  sqlite3_int64 count = 0;
  for (int i = 0; status == SQLITE_OK && i < instances; ++i) {
    int phrase = 0;
    int column = 0;
    int offset = 0;
    status = api->xInst(fts, i, &phrase, &column, &offset);
    if (status == SQLITE_OK && phrase == wanted) ++count;
  }
  if (status != SQLITE_OK) {
    sqlite3_result_error_code(result, status);
    return;
  }
  sqlite3_result_int64(result, count);
}

// The connection's FTS5 interface, or null.
fts5_api* fts5_interface(sqlite3* database) {
  fts5_api* api = nullptr;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(database, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return nullptr;
  }
  sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  (void)sqlite3_step(statement);
  sqlite3_finalize(statement);
  return api;
}

}  // namespace

std::expected<void, NativeDataError> register_phrase_counts(Connection& connection) {
  sqlite3* database = connection.handle();
  if (sqlite3_get_clientdata(database, kRegisteredMarker) != nullptr) return {};
  fts5_api* api = fts5_interface(database);
  const std::string name(kPhraseCountsFunction);
  if (api == nullptr ||
      api->xCreateFunction(api, name.c_str(), nullptr, phrase_counts, nullptr) != SQLITE_OK) {
    return std::unexpected(NativeDataError::storage("the FTS5 interface is unavailable"));
  }
  static char registered = 1;
  if (sqlite3_set_clientdata(database, kRegisteredMarker, &registered, nullptr) != SQLITE_OK) {
    return std::unexpected(NativeDataError::storage("the FTS5 function is not recorded"));
  }
  return {};
}

}  // namespace vask::data::store
