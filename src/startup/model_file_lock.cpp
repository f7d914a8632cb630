#include "startup/model_file_lock.hpp"

namespace vask::startup {

foundation::PlainMutex& model_file_lock() {
  static foundation::PlainMutex lock;
  return lock;
}

}  // namespace vask::startup
