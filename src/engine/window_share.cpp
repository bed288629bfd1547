/*
 * Keeps the states of window eliminations for reuse and decides how much of them another
 * elimination can share. WindowRecords cuts one zeroed buffer into records of equal size and
 * assigns them to groups of points on demand, while SharedSteps compares two plans entry by entry.
 * A record is handed back only if it was filled at bit-identical frequencies.
 */
#include "engine/window_share.h"

#include <algorithm>
#include <cstring>

namespace zel {

namespace {

// Order 20 gives 2 + 2 = 4, room for starts 1, 9, 17 and 25, which includes a state left after the
// last step.
std::size_t Checkpoints(int order) { return static_cast<std::size_t>(order / kCheckpointSteps + 2); }

}  // namespace

std::size_t WindowRecord::Bytes(int order) {
  // Because every piece is a multiple of this alignment, Bytes is too, and records placed back to
  // back stay aligned.
  static_assert(sizeof(WindowState) % alignof(LaneValue) == 0 && sizeof(ScaledProductState) % alignof(LaneValue) == 0,
                "the arrays follow each other aligned");
  return Checkpoints(order) * (sizeof(WindowState) + sizeof(ScaledProductState)) +
         2 * static_cast<std::size_t>(order + 1) * sizeof(LaneValue);
}

// The layout must match Bytes: states, rescaled products, then two pivot arrays of order + 1
// entries, whose entry 0 is spare for 1-based access.
void WindowRecord::Place(int order, unsigned char* memory) {
  n = order;
  const std::size_t checkpoints = Checkpoints(order);
  states = reinterpret_cast<WindowState*>(memory);
  scaled = reinterpret_cast<ScaledProductState*>(memory + checkpoints * sizeof(WindowState));
  pivotRe = reinterpret_cast<LaneValue*>(memory + checkpoints * (sizeof(WindowState) + sizeof(ScaledProductState)));
  pivotIm = pivotRe + (order + 1);
}

void WindowRecord::Size(int order) {
  // Copies of the record share this buffer, and their array pointers stay valid as long as one of
  // them holds it.
  own_ = std::make_shared<ZeroedBuffer<unsigned char>>(Bytes(order));
  Place(order, own_->data());
}

bool PositionContents::Same(const PositionContents& other, int r, int c) const {
  // Outside rows 1 .. n or columns 1 .. n, or outside the four positions
  // of a row, an entry is +0: no contents.
  auto items = [](const PositionContents& p, int row, int column, const std::uint64_t*& first) -> std::size_t {
    if (row < 1 || row > p.n || column < 1 || column > p.n || column - row < -1 || column - row > 2) return 0;
    const std::size_t i = Position(row, column);
    first = p.items.data() + p.start[i];
    return p.start[i + 1] - p.start[i];
  };
  const std::uint64_t* a = nullptr;
  const std::uint64_t* b = nullptr;
  const std::size_t na = items(*this, r, c, a), nb = items(other, r, c, b);
  // The lists are compared in order, so the same additions in another sequence count as different.
  return na == nb && (na == 0 || std::equal(a, a + na, b));
}

int SharedSteps(const PositionContents& a, const PositionContents& b) {
  if ((a.below == 0) != (b.below == 0) || (a.below + a.above >= 2) != (b.below + b.above >= 2)) return 1;
  // Orders 10 and 12 give 9: steps 1 .. 8 are compared and the result is at most 9.
  const int last = std::min(a.n, b.n) - 1;
  int k = 1;
  for (; k < last; ++k) {
    const std::size_t row = static_cast<std::size_t>(k);
    // Leaving at k means steps 1 .. k - 1 agree; leaving at 1 means nothing is shared.
    if (a.flags[row] != b.flags[row] || a.right[row] != b.right[row]) break;
    if (!a.Same(b, k, k - 1) || !a.Same(b, k, k) || !a.Same(b, k, k + 1) || !a.Same(b, k, k + 2) ||
        !a.Same(b, k + 1, k))
      break;
  }
  return std::max(k, 1);
}

WindowRecords::WindowRecords(std::size_t points, int order, std::size_t capacity)
    : slot_(points, -1), memory_(capacity * WindowRecord::Bytes(order)), records_(capacity) {
  // The block is calloc's: the pages of records no sweep writes are never
  // mapped, and those it writes are mapped by the worker that writes them.
  for (std::size_t i = 0; i < capacity; ++i) records_[i].Place(order, memory_.data() + i * WindowRecord::Bytes(order));
}

WindowRecord* WindowRecords::ForWriting(std::size_t first) {
  if (first >= slot_.size()) return nullptr;
  if (slot_[first] >= 0) return &records_[static_cast<std::size_t>(slot_[first])];
  // The atomic counter gives concurrent groups different records. It may run past the capacity;
  // such a group keeps slot -1 and Find returns null for it.
  const std::size_t index = used_.fetch_add(1);
  if (index >= records_.size()) return nullptr;
  slot_[first] = static_cast<std::int32_t>(index);
  return &records_[index];
}

const WindowRecord* WindowRecords::Find(std::size_t first, const double* frequencies) const {
  if (first >= slot_.size() || slot_[first] < 0) return nullptr;
  const WindowRecord& record = records_[static_cast<std::size_t>(slot_[first])];
  // A slot may be taken without its record being filled, which attempt -1 shows. The caller must
  // pass kLanes frequencies.
  if (record.attempt < 0 || std::memcmp(record.frequencies, frequencies, sizeof record.frequencies) != 0)
    return nullptr;
  return &record;
}

}  // namespace zel
