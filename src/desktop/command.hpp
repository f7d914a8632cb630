// How a command is declared: its name, where its body runs, the managed states and arguments it
// takes, and the body itself. The dispatcher resolves the declared parameters before the body
// runs, so a missing state or an unreadable argument refuses the call without running the body.
//
//   command("get_chat", Execution::asynchronous)
//       .with(managed<DataStore>("store"))
//       .with(argument("request", read_get_chat_request))
//       .runs([](const Invocation& call, DataStore& store, GetChatRequest request) {...});
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "desktop/app_handle.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record_scalars.hpp"

namespace vask::desktop {

// What the calling window receives: the result's JSON, or the error's JSON value (an error record
// in its JSON form, or a plain JSON string with the error text).
using Answer = std::expected<foundation::Json, foundation::Json>;

// The rejection carrying `text` as a plain JSON string.
inline Answer reject_with_text(std::string text) {
  return std::unexpected(foundation::Json(std::move(text)));
}

// Synchronous bodies run on the dispatcher's own IPC threads (never a GUI thread); asynchronous
// bodies run as jobs on the task pool.
enum class Execution { synchronous, asynchronous };

// One call of a command, as its body sees it.
struct Invocation {
  std::string window;          // label of the calling window
  std::string command;         // the command's name
  foundation::Json arguments;  // the call's arguments, normally an object keyed by argument name
  AppHandle app;
};

// The plain-text refusals of the dispatcher.
namespace refusal {
// A managed state the command takes is not registered.
std::string state_not_managed(std::string_view label, std::string_view command);
// "invalid args `key` for command `command`: " + detail.
std::string invalid_argument(std::string_view key, std::string_view command,
                             std::string_view detail);
// The detail of invalid_argument for an argument that is absent.
std::string missing_required_key(std::string_view key, std::string_view command);
// The calling window was not granted a permission set holding the command.
std::string command_not_allowed(std::string_view command, std::string_view window);
// No command of that name is registered.
std::string command_not_found(std::string_view command);
// The body, or the reading of its parameters, threw.
std::string command_failed(std::string_view command);
// The application is shutting down, or shut down before the call could run.
std::string shutting_down(std::string_view command);
}  // namespace refusal

// Reads one argument value; the error's message becomes the detail of the argument refusal.
template <class T>
using ArgumentReader = std::function<foundation::Result<T>(const foundation::Json&)>;

namespace detail {
// The member `key` of `arguments`, or null when `arguments` is no object or has no such member.
const foundation::Json* find_argument(const foundation::Json& arguments, std::string_view key);
}  // namespace detail

// A parameter resolves to a stored value before the body runs (or to a refusal text), and passes
// that value to the body.

// The managed state of type T; the body receives T&. `label` names it in the refusal.
template <class T>
class StateParameter {
 public:
  using Stored = std::shared_ptr<T>;

  explicit StateParameter(std::string label) : label_(std::move(label)) {}

  std::expected<Stored, std::string> resolve(const Invocation& call) const {
    Stored value = call.app.state<T>();
    if (!value) return std::unexpected(refusal::state_not_managed(label_, call.command));
    return value;
  }

  static T& pass(Stored& stored) { return *stored; }

 private:
  std::string label_;
};

// A required argument under `key`, read by `reader`; the body receives T (moved).
template <class T>
class ArgumentParameter {
 public:
  using Stored = T;

  ArgumentParameter(std::string key, ArgumentReader<T> reader)
      : key_(std::move(key)), reader_(std::move(reader)) {}

  std::expected<Stored, std::string> resolve(const Invocation& call) const {
    const foundation::Json* value = detail::find_argument(call.arguments, key_);
    if (value == nullptr) {
      return std::unexpected(refusal::invalid_argument(
          key_, call.command, refusal::missing_required_key(key_, call.command)));
    }
    foundation::Result<T> read = reader_(*value);
    if (!read) {
      return std::unexpected(refusal::invalid_argument(key_, call.command, read.error().message));
    }
    return std::move(*read);
  }

  static T&& pass(Stored& stored) { return std::move(stored); }

 private:
  std::string key_;
  ArgumentReader<T> reader_;
};

// An optional argument under `key`: absent or null gives nullopt, anything else is read by
// `reader`; the body receives std::optional<T> (moved).
template <class T>
class OptionalArgumentParameter {
 public:
  using Stored = std::optional<T>;

  OptionalArgumentParameter(std::string key, ArgumentReader<T> reader)
      : key_(std::move(key)), reader_(std::move(reader)) {}

  std::expected<Stored, std::string> resolve(const Invocation& call) const {
    const foundation::Json* value = detail::find_argument(call.arguments, key_);
    if (value == nullptr || value->is_null()) return Stored();
    foundation::Result<T> read = reader_(*value);
    if (!read) {
      return std::unexpected(refusal::invalid_argument(key_, call.command, read.error().message));
    }
    return Stored(std::move(*read));
  }

  static Stored&& pass(Stored& stored) { return std::move(stored); }

