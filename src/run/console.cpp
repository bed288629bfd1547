#include "run/console.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>

#include "base/messages.h"

namespace zel {

namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

StopSignals::StopSignals() {
  const sigset_t set = StopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  watcher_ = std::thread([this] {
    const sigset_t wanted = StopSet();
    for (;;) {
      int received = 0;
      if (sigwait(&wanted, &received) != 0) continue;
      if (closing_.load()) return;
      int expected = 0;
      // A second signal: the user insists; end at once.
      if (!signal_.compare_exchange_strong(expected, received)) _exit(128 + received);
    }
  });
}

StopSignals::~StopSignals() {
  closing_.store(true);
  pthread_kill(watcher_.native_handle(), SIGTERM);
  watcher_.join();
}

ProgressTicker::ProgressTicker(Logs& logs) : logs_(logs) {
  thread_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    // The first drawing waits a little: a short run shows no line at all.
    std::chrono::milliseconds wait(500);
    while (!wake_.wait_for(lock, wait, [this] { return stop_; })) {
      logs_.DrawProgress();
      wait = std::chrono::milliseconds(250);
    }
  });
}

ProgressTicker::~ProgressTicker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  logs_.ClearProgress();
}

}  // namespace zel
