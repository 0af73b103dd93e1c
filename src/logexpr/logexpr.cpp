/*
 * Evaluates, prints and draws logical expressions. The binary operators share their printing,
 * drawing and column binding through binop, with op_name giving each one's text. op_and and op_or
 * evaluate a row left to right. eval evaluates by column name instead of by position: it binds a
 * clone of the expression to a tuple of the bound values.
 */
#include "logexpr/logexpr.h"

#include <sstream>

#include "dot/dot.h"

namespace logexpr {

value root::eval(const vm& bindings) const {
  // Each column reference gets a position of its own, holding the value bound to its name.
  tuple row;
  // Binding a clone leaves the column positions of this expression as they were. Each call of the
  // lookup appends a slot, so a name looked up twice gets two slots holding the same value.
  const std::unique_ptr<root> bound = clone();
  bound->bind_columns([&row, &bindings](const std::string& name) {
    row.push_back(bindings.get(name));
    return static_cast<int>(row.size() - 1);
  });
  return bound->eval_row(row);
}

std::ostream& operator<<(std::ostream& out, const root& e) {
  e.print(out);
  return out;
}

void var::dot(std::ostream& out) const { dot_node(*this, out, name_); }

void cnst::dot(std::ostream& out) const {
  std::ostringstream label;
  label << value_;
  dot_node(*this, out, label.str());
}

value op_not::eval_row(const tuple& row) const {
  // A true operand gives 0 and any other value gives 1.
  return value(operand_->eval_row(row).is_true() ? 0 : 1);
}
std::unique_ptr<root> op_not::clone() const { return std::make_unique<op_not>(operand_->clone()); }
void op_not::print(std::ostream& out) const {
  out << "NOT(";
  operand_->print(out);
  out << ')';
}
void op_not::dot(std::ostream& out) const {
  dot_node(*this, out, "NOT");
  dot_edge(*this, out, *operand_);
}
void op_not::bind_columns(const column_lookup& lookup) { operand_->bind_columns(lookup); }

void binop::print(std::ostream& out) const {
  out << op_name() << '(';
  left_->print(out);
  out << ',';
  right_->print(out);
  out << ')';
}
void binop::dot(std::ostream& out) const {
  dot_node(*this, out, op_name());
  dot_edge(*this, out, *left_);
  dot_edge(*this, out, *right_);
}
void binop::bind_columns(const column_lookup& lookup) {
  left_->bind_columns(lookup);
  right_->bind_columns(lookup);
}

value op_and::eval_row(const tuple& row) const {
  // && skips the right operand when the left one is false.
  return value(left_->eval_row(row).is_true() && right_->eval_row(row).is_true() ? 1 : 0);
}
std::unique_ptr<root> op_and::clone() const {
  return std::make_unique<op_and>(left_->clone(), right_->clone());
}

value op_or::eval_row(const tuple& row) const {
  // || skips the right operand when the left one is true.
  return value(left_->eval_row(row).is_true() || right_->eval_row(row).is_true() ? 1 : 0);
}
std::unique_ptr<root> op_or::clone() const {
  return std::make_unique<op_or>(left_->clone(), right_->clone());
}

}  // namespace logexpr
