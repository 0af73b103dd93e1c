// Division: the parts of the left rows that occur with every right row.
#pragma once

#include <memory>
#include <vector>

#include "alg/binary.h"

// r ÷ s. With Y the columns of s and X the columns of r whose name s does not have: the X-parts
// x of r's rows such that for every row y of s the row of r with x and y exists; with no rows in
// s, every X-part of r. Columns are matched by name, the first column of a name on either side.
// A NULL value matches nothing, so an X-part or a row of s holding NULL finds no row of r. Each
// row is yielded once. Computed in one pass over each input at the first rewind: the distinct
// rows of s get an index, the X-parts of r a group each, and a group counts the distinct rows
// of s it meets.
class alg_divide final : public alg_binop {
 public:
  // REQUIRES: every column name of right is a column name of left, and some column name of
  // left is not one of right's.
  alg_divide(std::unique_ptr<alg::root> left, std::unique_ptr<alg::root> right);

  [[nodiscard]] std::unique_ptr<alg::root> clone() const override;
  int col_count() const override { return static_cast<int>(quotient_columns_.size()); }
  std::string col_name(int i) const override { return left_->col_name(column(i)); }
  std::string col_type(int i) const override { return left_->col_type(column(i)); }
  bool rewind() override;
  bool next(tuple& out) override { return next_decoded(out); }
  void dot(std::ostream& out) const override;
  bool encoded_rows() const override { return true; }
  const char* next_encoded() override {
    return position_ < result_.size() ? result_.row_data(position_++) : nullptr;
  }

  // X, positions in left; Y, positions in left and in right.
  const std::vector<int>& quotient_columns() const { return quotient_columns_; }
  const std::vector<int>& left_divisor_columns() const { return left_divisor_columns_; }
  const std::vector<int>& right_divisor_columns() const { return right_divisor_columns_; }

 private:
  int column(int i) const { return quotient_columns_[static_cast<std::size_t>(i)]; }
  void compute();

  std::vector<int> quotient_columns_;       // X, positions in left
  std::vector<int> left_divisor_columns_;   // Y, positions in left
  std::vector<int> right_divisor_columns_;  // Y, positions in right
  bool computed_ = false;
  row_store result_;
  std::size_t position_ = 0;
};
