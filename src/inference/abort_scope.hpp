// Stopping a llama.cpp decode part-way. A decode of a whole prompt chunk can take seconds on the
// CPU; while an AbortScope lives, llama.cpp asks it between the steps of every decode on its
// context, and abandons the decode (llama_decode fails) once the scope's question says to stop.
#pragma once

#include <functional>

struct llama_context;

namespace vask::inference {

class AbortScope {
 public:
  // Requires: `context` outlives the scope; `should_stop` is cheap and safe to call from
  // llama.cpp's compute threads.
  AbortScope(llama_context* context, std::function<bool()> should_stop);
  ~AbortScope();
  AbortScope(const AbortScope&) = delete;
  AbortScope& operator=(const AbortScope&) = delete;

 private:
  static bool ask(void* scope);

  llama_context* context_;
  std::function<bool()> should_stop_;
};

}  // namespace vask::inference
