// The coded failure of the headless browser and of the search driven through it. The coordinator
// classifies attempts by the code alone; the message is for diagnostics.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vask::execution::web::retrieval {

using SearchDeadline = std::chrono::steady_clock::time_point;

struct RetrievalFailure {
  std::string message;
  std::string_view code;  // a static snake_case code

  static RetrievalFailure make(std::string_view code, std::string message) {
    return RetrievalFailure{std::move(message), code};
  }
};

}  // namespace vask::execution::web::retrieval
