// Product, union, difference and intersection: the two-input nodes.
#pragma once

#include <memory>
#include <ostream>
#include <string_view>

#include "alg/root.h"
#include "alg/row_cursor.h"

// Fits a row placed beside another to its scheme's width: missing values become NULL, surplus
// values are dropped. The one rule of every node that combines rows side by side.
inline void fit_row(tuple& row, std::size_t width) { row.resize(width); }

// The base of the two-input nodes. Their result has no relation name of its own: "?".
class alg_binop : public alg::root {
 public:
  alg_binop(std::unique_ptr<alg::root> left, std::unique_ptr<alg::root> right)
      : left_(std::move(left)), right_(std::move(right)) {}

  std::string name() const override { return "?"; }
  std::vector<const alg::root*> inputs() const override { return {left_.get(), right_.get()}; }

  const alg::root& left() const { return *left_; }
  const alg::root& right() const { return *right_; }

 protected:
  // Draws this node with label, then the edges to its left and its right input.
  void dot_node_and_inputs(std::ostream& out, std::string_view label) const;

  std::unique_ptr<alg::root> left_;
  std::unique_ptr<alg::root> right_;
};

// Every left row followed by every right row, left-major. A row may be shorter or longer than
// its scheme, so the left row is first fitted to the left scheme's width (missing values NULL)
// and every right value lands in its own column; a short right row needs nothing, its missing
// values are at the end. The right input's rows are read once and replayed for each left row,
// since a relation yields the same rows on every rewind.
class alg_product final : public alg_binop {
 public:
  using alg_binop::alg_binop;

  [[nodiscard]] std::unique_ptr<alg::root> clone() const override;
  int col_count() const override { return left_->col_count() + right_->col_count(); }
  std::string col_name(int i) const override;
  std::string col_type(int i) const override;
  bool rewind() override;
  bool next(tuple& out) override;
  void dot(std::ostream& out) const override;

 private:
  // Reads the left input's next row into left_row_, fitted to left_width_ values.
  bool next_left();

  std::size_t left_width_ = 0;
  tuple left_row_;
  tuple right_row_;
  bool active_ = false;
  bool right_loaded_ = false;
  bool right_rewind_ = false;
  row_span right_rows_;  // the right input's stored rows, or own_right_rows_
  row_store own_right_rows_;
  std::size_t right_cursor_ = 0;
};

// The base of union, difference and intersection: a merge of two sorted, duplicate-free inputs in
// the shape of a merging iterator, comparing the head rows of both sides by the row order the sort
// uses (row_store::compare). Scheme and rows of the right input pass under the left input's scheme.
class alg_elemop : public alg_binop {
 public:
  struct wrapped {};
  // Wraps each input in a distinct node.
  alg_elemop(std::unique_ptr<alg::root> left, std::unique_ptr<alg::root> right);
  // Takes inputs that are distinct nodes already.
  alg_elemop(wrapped, std::unique_ptr<alg::root> left, std::unique_ptr<alg::root> right)
      : alg_binop(std::move(left), std::move(right)), left_rows_(*left_), right_rows_(*right_) {}

  int col_count() const override { return left_->col_count(); }
  std::string col_name(int i) const override { return left_->col_name(i); }
  std::string col_type(int i) const override { return left_->col_type(i); }
  bool rewind() override;
  bool next(tuple& out) override { return next_decoded(out); }
  bool is_sorted() const override { return true; }
  bool encoded_rows() const override { return left_->encoded_rows() && right_->encoded_rows(); }

 protected:
  void advance_left() { left_head_ = left_rows_.next(); }
  void advance_right() { right_head_ = right_rows_.next(); }

  // The current row of each side, nullptr at its end.
  const char* left_head_ = nullptr;
  const char* right_head_ = nullptr;

 private:
  alg::row_cursor left_rows_;
  alg::row_cursor right_rows_;
};

// The rows of either input, each once, in ascending row order: the smaller head row goes out
// first, and of two equal heads the left one, both sides moving on.
class alg_union final : public alg_elemop {
 public:
  using alg_elemop::alg_elemop;

  [[nodiscard]] std::unique_ptr<alg::root> clone() const override;
  const char* next_encoded() override;
  void dot(std::ostream& out) const override;
};

// The rows of the left input that the right input does not hold, in ascending row order: a left
// head goes out when the right side has passed it without an equal row.
class alg_minus final : public alg_elemop {
 public:
  using alg_elemop::alg_elemop;

  [[nodiscard]] std::unique_ptr<alg::root> clone() const override;
  const char* next_encoded() override;
  void dot(std::ostream& out) const override;
};

// The rows of the left input that the right input holds too, each once, in ascending row order:
// a left head goes out when the right side holds an equal row.
class alg_intersect final : public alg_elemop {
 public:
  using alg_elemop::alg_elemop;

  [[nodiscard]] std::unique_ptr<alg::root> clone() const override;
  const char* next_encoded() override;
  void dot(std::ostream& out) const override;
};
