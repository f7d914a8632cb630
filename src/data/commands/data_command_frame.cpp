#include "data/commands/data_command_frame.hpp"

#include "foundation/record_scalars.hpp"

namespace vask::data::commands {

NativeDataError worker_failed(const foundation::Error& pool_error) {
  return NativeDataError::make(kDataWorkerFailed, pool_error.message);
}

desktop::OptionalArgumentParameter<bool> optional_flag_argument(std::string key) {
  return desktop::optional_argument(std::move(key), foundation::record_scalars::read_bool);
}

desktop::ArgumentParameter<bool> flag_argument(std::string key) {
  return desktop::argument(std::move(key), foundation::record_scalars::read_bool);
}

}  // namespace vask::data::commands
