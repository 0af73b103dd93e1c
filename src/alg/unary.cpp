/*
 * Implements the one-input operators: selection pulls input rows until the condition holds,
 * projection builds each output row from input positions, and renaming passes the input through
 * under new names. Selection and renaming hand sorting and encoded-row requests on to their input,
 * while projection builds fresh tuples. Column names become positions once, when a node is built,
 * so rows are read by position only.
 */
#include "alg/unary.h"

#include <algorithm>
#include <unordered_map>

#include "dot/dot.h"

alg_select::alg_select(std::unique_ptr<alg::root> input, std::unique_ptr<logexpr::root> condition)
    : proxy(std::move(input)), condition_(std::move(condition)) {
  // Binding needs both members set, since it reads the scheme through input_; a clone goes through
  // this constructor and so binds its cloned condition again.
  bind_to_scheme(*condition_, *input_);
}

void bind_to_scheme(logexpr::root& condition, const alg::root& rel) {
  std::unordered_map<std::string, int> positions;
  // Assignment overwrites, so for columns (a, b, a) the name a maps to 2.
  for (int i = 0; i < rel.col_count(); ++i) positions[rel.col_name(i)] = i;
  condition.bind_columns([&positions](const std::string& name) {
    auto it = positions.find(name);
    // A name the scheme lacks is bound to -1.
    return it == positions.end() ? -1 : it->second;
  });
}

std::unique_ptr<alg::root> alg_select::clone() const {
  return std::make_unique<alg_select>(input_->clone(), condition_->clone());
}

bool alg_select::next(tuple& out) {
  // Rows whose condition is false or not known to be true are skipped; each call resumes where the
  // input stands.
  while (input_->next(out)) {
    if (condition_->eval_row(out).is_true()) return true;
  }
  return false;
}

const char* alg_select::next_encoded() {
  while (const char* row = input_->next_encoded()) {
    // The row is decoded only to evaluate the condition; the caller gets the input's own bytes.
    row_store::decode_row(row, row_);
    if (condition_->eval_row(row_).is_true()) return row;
  }
  return nullptr;
}

void alg_select::dot(std::ostream& out) const {
  alg::dot_node(*this, out, "select");
  alg::dot_edge(*this, out, *input_);
  dot_cluster(*this, out, *condition_);
}

column_positions::column_positions(const alg::root& input) {
  // emplace keeps the first entry of a repeated name, unlike bind_to_scheme, so first returns the
  // lowest position.
  for (int i = 0; i < input.col_count(); ++i) positions_.emplace(input.col_name(i), i);
}

int column_positions::first(std::string_view name) const {
  const auto it = positions_.find(name);
  return it == positions_.end() ? -1 : it->second;
}

std::vector<int> first_positions(const alg::root& input, const std::vector<std::string>& names) {
  const column_positions positions(input);
  std::vector<int> indexes;
  indexes.reserve(names.size());
  for (const std::string& name : names) indexes.push_back(positions.first(name));
  return indexes;
}

namespace {

std::string joined(const alg::root& rel) {
  std::string text;
  for (int i = 0; i < rel.col_count(); ++i) {
    if (i > 0) text += ", ";
    text += rel.col_name(i);
  }
  return text;
}

}  // namespace

alg_project::alg_project(std::unique_ptr<alg::root> input, std::vector<int> col_indexes)
    : alg_project(std::move(input),
                  std::make_shared<const std::vector<int>>(std::move(col_indexes))) {}

alg_project::alg_project(std::unique_ptr<alg::root> input,
                         std::shared_ptr<const std::vector<int>> col_indexes)
    : input_(std::move(input)), indexes_(std::move(col_indexes)) {}

std::unique_ptr<alg::root> alg_project::clone() const {
  // Plain new is used because the shared-index constructor is private; the clone shares indexes_
  // instead of copying it.
  return std::unique_ptr<alg::root>(new alg_project(input_->clone(), indexes_));
}

bool alg_project::next(tuple& out) {
  if (!input_->next(row_)) return false;
  const std::vector<int>& indexes = *indexes_;
  out.resize(indexes.size());
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    // A negative index becomes a huge unsigned value and so takes the NULL branch, as an index
    // past the row's end does: indexes (2, -1, 0) over row (a, b, c) give (c, NULL, a).
    const auto at = static_cast<std::size_t>(indexes[i]);
    out[i] = at < row_.size() ? row_[at] : value();
  }
  return true;
}

void alg_project::dot(std::ostream& out) const {
  // joined lists this node's own column names, so the label shows the projected columns in output
  // order.
  alg::dot_node(*this, out, "project", joined(*this));
  alg::dot_edge(*this, out, *input_);
}

alg_rename::alg_rename(std::unique_ptr<alg::root> input, std::string new_name,
                       std::vector<std::string> new_col_names)
    : proxy(std::move(input)),
      new_name_(std::move(new_name)),
      new_col_names_(std::move(new_col_names)) {}

std::unique_ptr<alg::root> alg_rename::clone() const {
  return std::make_unique<alg_rename>(input_->clone(), new_name_, new_col_names_);
}

std::string alg_rename::col_name(int i) const {
  const auto at = static_cast<std::size_t>(i);
  // Positions beyond new_col_names_ keep the input's names: new names (x) over columns (a, b) give
  // (x, b).
  return at < new_col_names_.size() ? new_col_names_[at] : input_->col_name(i);
}

void alg_rename::dot(std::ostream& out) const {
  alg::dot_node(*this, out, "rename", new_name_ + "(" + joined(*this) + ")");
  alg::dot_edge(*this, out, *input_);
}
