// The errors of the workflow runtime and of the workflow product operations built on it. A
// runtime error of the decision kind reads "workflow decision is invalid: " and its text; the
// product error that wraps a runtime error carries its message and is reported by the workflow
// commands with the code "workflow_runtime_failed".
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace vask::workflow::contracts {

class WorkflowRuntimeError {
 public:
  static WorkflowRuntimeError decision(std::string text) {
    return WorkflowRuntimeError("workflow decision is invalid: " + text);
  }

  const std::string& message() const { return message_; }

  friend bool operator==(const WorkflowRuntimeError&, const WorkflowRuntimeError&) = default;

 private:
  explicit WorkflowRuntimeError(std::string message) : message_(std::move(message)) {}

  std::string message_;
};

class WorkflowProductError {
 public:
  static WorkflowProductError runtime(WorkflowRuntimeError error) {
    return WorkflowProductError(std::move(error));
  }

  std::string_view code() const { return "workflow_runtime_failed"; }
  const std::string& message() const { return runtime_.message(); }

  friend bool operator==(const WorkflowProductError&, const WorkflowProductError&) = default;

 private:
  explicit WorkflowProductError(WorkflowRuntimeError runtime) : runtime_(std::move(runtime)) {}

  WorkflowRuntimeError runtime_;
};

}  // namespace vask::workflow::contracts
