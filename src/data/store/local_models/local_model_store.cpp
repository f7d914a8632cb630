#include "data/store/local_models/local_model_store.hpp"

#include "data/store/journal/accessors.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "model_registry/binding_verification.hpp"

namespace vask::data::store::local_model_store {

namespace {

using model_registry::LocalModelBinding;

SqlResult<LocalModelBinding> binding_row(const Statement& row) {
  auto columns = read_columns<std::string, std::string, std::string, std::string>(row);
  if (!columns) return std::unexpected(std::move(columns.error()));
  auto& [model_id, architecture, path, sha256] = *columns;
  return LocalModelBinding{std::move(model_id), std::move(architecture), std::move(path),
                           std::move(sha256), false};
}

}  // namespace

std::expected<LocalModelBinding, NativeDataError> resolve_local_model(const DataStore& store,
                                                                      std::string_view model_id) {
  if (model_id == model_registry::kBuiltInModelId) return model_registry::built_in_binding();
  auto binding = with_connection(
      store, [&](Connection& connection) -> std::expected<LocalModelBinding, NativeDataError> {
        auto row = query_single_row(connection,
                                    "SELECT model_id, architecture, canonical_path, sha256 "
                                    "FROM local_models WHERE model_id = ?1",
                                    binding_row, model_id);
        if (row) return std::move(*row);
        if (row.error().kind == SqlErrorKind::no_row) {
          return std::unexpected(NativeDataError::not_found("local_model"));
        }
        return std::unexpected(row.error().storage());
      });
  if (!binding) return binding;
  if (auto verified = model_registry::verify_binding(*binding); !verified) {
    return std::unexpected(std::move(verified.error()));
  }
  return binding;
}

}  // namespace vask::data::store::local_model_store
