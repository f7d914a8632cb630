// One running application: its command table, permission sets, windows, scheme handlers, managed
// state and worker pools, and the dispatcher that answers the windows' command calls. The owner
// (the GUI host, the command-line driver, a test) holds the Application; everything else holds an
// AppHandle. Destroying the Application shuts it down.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/app_handle.hpp"
#include "desktop/command.hpp"
#include "desktop/command_table.hpp"
#include "desktop/permission_sets.hpp"
#include "desktop/scheme_handlers.hpp"
#include "desktop/window_registry.hpp"
#include "foundation/json.hpp"
#include "foundation/pools.hpp"

namespace vask::desktop {

struct ApplicationOptions {
  std::size_t ipc_threads = 2;  // run synchronous bodies
  std::size_t task_threads = foundation::TaskPool::default_thread_count();
  std::size_t blocking_threads = foundation::BlockingPool::default_thread_count();
  // How long shutdown() waits for accepted invocations to answer before joining the pools.
  std::chrono::milliseconds shutdown_grace = std::chrono::seconds(5);
};

// Receives the answer of one invocation, exactly once, on a thread of the application's pools (or
// on the caller's thread when the call is refused at once because the application shut down).
using AnswerCallback = std::move_only_function<void(Answer)>;

class Application {
 public:
  // Starts the pools. Nothing is registered yet.
  explicit Application(ApplicationOptions options = {});
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  // Shuts down (see AppHandle::shutdown).
  ~Application();

  AppHandle handle() const;

  CommandTable& commands();
  PermissionSets& permissions();
  WindowRegistry& windows();
  SchemeHandlers& schemes();

  // Calls `command` on behalf of the window `window` and hands the answer to `done`. The checks
  // and the body run on the application's threads, in this order: the window's permission, the
  // command's existence, its declared parameters (managed states and arguments, as declared);
  // each failure answers with a plain-text refusal and the body does not run. A synchronous body
  // then runs on an IPC thread, an asynchronous one on the task pool. A body that throws answers
  // with a plain-text refusal. Requires: `done` is callable. Thread-safe.
  void invoke_async(std::string window, std::string command, foundation::Json arguments,
                    AnswerCallback done);

  // invoke_async, waiting for the answer. Requires: not called from a body or a pool thread.
  Answer invoke(std::string window, std::string command, foundation::Json arguments);

  // Serves one request of a custom scheme on the calling thread (see SchemeHandlers::serve).
  SchemeResponse serve_scheme(std::string_view scheme, const SchemeRequest& request) const;

  // See AppHandle::shutdown.
  bool shutdown();

 private:
  std::shared_ptr<ApplicationCore> core_;
};

}  // namespace vask::desktop