 private:
  std::string key_;
  ArgumentReader<T> reader_;
};

// The managed state of type T, named `label` ("store", "manager") in the refusal.
template <class T>
StateParameter<T> managed(std::string label) {
  return StateParameter<T>(std::move(label));
}

// `reader` is any callable `Result<T>(const Json&)`, such as a record's reader.
template <class Reader>
auto argument(std::string key, Reader reader) {
  using T = typename std::invoke_result_t<Reader&, const foundation::Json&>::value_type;
  return ArgumentParameter<T>(std::move(key), ArgumentReader<T>(std::move(reader)));
}

// As argument(), for an argument that may be absent or null.
template <class Reader>
auto optional_argument(std::string key, Reader reader) {
  using T = typename std::invoke_result_t<Reader&, const foundation::Json&>::value_type;
  return OptionalArgumentParameter<T>(std::move(key), ArgumentReader<T>(std::move(reader)));
}

// A required argument that must be a JSON string (for example "manifestId"); other JSON types
// are refused with the record reader's type error.
inline ArgumentParameter<std::string> string_argument(std::string key) {
  return ArgumentParameter<std::string>(std::move(key), foundation::record_scalars::read_string);
}

// The answer to one invocation, which may be given later from any thread. Copies share it: the
// first send answers, later ones do nothing. When the last copy goes unanswered, the dispatcher
// answers with the shut-down refusal.
class DeferredAnswer {
 public:
  explicit DeferredAnswer(std::move_only_function<void(Answer)> deliver);

  void send(Answer answer) const;

 private:
  struct State {
    std::mutex mutex;
    std::move_only_function<void(Answer)> deliver;
  };
  std::shared_ptr<State> state_;
};

// A body with its parameters resolved, ready to run for the invocation it was prepared from; it
// answers through the given answer.
using BoundBody = std::move_only_function<void(const Invocation&, const DeferredAnswer&)>;

// A registered command, its parameter types erased.
struct CommandDefinition {
  std::string name;
  Execution execution = Execution::asynchronous;
  // Resolves the parameters in declaration order; the first that fails gives the refusal text
  // and the body is not bound. May throw if a reader throws (the dispatcher guards it).
  std::function<std::expected<BoundBody, std::string>(const Invocation&)> prepare;
};

namespace detail {

template <class Body, class... Parameters, std::size_t... I>
std::expected<BoundBody, std::string> bind_parameters(const std::tuple<Parameters...>& parameters,
                                                      std::shared_ptr<const Body> body,
                                                      const Invocation& call,
                                                      std::index_sequence<I...>) {
  std::tuple<std::optional<typename Parameters::Stored>...> values;
  std::string refused;
  const bool resolved = ([&] {
    auto value = std::get<I>(parameters).resolve(call);
    if (!value) {
      refused = std::move(value.error());
      return false;
    }
    std::get<I>(values).emplace(std::move(*value));
    return true;
  }() && ...);
  if (!resolved) return std::unexpected(std::move(refused));
  return BoundBody([body = std::move(body), values = std::move(values)](
                       const Invocation& bound_call, const DeferredAnswer& answer) mutable {
    (*body)(bound_call, answer, Parameters::pass(*std::get<I>(values))...);
  });
}

}  // namespace detail

// Collects a command's parameters; runs() closes the declaration.
template <class... Parameters>
class CommandBuilder {
 public:
  CommandBuilder(std::string name, Execution execution, std::tuple<Parameters...> parameters)
      : name_(std::move(name)), execution_(execution), parameters_(std::move(parameters)) {}

  // Adds a parameter (managed<T>, argument, optional_argument, string_argument); the body receives
  // the parameters in the order they were added, after the Invocation.
  template <class Parameter>
  CommandBuilder<Parameters..., Parameter> with(Parameter parameter) && {
    return CommandBuilder<Parameters..., Parameter>(
        std::move(name_), execution_,
        std::tuple_cat(std::move(parameters_), std::tuple<Parameter>(std::move(parameter))));
  }

  // Requires: `body` is const-callable as Answer(const Invocation&, <each parameter's value>...);
  // it may run on several threads at once.
  template <class Body>
  CommandDefinition runs(Body body) && {
    static_assert(std::is_invocable_r_v<Answer, const Body&, const Invocation&,
                                        decltype(Parameters::pass(
                                            std::declval<typename Parameters::Stored&>()))...>,
                  "the body must take (const Invocation&, parameters...) and return an Answer");
    return std::move(*this).defers(
        [body = std::move(body)](const Invocation& call, const DeferredAnswer& answer,
                                 auto&&... values) {
          answer.send(body(call, std::forward<decltype(values)>(values)...));
        });
  }

  // As runs(), for a body that hands its answer on instead of returning it: it receives the
  // invocation's answer after the Invocation, may return before the answer is sent, and sends it
  // once from any thread. A body that sends nothing and drops the answer is answered with the
  // shut-down refusal.
  template <class Body>
  CommandDefinition defers(Body body) && {
    static_assert(std::is_invocable_v<const Body&, const Invocation&, const DeferredAnswer&,
                                      decltype(Parameters::pass(
                                          std::declval<typename Parameters::Stored&>()))...>,
                  "the body must take (const Invocation&, const DeferredAnswer&, parameters...)");
    auto shared_body = std::make_shared<const Body>(std::move(body));
    return CommandDefinition{
        std::move(name_), execution_,
        [parameters = std::move(parameters_), shared_body](const Invocation& call) {
          return detail::bind_parameters(parameters, shared_body, call,
                                         std::index_sequence_for<Parameters...>{});
        }};
  }

 private:
  std::string name_;
  Execution execution_;
  std::tuple<Parameters...> parameters_;
};

// Starts the declaration of the command `name`.
inline CommandBuilder<> command(std::string name, Execution execution) {
  return CommandBuilder<>(std::move(name), execution, std::tuple<>());
}

}  // namespace vask::desktop
