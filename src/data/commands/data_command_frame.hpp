// The shape every data command shares: it takes the managed store, reads its one argument, runs
// one store call on the blocking pool with a clone of the store, and answers with the value's
// JSON or the NativeDataError's JSON object. A job that throws or that the pool drops answers
// "data_worker_failed"; failures before the job (state, argument) are the dispatcher's plain texts.
#pragma once

#include <expected>
#include <string>
#include <type_traits>
#include <utility>

#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "desktop/command.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::data::commands {

// The managed state label of the store.
inline constexpr const char* kStoreState = "store";

// "data_worker_failed" carrying the pool's text for the job that did not complete.
NativeDataError worker_failed(const foundation::Error& pool_error);

namespace detail {
// The blocking job's answer as a plain value, so that the pool hands it back unchanged.
template <class Outcome>
struct JobOutcome {
  Outcome outcome;
};
}  // namespace detail

// Runs `job` (owning all it needs, returning std::expected<T, NativeDataError>) on the blocking
// pool of `app` and waits for it. Returns the job's result unchanged, or worker_failed() when the
// job threw or was dropped at shut-down. Requires: not called on a blocking-pool thread.
template <class Job>
std::invoke_result_t<Job&> run_blocking(const desktop::AppHandle& app, Job job) {
  using Outcome = std::invoke_result_t<Job&>;
  auto joined = app.run_blocking(
      [job = std::move(job)]() mutable { return detail::JobOutcome<Outcome>{job()}; });
  if (!joined) return std::unexpected(worker_failed(joined.error()));
  return std::move(joined->outcome);
}

// As run_blocking, answering `failure` instead when the job did not complete.
template <class Job>
std::invoke_result_t<Job&> run_blocking_or(const desktop::AppHandle& app, Job job,
                                           NativeDataError failure) {
  using Outcome = std::invoke_result_t<Job&>;
  auto joined = app.run_blocking(
      [job = std::move(job)]() mutable { return detail::JobOutcome<Outcome>{job()}; });
  if (!joined) return std::unexpected(std::move(failure));
  return std::move(joined->outcome);
}

// The rejection carrying the error's object (entityKind and field left out when absent).
desktop::Answer error_answer(const NativeDataError& error);

// The JSON answer of a finished command: the value written in its record's key order, or
// error_answer.
template <class T>
desktop::Answer answer(const std::expected<T, NativeDataError>& outcome) {
  if (!outcome) return error_answer(outcome.error());
  return foundation::write_json_value(*outcome);
}

// A request record argument under `key`, read by its field list (unknown, missing, duplicate and
// mistyped keys refused; the positional array form accepted).
template <class Request>
auto request_argument(std::string key = "request") {
  return desktop::argument(std::move(key), [](const foundation::Json& json) {
    return foundation::read_json_value<Request>(json);
  });
}

// An optional boolean argument under `key`: absent or null is nullopt.
desktop::OptionalArgumentParameter<bool> optional_flag_argument(std::string key);
// A required boolean argument under `key`; null and other types are refused.
desktop::ArgumentParameter<bool> flag_argument(std::string key);

// The asynchronous command `name` taking the store and then the one argument `parameter` (an
// argument parameter of desktop/command.hpp), whose blocking job calls
// `operation(store_clone, value)` and answers its std::expected<T, NativeDataError>.
template <class Operation, class Parameter>
desktop::CommandDefinition store_command(std::string name, Operation operation,
                                         Parameter parameter) {
  return desktop::command(std::move(name), desktop::Execution::asynchronous)
      .with(desktop::managed<store::DataStore>(kStoreState))
      .with(std::move(parameter))
      .runs([operation = std::move(operation)](const desktop::Invocation& call,
                                               store::DataStore& store,
                                               auto value) -> desktop::Answer {
        return answer(run_blocking(call.app, [operation, clone = store,
                                              value = std::move(value)]() mutable {
          return operation(clone, std::move(value));
        }));
      });
}

// The command `name` whose one argument is `request`, read by its field list and passed to
// `operation`.
template <class Request, class Outcome>
desktop::CommandDefinition request_command(std::string name,
                                           Outcome (*operation)(const store::DataStore&, Request)) {
  return store_command(std::move(name), operation, request_argument<Request>());
}

// As above for a command that takes the store alone: the job calls `operation(store_clone)`.
template <class Operation>
desktop::CommandDefinition store_command(std::string name, Operation operation) {
  return desktop::command(std::move(name), desktop::Execution::asynchronous)
      .with(desktop::managed<store::DataStore>(kStoreState))
      .runs([operation = std::move(operation)](const desktop::Invocation& call,
                                               store::DataStore& store) -> desktop::Answer {
        return answer(
            run_blocking(call.app, [operation, clone = store]() { return operation(clone); }));
      });
}

}  // namespace vask::data::commands
