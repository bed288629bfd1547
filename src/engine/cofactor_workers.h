// The threads of the cofactor sweeps and their working matrices.
//
// Worker 0 is the calling thread, which works in the matrix it is given;
// workers 1 .. count - 1 are helper threads started once for the run
// (Start) and kept waiting between jobs, each with a matrix of its own. A
// job runs one function on the helpers it names while the caller goes on
// with its own share; Wait returns when every helper has finished it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/admittance_matrix.h"

namespace zel {

class CofactorWorkers {
 public:
  static constexpr int kMaxWorkers = 32;
  // What a helper runs: `work(context, w, matrix)` with its number w >= 1.
  using Work = void (*)(void* context, int w, AdmittanceMatrix& matrix);

  // `count` workers (0: one per processor core), at most kMaxWorkers.
  explicit CofactorWorkers(int count = 0) { SetCount(count); }
  ~CofactorWorkers();
  CofactorWorkers(const CofactorWorkers&) = delete;
  CofactorWorkers& operator=(const CofactorWorkers&) = delete;

  // Before Start only.
  void SetCount(int count);
  int count() const { return count_; }
  // Starts the helper threads (none for one worker), so that they are
  // ready by the time the first job comes. Jobs start them if needed.
  void Start();
  // Runs `work` on helpers 1 .. helpers (at most count - 1) and returns at
  // once; every Launch is followed by a Wait.
  void Launch(int helpers, Work work, void* context);
  // Called once the caller's own share is done: waits for the helpers
  // that have taken up the last Launch (the others no longer join it);
  // rethrows what one of them threw (`work` is expected to catch its own
  // faults). `work` must leave nothing undone that only a helper that did
  // not join would have done.
  void Wait();

 private:
  void HelperLoop(int w);

  int count_ = 1;
  std::vector<std::unique_ptr<AdmittanceMatrix>> matrices_;  // of helpers 1 .. count - 1
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;      // a job or the stop for the helpers
  std::condition_variable finished_;  // the last helper of a job is done
  std::uint64_t job_ = 0;             // number of the current job
  int helpers_ = 0;                   // helpers that may take part in it
  bool open_ = false;                 // helpers may still join it
  int active_ = 0;                    // helpers that joined it and have not finished
  Work work_ = nullptr;
  void* context_ = nullptr;
  std::exception_ptr fault_;
  bool stop_ = false;
};

}  // namespace zel
