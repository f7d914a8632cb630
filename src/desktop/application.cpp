#include "desktop/application.hpp"

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <utility>

namespace vask::desktop {

// Everything one application owns. The pools are declared last so that they are joined before
// the registries their jobs use are destroyed.
class ApplicationCore {
 public:
  explicit ApplicationCore(const ApplicationOptions& options)
      : shutdown_grace(options.shutdown_grace),
        task_pool(options.task_threads),
        blocking_pool(options.blocking_threads),
        ipc_pool("vask-ipc", options.ipc_threads) {}

  // Counts an invocation in, unless shutdown has begun.
  bool begin_invocation() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!accepting) return false;
    ++in_flight;
    return true;
  }

  void end_invocation() {
    std::lock_guard<std::mutex> lock(mutex);
    --in_flight;
    if (in_flight == 0) idle.notify_all();
  }

  bool is_accepting() {
    std::lock_guard<std::mutex> lock(mutex);
    return accepting;
  }

  bool shutdown() {
    // First, so that work under way can stop while the accepted invocations get their grace.
    stopping.cancel();
    bool answered = false;
    {
      std::unique_lock<std::mutex> lock(mutex);
      accepting = false;
      answered = idle.wait_for(lock, shutdown_grace, [this] { return in_flight == 0; });
    }
    // IPC jobs post to the task pool and task jobs wait on the blocking pool: join in this order.
    ipc_pool.shutdown();
    task_pool.shutdown();
    blocking_pool.shutdown();
    return answered;
  }

  ManagedState state;
  WindowRegistry windows;
  PermissionSets permissions;
  CommandTable commands;
  SchemeHandlers schemes;
  const std::chrono::milliseconds shutdown_grace;
  const foundation::CancellationToken stopping;

  std::mutex mutex;
  std::condition_variable idle;
  bool accepting = true;
  std::size_t in_flight = 0;

  foundation::TaskPool task_pool;
  foundation::BlockingPool blocking_pool;
  foundation::WorkerPool ipc_pool;
};

namespace {

// Answers one accepted invocation exactly once and then counts it out. Destroyed unanswered (its
// job was dropped by a pool at shut-down), it answers with the shut-down refusal.
class Reply {
 public:
  Reply(std::shared_ptr<ApplicationCore> core, std::string command, AnswerCallback done)
      : core_(std::move(core)), command_(std::move(command)), done_(std::move(done)) {}
  Reply(Reply&& other) noexcept
      : core_(std::move(other.core_)),
        command_(std::move(other.command_)),
        done_(std::exchange(other.done_, std::nullopt)) {}
  Reply& operator=(Reply&&) = delete;
  ~Reply() {
    if (done_) send(reject_with_text(refusal::shutting_down(command_)));
  }

  void send(Answer answer) {
    AnswerCallback done = std::move(*done_);
    done_.reset();
    try {
      done(std::move(answer));
    } catch (...) {
      // The caller's callback failed; the invocation is over all the same.
    }
    core_->end_invocation();
  }

 private:
  std::shared_ptr<ApplicationCore> core_;
  std::string command_;
  std::optional<AnswerCallback> done_;
};

// Exceptions stop here: a body, or a reader resolving its parameters, that throws answers with a
// refusal instead of ending a pool thread's job abruptly.
std::expected<BoundBody, std::string> prepare_guarded(const CommandDefinition& definition,
                                                      const Invocation& call) {
  try {
    return definition.prepare(call);
  } catch (...) {
    return std::unexpected(refusal::command_failed(call.command));
  }
}

// A body that throws before it answered is answered with a refusal.
void run_guarded_body(BoundBody& body, const Invocation& call, const DeferredAnswer& answer) {
  try {
    body(call, answer);
  } catch (...) {
    answer.send(reject_with_text(refusal::command_failed(call.command)));
  }
}

// Runs on an IPC thread: the checks, then the body here or on the task pool.
void dispatch(ApplicationCore& core, Invocation call, Reply reply) {
  if (!core.permissions.allows(call.window, call.command)) {
    return reply.send(reject_with_text(refusal::command_not_allowed(call.command, call.window)));
  }
  const std::shared_ptr<const CommandDefinition> definition = core.commands.find(call.command);
  if (!definition) return reply.send(reject_with_text(refusal::command_not_found(call.command)));

  std::expected<BoundBody, std::string> body = prepare_guarded(*definition, call);
  if (!body) return reply.send(reject_with_text(std::move(body.error())));

  // Dropped unanswered, the reply inside answers with the shut-down refusal.
  DeferredAnswer answer(
      [reply = std::move(reply)](Answer given) mutable { reply.send(std::move(given)); });
  if (definition->execution == Execution::synchronous) {
    return run_guarded_body(*body, call, answer);
  }
  core.task_pool.submit(
      [call = std::move(call), body = std::move(*body), answer = std::move(answer)]() mutable {
        run_guarded_body(body, call, answer);
      });
}

}  // namespace

// AppHandle

void AppHandle::emit(std::string_view window, std::string_view event,
                     const foundation::Json& payload) const {
  core_->windows.emit(window, event, payload);
}

void AppHandle::emit_all(std::string_view event, const foundation::Json& payload) const {
  core_->windows.emit_all(event, payload);
}

foundation::TaskPool& AppHandle::task_pool() const { return core_->task_pool; }

foundation::BlockingPool& AppHandle::blocking_pool() const { return core_->blocking_pool; }

bool AppHandle::shutdown() const { return core_->shutdown(); }

bool AppHandle::accepting() const { return core_->is_accepting(); }

foundation::CancellationToken AppHandle::shutdown_token() const { return core_->stopping; }

ManagedState& AppHandle::managed_state() const { return core_->state; }

// Application

Application::Application(ApplicationOptions options)
    : core_(std::make_shared<ApplicationCore>(options)) {}

Application::~Application() { core_->shutdown(); }

AppHandle Application::handle() const { return AppHandle(core_); }

CommandTable& Application::commands() { return core_->commands; }

PermissionSets& Application::permissions() { return core_->permissions; }

WindowRegistry& Application::windows() { return core_->windows; }

SchemeHandlers& Application::schemes() { return core_->schemes; }

void Application::invoke_async(std::string window, std::string command, foundation::Json arguments,
                               AnswerCallback done) {
  if (!core_->begin_invocation()) {
    try {
      done(reject_with_text(refusal::shutting_down(command)));
    } catch (...) {
      // As in Reply::send.
    }
    return;
  }
  Reply reply(core_, command, std::move(done));
  Invocation call{std::move(window), std::move(command), std::move(arguments), handle()};
  core_->ipc_pool.submit(
      [core = core_.get(), call = std::move(call), reply = std::move(reply)]() mutable {
        dispatch(*core, std::move(call), std::move(reply));
      });
}

Answer Application::invoke(std::string window, std::string command, foundation::Json arguments) {
  auto answer = std::make_shared<std::promise<Answer>>();
  std::future<Answer> future = answer->get_future();
  invoke_async(std::move(window), std::move(command), std::move(arguments),
               [answer](Answer value) { answer->set_value(std::move(value)); });
  return future.get();
}

SchemeResponse Application::serve_scheme(std::string_view scheme,
                                         const SchemeRequest& request) const {
  return core_->schemes.serve(scheme, handle(), request);
}

bool Application::shutdown() { return core_->shutdown(); }

}  // namespace vask::desktop
