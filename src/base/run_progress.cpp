/*
 * Turns the counts that the engine raises without taking the lock into one line of text, shown
 * from Begin until End empties the stage's name.
 */
#include "base/run_progress.h"

#include <algorithm>
#include <cstdio>

namespace zel {

void RunProgress::Begin(const std::string& what, std::size_t points) {
  std::lock_guard<std::mutex> lock(mutex_);
  what_ = what;
  points_ = points;
  start_ = Clock::now();
  expected_.store(0, std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
}

void RunProgress::End() {
  std::lock_guard<std::mutex> lock(mutex_);
  what_.clear();
}

std::string RunProgress::Line(Clock::time_point now) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (what_.empty()) return std::string();
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const std::size_t expected = expected_.load(std::memory_order_relaxed);
  // Capped so that the line cannot show more points than the stage has.
  const std::size_t done = std::min(done_.load(std::memory_order_relaxed), expected);
  std::string line = what_;
  if (expected > 0) {
    // Scales evaluations back to points: with 20000 points and 60000 evaluations expected, 36000
    // done show as 12000 points.
    const std::size_t points = static_cast<std::size_t>(static_cast<double>(points_) * done / expected);
    line += "   " + std::to_string(points) + " OF " + std::to_string(points_) + " POINTS";
  }
  line += "   " + FormatDuration(static_cast<long long>(elapsed)) + " ELAPSED";
  if (expected > 0 && done > 0 && done < expected) {
    // Assumes the rate so far holds: 41 s for 12000 of 20000 evaluations leave 41 * 8000 / 12000 =
    // 27.3 s, shown as 0:27.
    const double left = elapsed * static_cast<double>(expected - done) / static_cast<double>(done);
    line += "   " + FormatDuration(static_cast<long long>(left + 0.5)) + " LEFT";
  }
  return line;
}

std::string FormatDuration(long long seconds) {
  char text[32];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  return text;
}

}  // namespace zel
