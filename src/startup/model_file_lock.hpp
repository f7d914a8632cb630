// The one process-wide lock that serialises work on model files between model supply and the
// setup-journey state, so that no model file is replaced while the other side inspects it.
#pragma once

#include "foundation/guarded_mutex.hpp"

namespace vask::startup {

// The same lock on every call, for the life of the process. Holders keep it for the whole file
// operation; a broken lock is reported to each later locker, who maps it to its own error.
foundation::PlainMutex& model_file_lock();

}  // namespace vask::startup
