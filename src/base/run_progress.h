// How far the run's long stages have come, and the request to stop the run.
//
// The run driver begins a stage for every task and parameter set it
// computes (Begin); the engine says how many evaluations the stage takes
// (Expect) and counts them as they are done (Advance, from any thread). A
// progress line shows the stage while it runs:
//   TASK 1.0.0 NO_NAME   12000 OF 20000 POINTS   0:41 ELAPSED   0:27 LEFT
//
// A stop request (SIGINT or SIGTERM, set by the console from another
// thread) is seen by CheckStop, which the engine and the logs call often:
// while the run is armed it throws RunStopped once, and the run ends like a
// fatal error.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>

namespace zel {

// Thrown by RunProgress::CheckStop: the run was asked to stop by `signal`.
class RunStopped : public std::runtime_error {
 public:
  explicit RunStopped(int signal) : std::runtime_error("stopped"), signal_(signal) {}
  int signal() const { return signal_; }

 private:
  int signal_;
};

class RunProgress {
 public:
  using Clock = std::chrono::steady_clock;

  // `stopSignal`: 0, or the signal that asks the run to stop (none: never).
  void SetStopSignal(const std::atomic<int>* stopSignal) { stopSignal_ = stopSignal; }
  // While armed, a stop request makes CheckStop throw (once).
  void Arm(bool armed) { armed_ = armed; }
  // Throws RunStopped when armed and a stop was requested.
  void CheckStop() {
    if (stopSignal_ != nullptr && stopSignal_->load(std::memory_order_relaxed) != 0 && armed_.exchange(false))
      throw RunStopped(stopSignal_->load());
  }

  // A stage begins: `what` is shown, over `points` frequency points.
  void Begin(const std::string& what, std::size_t points);
  // The stage takes `evaluations` evaluations in all (the points times the
  // cofactors swept, say).
  void Expect(std::size_t evaluations) { expected_.store(evaluations, std::memory_order_relaxed); }
  // `evaluations` more are done (any thread).
  void Advance(std::size_t evaluations = 1) { done_.fetch_add(evaluations, std::memory_order_relaxed); }
  // The stage is over.
  void End();

  // The progress line at `now`; empty when no stage runs.
  std::string Line(Clock::time_point now) const;

 private:
  const std::atomic<int>* stopSignal_ = nullptr;
  std::atomic<bool> armed_{false};
  mutable std::mutex mutex_;             // guards what_, points_, start_
  std::string what_;                     // the stage ("" when none)
  std::size_t points_ = 0;               // its frequency points
  Clock::time_point start_;              // when it began
  std::atomic<std::size_t> expected_{0};  // evaluations it takes (0: not known)
  std::atomic<std::size_t> done_{0};      // evaluations done
};

// "m:ss" (or "h:mm:ss") for a number of seconds.
std::string FormatDuration(long long seconds);

}  // namespace zel
