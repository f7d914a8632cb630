// The coded error carried by every fallible call, and the boundary that turns an escaping
// exception into one. Errors are values: functions return Result<T>, never throw across a module.
#pragma once

#include <exception>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vask::foundation {

struct Error {
  std::string code;     // stable snake_case, e.g. "air_gap_mode_active"
  std::string message;  // one English sentence for people

  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string code, std::string message) {
  return std::unexpected<Error>(Error{std::move(code), std::move(message)});
}

// Runs `body` and returns its result; an exception escaping it becomes Error{code, message}.
// The exception's own text is dropped on purpose: library messages may quote untrusted input.
// Requires: `body` returns a Result<T> (or Status) or a plain value T.
template <class F>
auto run_guarded(std::string_view code, std::string_view message, F&& body) {
  using R = std::invoke_result_t<F>;
  if constexpr (requires { typename R::error_type; }) {
    try {
      return R(std::forward<F>(body)());
    } catch (...) {
      return R(std::unexpected<Error>(Error{std::string(code), std::string(message)}));
    }
  } else if constexpr (std::is_void_v<R>) {
    try {
      std::forward<F>(body)();
      return Status{};
    } catch (...) {
      return Status(std::unexpected<Error>(Error{std::string(code), std::string(message)}));
    }
  } else {
    try {
      return Result<R>(std::forward<F>(body)());
    } catch (...) {
      return Result<R>(std::unexpected<Error>(Error{std::string(code), std::string(message)}));
    }
  }
}

}  // namespace vask::foundation
