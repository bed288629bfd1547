// A fixed array of zeros from calloc, aligned for wide vector loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zel {

// A fixed array of zeros from calloc: the pages of a large one are mapped
// only when first touched, so a matrix whose profile is narrow costs only
// the memory it uses. Aligned for T and to at least kBufferAlignment (the
// wide lane instructions load 32 bytes at a time).
inline constexpr std::size_t kBufferAlignment = 64;

template <typename T>
class ZeroedBuffer {
 public:
  explicit ZeroedBuffer(std::size_t count)
      : raw_(std::calloc(count * sizeof(T) + kAlign, 1)), size_(count) {
    if (raw_ == nullptr) throw std::bad_alloc();
    const auto address = reinterpret_cast<std::uintptr_t>(raw_);
    data_ = reinterpret_cast<T*>((address + kAlign - 1) / kAlign * kAlign);
  }
  ~ZeroedBuffer() { std::free(raw_); }
  // Writes zeros over entries [from, to) that hold zeros anyway, so that
  // their pages are first touched by a write: a page first read is mapped
  // to the shared zero page, and its first write then faults again to copy
  // it, with a flush of the address translations of every thread. Called
  // once for the part a matrix is about to use.
  void Prefault(std::size_t from, std::size_t to) {
    if (from < to) std::memset(static_cast<void*>(data_ + from), 0, (to - from) * sizeof(T));
  }
  ZeroedBuffer(const ZeroedBuffer&) = delete;
  ZeroedBuffer& operator=(const ZeroedBuffer&) = delete;
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  std::size_t size() const { return size_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }

 private:
  static constexpr std::size_t kAlign = alignof(T) > kBufferAlignment ? alignof(T) : kBufferAlignment;
  void* raw_;
  std::size_t size_;
  T* data_;
};

}  // namespace zel
