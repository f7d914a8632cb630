// SIGINT and SIGTERM taken as requests to shut down: blocked in every thread (so none of them ends
// the process on its own), then awaited by the thread that runs the shut-down.
#pragma once

#include <signal.h>

namespace vask::lib {

class TerminationSignals {
 public:
  // Blocks SIGINT and SIGTERM in the calling thread; threads started later inherit the mask.
  // Requires: no other thread has been started yet, or they would still receive the signals.
  TerminationSignals();
  // Restores the calling thread's previous signal mask.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Blocks until SIGINT or SIGTERM arrives and returns its number.
  int wait() const;

 private:
  sigset_t signals_{};
  sigset_t previous_{};
};

}  // namespace vask::lib
