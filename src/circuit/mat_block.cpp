/*
 * Stores a series of square matrices in one compact buffer that copies of the series share. The
 * writers call Own() first, so a change never shows in another copy, while readers rebuild a full
 * ComplexMatrix from the entries.
 */
#include "circuit/mat_block.h"

#include "base/messages.h"

namespace zel {

MatrixSeries::Data& MatrixSeries::Own() {
  if (!data_) {
    data_ = std::make_shared<Data>();
  } else if (data_.use_count() > 1) {
    data_ = std::make_shared<Data>(*data_);
  }
  return *data_;
}

const std::vector<double>& MatrixSeries::frequencies() const {
  static const std::vector<double> kNone;
  return data_ ? data_->frequencies : kNone;
}

void MatrixSeries::reserve(std::size_t points) {
  Data& d = Own();
  d.frequencies.reserve(points);
}

void MatrixSeries::push_back(const ComplexMatrix& m) {
  Data& d = Own();
  // The first point sets the order, also after a reserve() that created the storage while it was
  // still empty.
  if (d.frequencies.empty()) {
    d.order = m.rows;
    d.entries.clear();
  }
  if (m.rows != d.order || m.columns != d.order) FatalError(38);
  d.frequencies.push_back(m.frequency);
  for (int i = 1; i <= d.order; ++i)
    for (int j = 1; j <= d.order; ++j) d.entries.push_back(m.At(i, j));
}

// Needs k below size(); an empty series may have no storage at all.
ComplexMatrix MatrixSeries::operator[](std::size_t k) const {
  ComplexMatrix m;
  m.frequency = data_->frequencies[k];
  m.rows = m.columns = data_->order;
  for (int i = 1; i <= m.rows; ++i)
    for (int j = 1; j <= m.columns; ++j) m.At(i, j) = Entry(k, i, j);
  return m;
}

void MatrixSeries::Set(std::size_t k, const ComplexMatrix& m) {
  Data& d = Own();
  if (m.rows != d.order || m.columns != d.order) FatalError(38);
  d.frequencies[k] = m.frequency;
  for (int i = 1; i <= d.order; ++i)
    for (int j = 1; j <= d.order; ++j) d.entries[d.Index(k, i, j)] = m.At(i, j);
}

}  // namespace zel
