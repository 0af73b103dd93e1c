// Selection conditions: a tree of column references, constants, comparisons and connectives,
// evaluated to a value.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "value/value.h"

namespace logexpr {

// Maps a column name to its position in the rows a condition will see, or -1.
using column_lookup = std::function<int(const std::string&)>;

class root {
 public:
  root() = default;
  root(const root&) = delete;
  root& operator=(const root&) = delete;
  virtual ~root() = default;

  // The value of the condition with columns looked up by name in bindings (NULL for a name
  // bindings lacks). Computed by eval_row over a copy whose columns are bound to the bound
  // values, so it runs exactly what a selection runs.
  virtual value eval(const vm& bindings) const;
  // A deep copy, owned by the caller. Column positions bound by bind_columns are not copied.
  [[nodiscard]] virtual std::unique_ptr<root> clone() const = 0;
  // The text form, which the condition parser reads back: EQ(a,'x'), NOT(b), ...
  virtual void print(std::ostream& out) const = 0;
  // Writes this node and its operands as DOT lines.
  virtual void dot(std::ostream& out) const = 0;

  // Resolves every column reference to a position once, so that eval_row can read a row
  // directly instead of looking names up per row. Called once by the node that owns the tree.
  virtual void bind_columns(const column_lookup& lookup) = 0;
  // The value of the condition with each column bound to the row's value at its position (NULL
  // for a position the row does not have, and for an unknown column). The one evaluation.
  // REQUIRES: bind_columns was called.
  virtual value eval_row(const tuple& row) const = 0;
};

std::ostream& operator<<(std::ostream& out, const root& e);

class var final : public root {
 public:
  explicit var(std::string name) : name_(std::move(name)) {}

  [[nodiscard]] std::unique_ptr<root> clone() const override {
    return std::make_unique<var>(name_);
  }
  void print(std::ostream& out) const override { out << name_; }
  void dot(std::ostream& out) const override;
  void bind_columns(const column_lookup& lookup) override { slot_ = lookup(name_); }
  value eval_row(const tuple& row) const override {
    if (slot_ < 0 || static_cast<std::size_t>(slot_) >= row.size()) return value();
    return row[static_cast<std::size_t>(slot_)];
  }

  const std::string& name() const { return name_; }
  // The position bound by bind_columns, -1 for an unknown column.
  int slot() const { return slot_; }

 private:
  std::string name_;
  int slot_ = -1;
};

class cnst final : public root {
 public:
  explicit cnst(value v) : value_(std::move(v)) {}
  explicit cnst(std::int32_t i) : value_(i) {}

  [[nodiscard]] std::unique_ptr<root> clone() const override {
    return std::make_unique<cnst>(value_);
  }
  void print(std::ostream& out) const override { out << value_; }
  void dot(std::ostream& out) const override;
  void bind_columns(const column_lookup&) override {}
  value eval_row(const tuple&) const override { return value_; }

  const value& constant() const { return value_; }

 private:
  value value_;
};

class op_not final : public root {
 public:
  explicit op_not(std::unique_ptr<root> operand) : operand_(std::move(operand)) {}

  [[nodiscard]] std::unique_ptr<root> clone() const override;
  void print(std::ostream& out) const override;
  void dot(std::ostream& out) const override;
  void bind_columns(const column_lookup& lookup) override;
  value eval_row(const tuple& row) const override;

  const root& operand() const { return *operand_; }

 private:
  std::unique_ptr<root> operand_;
};

// The base of the two-operand nodes; it prints and draws them all.
class binop : public root {
 public:
  binop(std::unique_ptr<root> left, std::unique_ptr<root> right)
      : left_(std::move(left)), right_(std::move(right)) {}

  void print(std::ostream& out) const override;
  void dot(std::ostream& out) const override;
  void bind_columns(const column_lookup& lookup) override;
  // The keyword: "EQ", "AND", ...
  virtual std::string op_name() const = 0;
  const root& left() const { return *left_; }
  const root& right() const { return *right_; }

 protected:
  std::unique_ptr<root> left_;
  std::unique_ptr<root> right_;
};

// A comparison: its result follows from the values of both operands by Derived::holds.
template <class Derived>
class comparison : public binop {
 public:
  using binop::binop;
  value eval_row(const tuple& row) const final {
    return value(Derived::holds(left_->eval_row(row), right_->eval_row(row)) ? 1 : 0);
  }
  [[nodiscard]] std::unique_ptr<root> clone() const final {
    return std::make_unique<Derived>(left_->clone(), right_->clone());
  }
};

// Only the two primitive relations < and == of value are used. Across kinds and for NULL both
// are false, so there NEQ is not the negation of EQ, and LTE and GTE hold.
class op_eq final : public comparison<op_eq> {
 public:
  using comparison::comparison;
  std::string op_name() const override { return "EQ"; }
  static bool holds(const value& l, const value& r) { return l == r; }
};

class op_neq final : public comparison<op_neq> {
 public:
  using comparison::comparison;
  std::string op_name() const override { return "NEQ"; }
  static bool holds(const value& l, const value& r) { return l < r || r < l; }
};

class op_lt final : public comparison<op_lt> {
 public:
  using comparison::comparison;
  std::string op_name() const override { return "LT"; }
  static bool holds(const value& l, const value& r) { return l < r; }
};

class op_lte final : public comparison<op_lte> {
 public:
  using comparison::comparison;
  std::string op_name() const override { return "LTE"; }
  static bool holds(const value& l, const value& r) { return l < r || !(r < l); }
};

class op_gt final : public comparison<op_gt> {
 public:
  using comparison::comparison;
  std::string op_name() const override { return "GT"; }
  static bool holds(const value& l, const value& r) { return r < l; }
};

class op_gte final : public comparison<op_gte> {
 public:
  using comparison::comparison;
  std::string op_name() const override { return "GTE"; }
  static bool holds(const value& l, const value& r) { return r < l || !(l < r); }
};

// AND and OR evaluate their right operand only when the left one does not decide.
class op_and final : public binop {
 public:
  using binop::binop;
  value eval_row(const tuple& row) const override;
  [[nodiscard]] std::unique_ptr<root> clone() const override;
  std::string op_name() const override { return "AND"; }
};

class op_or final : public binop {
 public:
  using binop::binop;
  value eval_row(const tuple& row) const override;
  [[nodiscard]] std::unique_ptr<root> clone() const override;
  std::string op_name() const override { return "OR"; }
};

}  // namespace logexpr
