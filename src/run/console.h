// What the console adds to a run: Ctrl-C and SIGTERM, and a progress line.
//
// StopSignals (made once, by main, before any other thread starts) blocks
// SIGINT and SIGTERM in every thread of the process and waits for them on
// a thread of its own: the first one is stored in `signal()`, which the
// run sees (RunProgress::CheckStop) and ends like a fatal error, with a
// mark at the end of the output and the exit code 128 + the signal (130,
// 143). A second signal ends the process at once with that code.
//
// ProgressTicker redraws the progress line of the logs a few times a
// second while it lives (for a status log that is a terminal).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zel {

class Logs;

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // 0, or the first SIGINT or SIGTERM received.
  const std::atomic<int>& signal() const { return signal_; }

 private:
  std::atomic<int> signal_{0};
  std::atomic<bool> closing_{false};
  std::thread watcher_;
};

class ProgressTicker {
 public:
  explicit ProgressTicker(Logs& logs);
  ~ProgressTicker();  // stops and clears the line
  ProgressTicker(const ProgressTicker&) = delete;
  ProgressTicker& operator=(const ProgressTicker&) = delete;

 private:
  Logs& logs_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace zel
