/*
 * Runs the two-input nodes of a plan. The product reads its left input row by row and replays the
 * right input's rows for each of them; those rows are gathered once, at the first rewind that
 * finds a left row. Union, difference and intersection wrap both inputs in distinct nodes, so each
 * side arrives sorted and without repeats. Their rewind sets a head row on each side, and each
 * next_encoded call compares the two heads and moves one or both on, one step of a merge.
 */
#include "alg/binary.h"

#include "alg/distinct.h"
#include "dot/dot.h"

void alg_binop::dot_node_and_inputs(std::ostream& out, std::string_view label) const {
  alg::dot_node(*this, out, label);
  alg::dot_edge(*this, out, *left_);
  alg::dot_edge(*this, out, *right_);
}

std::unique_ptr<alg::root> alg_product::clone() const {
  return std::make_unique<alg_product>(left_->clone(), right_->clone());
}

std::string alg_product::col_name(int i) const {
  const int left_count = left_->col_count();
  // Right columns follow the left ones: with two left columns, i = 3 is the right input's column
  // 1.
  return i < left_count ? left_->col_name(i) : right_->col_name(i - left_count);
}

std::string alg_product::col_type(int i) const {
  const int left_count = left_->col_count();
  return i < left_count ? left_->col_type(i) : right_->col_type(i - left_count);
}

bool alg_product::next_left() {
  if (!left_->next(left_row_)) return false;
  fit_row(left_row_, left_width_);
  return true;
}

bool alg_product::rewind() {
  left_width_ = static_cast<std::size_t>(left_->col_count());
  // The first left row is read here, so next() starts with it. An empty left input ends the
  // product before the right input is touched.
  active_ = left_->rewind() && next_left();
  if (!active_) return false;
  // The right rows are gathered only once per node. Later rewinds replay them without rewinding
  // the right input, and return what that first rewind gave.
  if (!right_loaded_) {
    right_loaded_ = true;
    right_rewind_ = right_->rewind();
    // A relation that lends its stored rows is used in place; the rows of any other plan are
    // copied into own_right_rows_.
    if (const row_span* stored = right_->stored_rows()) {
      right_rows_ = *stored;
    } else {
      if (right_rewind_) {
        while (right_->next(right_row_)) own_right_rows_.append(right_row_);
      }
      right_rows_ = row_span(own_right_rows_);
    }
  }
  right_cursor_ = 0;
  return right_rewind_;
}

bool alg_product::next(tuple& out) {
  if (!active_) return false;
  if (right_cursor_ >= right_rows_.size()) {
    // The next left row starts the right rows again; no right rows means no rows at all.
    if (right_rows_.empty() || !next_left()) {
      active_ = false;
      return false;
    }
    right_cursor_ = 0;
  }
  right_rows_.decode(right_cursor_++, right_row_);
  // The left row was already fitted to the left width, so each right value lands in its own
  // column: a left row (a, b) and a right row (c) give (a, b, c).
  out.resize(left_row_.size() + right_row_.size());
  std::copy(left_row_.begin(), left_row_.end(), out.begin());
  std::copy(right_row_.begin(), right_row_.end(),
            out.begin() + static_cast<std::ptrdiff_t>(left_row_.size()));
  return true;
}

void alg_product::dot(std::ostream& out) const { dot_node_and_inputs(out, "product"); }

alg_elemop::alg_elemop(std::unique_ptr<alg::root> left, std::unique_ptr<alg::root> right)
    : alg_elemop(wrapped{}, std::make_unique<alg_distinct>(std::move(left)),
                 std::make_unique<alg_distinct>(std::move(right))) {}

bool alg_elemop::rewind() {
  const bool left_rows = left_rows_.rewind();
  const bool right_rows = right_rows_.rewind();
  left_head_ = left_rows ? left_rows_.next() : nullptr;
  right_head_ = right_rows ? right_rows_.next() : nullptr;
  // True while either side still has a head row, whatever the operator will make of them.
  return left_head_ != nullptr || right_head_ != nullptr;
}

std::unique_ptr<alg::root> alg_union::clone() const {
  return std::make_unique<alg_union>(wrapped{}, left_->clone(), right_->clone());
}

const char* alg_union::next_encoded() {
  const char* left = left_head_;
  const char* right = right_head_;
  // Equal heads go out once, as the left row, and both sides move on: left (1, 3) and right (2, 3)
  // give 1, 2, 3.
  if (left != nullptr && right != nullptr && row_store::equal(left, right)) {
    advance_left();
    advance_right();
    return left;
  }
  if (left != nullptr && (right == nullptr || row_store::compare(left, right) < 0)) {
    advance_left();
    return left;
  }
  // Reached when the right head is smaller or the left side is done. With both sides done, right
  // is nullptr, which marks the end.
  if (right != nullptr) advance_right();
  return right;
}

void alg_union::dot(std::ostream& out) const { dot_node_and_inputs(out, "union"); }

std::unique_ptr<alg::root> alg_minus::clone() const {
  return std::make_unique<alg_minus>(wrapped{}, left_->clone(), right_->clone());
}

const char* alg_minus::next_encoded() {
  for (;;) {
    const char* left = left_head_;
    const char* right = right_head_;
    if (left == nullptr) return nullptr;
    // An equal right row removes the left head, and smaller right rows are skipped. A left head
    // that the right side has passed, or outlasts, goes out: left (1, 2, 4) minus right (2, 3)
    // gives 1, 4.
    if (right != nullptr && row_store::equal(left, right)) {
      advance_left();
      advance_right();
    } else if (right != nullptr && row_store::compare(right, left) < 0) {
      advance_right();
    } else {
      advance_left();
      return left;
    }
  }
}

void alg_minus::dot(std::ostream& out) const { dot_node_and_inputs(out, "minus"); }

std::unique_ptr<alg::root> alg_intersect::clone() const {
  return std::make_unique<alg_intersect>(wrapped{}, left_->clone(), right_->clone());
}

const char* alg_intersect::next_encoded() {
  for (;;) {
    const char* left = left_head_;
    const char* right = right_head_;
    // Once either side ends, no further match can come.
    if (left == nullptr || right == nullptr) return nullptr;
    if (row_store::equal(left, right)) {
      advance_left();
      advance_right();
      return left;
    }
    // The smaller head cannot equal any row on the other side, so only that head moves on.
    if (row_store::compare(left, right) < 0) {
      advance_left();
    } else {
      advance_right();
    }
  }
}

void alg_intersect::dot(std::ostream& out) const { dot_node_and_inputs(out, "intersect"); }
