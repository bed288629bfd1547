/*
 * Runs one job at a time on helper threads beside the caller. Launch publishes the job under the
 * mutex and wakes the helpers; those that arrive while it is open run it, each with its own
 * matrix. Wait closes the job, sleeps until the active helpers finish and rethrows the first
 * fault, so it must come between two launches.
 */
#include "engine/cofactor_workers.h"

#include <algorithm>
#include <system_error>

namespace zel {

CofactorWorkers::~CofactorWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void CofactorWorkers::SetCount(int count) {
  // The hardware count may be 0 when unknown; the clamp then gives 1, meaning no helpers.
  if (count <= 0) count = static_cast<int>(std::thread::hardware_concurrency());
  count_ = std::clamp(count, 1, kMaxWorkers);
}

void CofactorWorkers::Start() {
  if (!threads_.empty() || count_ <= 1) return;
  // All matrices exist before a thread starts, so the vector cannot reallocate under a running
  // helper.
  for (int w = 1; w < count_; ++w) matrices_.push_back(std::make_unique<AdmittanceMatrix>());
  threads_.reserve(static_cast<std::size_t>(count_ - 1));
  for (int w = 1; w < count_; ++w) {
    try {
      threads_.emplace_back(&CofactorWorkers::HelperLoop, this, w);
    } catch (const std::system_error&) {
      // With count_ 4 and a failure at w = 2, count_ becomes 2: the caller and helper 1.
      count_ = w;  // the system gives no more threads: work with those running
      break;
    }
  }
}

void CofactorWorkers::Launch(int helpers, Work work, void* context) {
  Start();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    helpers_ = std::clamp(helpers, 0, count_ - 1);
    active_ = 0;
    open_ = true;
    work_ = work;
    context_ = context;
    fault_ = nullptr;
    ++job_;
  }
  wake_.notify_all();
}

void CofactorWorkers::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The caller has run out of work: a helper that has not woken up yet
  // would find none either, and is not waited for.
  open_ = false;
  finished_.wait(lock, [this] { return active_ == 0; });
  if (fault_) {
    std::exception_ptr fault = fault_;
    fault_ = nullptr;
    std::rethrow_exception(fault);
  }
}

void CofactorWorkers::HelperLoop(int w) {
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || job_ != seen; });
    if (stop_) return;
    seen = job_;
    // The job already counts as seen, so a late or surplus helper sleeps until the next launch.
    if (w > helpers_ || !open_) continue;
    ++active_;
    const Work work = work_;
    void* const context = context_;
    lock.unlock();
    std::exception_ptr fault;
    try {
      work(context, w, *matrices_[static_cast<std::size_t>(w - 1)]);
    } catch (...) {
      fault = std::current_exception();
    }
    lock.lock();
    if (fault && !fault_) fault_ = fault;
    if (--active_ == 0) finished_.notify_one();
  }
}

}  // namespace zel
