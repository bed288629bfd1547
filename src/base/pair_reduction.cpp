/*
 * Orders a list of node pairs so that the first node of a pair occurs in no later pair, then turns
 * the list into a renumbering of nodes. PairReduction works on the 1-based list in place, may
 * shrink m, adds to s without resetting it, and sets e when it cannot reach such an order.
 * MapBuild relies on that order, since it applies the pairs one after another.
 */
#include "base/pair_reduction.h"

#include <utility>

namespace zel {

namespace {

// Removes pair k of the list (pairs k+1..m move up one place).
void RemovePair(PairList& list, int k, int m) {
  for (int t = k; t < m; ++t) {
    list.first[t] = list.first[t + 1];
    list.second[t] = list.second[t + 1];
  }
  list.first[m] = 0;
  list.second[m] = 0;
}

// Moves pair k to position m (pairs k+1..m move up one place).
void MovePairToEnd(PairList& list, int k, int m) {
  const int first = list.first[k], second = list.second[k];
  for (int t = k; t < m; ++t) {
    list.first[t] = list.first[t + 1];
    list.second[t] = list.second[t + 1];
  }
  list.first[m] = first;
  list.second[m] = second;
}

bool OccursLater(const PairList& list, int k, int m, int node) {
  for (int t = k + 1; t <= m; ++t)
    if (list.first[t] == node || list.second[t] == node) return true;
  return false;
}

}  // namespace

void PairReduction(PairList& list, int& m, int& s, bool& e) {
  int k = 1;
  while (k <= m && !e) {
    int r = m - k;
    bool removed = false;
    for (;;) {  // examine pair k
      int& first = list.first[k];
      int& second = list.second[k];
      if (first == 0 && second != 0) {
        std::swap(first, second);
        ++s;
      }
      if (first == second) {
        if (first == 0) {
          RemovePair(list, k, m);
          --m;
          removed = true;
        } else {
          e = true;
        }
        break;
      }
      bool d = OccursLater(list, k, m, first);
      if (d && second != 0) {
        std::swap(first, second);
        ++s;
        d = OccursLater(list, k, m, first);
      }
      if (!d) break;
      // r allows m - k moves, so each pair from k on gets one turn at place k before e is set.
      // With (2,0), (1,2), node 2 occurs later, so the pair moves behind (1,2) and s grows by 1.
      if (r > 0) {
        MovePairToEnd(list, k, m);
        --r;
        s += m - k;
        continue;  // examine the new pair k
      }
      e = true;
      break;
    }
    if (e) return;
    if (!removed) ++k;
  }
  for (int t = 1; t <= m; ++t) {
    int smaller = 0;
    for (int u = t + 1; u <= m; ++u)
      if (list.first[u] < list.first[t]) ++smaller;
    // Firsts 3, 1 add 1 + 3 and then 0 + 1.
    s += smaller + list.first[t];
  }
}

NodeMap MapBuild(const PairList& list, int m) {
  std::array<int, kMapSize> map{};
  for (int x = 0; x < kMapSize; ++x) map[x] = x;
  for (int t = 1; t <= m; ++t) {
    const int from = list.first[t], to = list.second[t];
    // Replacing by value carries along nodes joined earlier: with (1,2), (2,0), node 1 goes to 2,
    // then to 0, and the renumbering makes node 3 become 1.
    for (int& entry : map)
      if (entry == from) entry = to;
  }
  if (m > 0) {
    // Renumber: the surviving values, in increasing order, become 1, 2, ...
    std::array<int, kMapSize> rank{};
    for (int entry : map)
      if (entry > 0) rank[entry] = 1;
    int next = 0;
    for (int v = 1; v < kMapSize; ++v)
      if (rank[v] != 0) rank[v] = ++next;
    for (int& entry : map)
      if (entry > 0) entry = rank[entry];
  }
  NodeMap result{};
  for (int x = 0; x < kMapSize; ++x) result[x] = static_cast<std::uint8_t>(map[x]);
  return result;
}

}  // namespace zel
