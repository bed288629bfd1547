// The S-parameter block record: one per $MAT declaration of a task.
//
//   $MAT type name file      type S1P..S9P (a Touchstone file of 1 to 9
//                            ports) or YRI (admittances, real and imaginary)
//
// The file's matrices are kept as read (raw), in complex form (converted) and
// as admittance matrices (Y) at the file's frequencies; the task points are
// the Y matrices at the current task's frequency points, and the declarations
// the "$VAR GMATij.name  CLIST" lines generated from them for that task.
#pragma once

#include <initializer_list>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/complex_matrix.h"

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

// Frequency unit codes of a Touchstone option line.
enum MatUnit : int { kUnitGhz = 0, kUnitMhz = 1, kUnitKhz = 2, kUnitHz = 3 };
// Number formats of a Touchstone option line.
enum MatFormat : int { kFormatDb = 0, kFormatMa = 1, kFormatRi = 2 };

struct MatRecType {
  std::string name;                                // block name (at most 32); B elements refer to it
  std::string type;                                // as written: S1P..S9P or YRI (at most 32)
  std::string file;                                // the data file's name
  int ports = 0;                                   // 1..9 from S1P..S9P; 0 for YRI
  int unit = kUnitGhz;                             // frequency unit of the file (MatUnit)
  int kind = 0;                                    // parameter kind; always 0 (S)
  int format = kFormatMa;                          // number format of the file (MatFormat)
  double reference = 0.0;                          // reference resistance R, ohms
  std::vector<double> references;                  // one per port ([Reference] of a 2.0 file); else empty
  int version = 1;                                 // Touchstone version: 1 (1.x) or 2 (2.0)
  bool matrixOrder = false;                        // rows stored in matrix order: no 2-port transposition
  int size = 0;                                    // matrix order read from a YRI file
  int rowsRead = 0;                                // frequency rows read
  std::vector<int> rowLines;                       // the file line (1-based) of each row's frequency
  MatrixSeries rawPoints;                          // as read, frequencies scaled to Hz
  MatrixSeries convertedPoints;                    // the same in complex form
  MatrixSeries yPoints;                            // admittance matrices at the file's frequencies
  MatrixSeries taskPoints;                         // admittance matrices at the task's points
  std::list<std::string> declarations;             // generated CLIST declarations for the task
  const std::string* statement = nullptr;          // the $MAT line (in its task's declarations)
};

// The blocks in the order of their $MAT lines (task by task, line by line).
using MatBlockList = std::vector<MatRecType>;

}  // namespace zel
