#include "inference/abort_scope.hpp"

#include <llama.h>

#include <utility>

namespace vask::inference {

AbortScope::AbortScope(llama_context* context, std::function<bool()> should_stop)
    : context_(context), should_stop_(std::move(should_stop)) {
  llama_set_abort_callback(context_, &AbortScope::ask, this);
}

AbortScope::~AbortScope() { llama_set_abort_callback(context_, nullptr, nullptr); }

bool AbortScope::ask(void* scope) { return static_cast<AbortScope*>(scope)->should_stop_(); }

}  // namespace vask::inference
