// A series of complex matrices at frequency points, stored as their order
// needs; the S-parameter readers and blocks keep their matrices in it.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "base/complex_matrix.h"

namespace zel {

// The matrices of a block at its points, stored as the order needs: a
// frequency and n x n entries a point (a 1-port row takes 24 bytes, not a
// whole 9 x 9 matrix). Points are read and written as ComplexMatrix values;
// every point of one series has the order of the first. Copies share their
// storage until one of them changes (blocks that read the same file hold
// its matrices once).
class MatrixSeries {
 public:
  MatrixSeries() = default;
  MatrixSeries(std::initializer_list<ComplexMatrix> points) {
    for (const ComplexMatrix& m : points) push_back(m);
  }

  std::size_t size() const { return data_ ? data_->frequencies.size() : 0; }
  bool empty() const { return size() == 0; }
  int order() const { return data_ ? data_->order : 0; }
  void clear() { data_.reset(); }
  void reserve(std::size_t points);
  // Appends a point; the first sets the order (error 38 for a matrix of
  // another order later).
  void push_back(const ComplexMatrix& m);

  ComplexMatrix operator[](std::size_t k) const;
  ComplexMatrix front() const { return (*this)[0]; }
  ComplexMatrix back() const { return (*this)[size() - 1]; }
  void Set(std::size_t k, const ComplexMatrix& m);

  double Frequency(std::size_t k) const { return data_->frequencies[k]; }
  void SetFrequency(std::size_t k, double f) { Own().frequencies[k] = f; }
  const std::vector<double>& frequencies() const;
  // Entry (i, j) of point k, from 1.
  const ComplexEntry& Entry(std::size_t k, int i, int j) const { return data_->entries[data_->Index(k, i, j)]; }

  // Iteration yields the points by value.
  class Iterator {
   public:
    Iterator(const MatrixSeries* series, std::size_t k) : series_(series), k_(k) {}
    ComplexMatrix operator*() const { return (*series_)[k_]; }
    Iterator& operator++() {
      ++k_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return k_ != other.k_; }

   private:
    const MatrixSeries* series_;
    std::size_t k_;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

 private:
  struct Data {
    int order = 0;
    std::vector<double> frequencies;
    std::vector<ComplexEntry> entries;  // point after point, row after row
    std::size_t Index(std::size_t k, int i, int j) const {
      const std::size_t n = static_cast<std::size_t>(order);
      return (k * n + static_cast<std::size_t>(i - 1)) * n + static_cast<std::size_t>(j - 1);
    }
  };
  // The storage, made this series' own before a change.
  Data& Own();
  std::shared_ptr<Data> data_;
};

}  // namespace zel
