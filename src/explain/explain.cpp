/*
 * Counts the rows and times the calls of a plan's nodes, then prints them as an indented tree.
 * Each measured proxy puts a scoped timer around every rewind, next and next_encoded call it
 * passes on, and adds to counts that it shares with its clones. run drains a plan so those counts
 * fill. write_plan then walks down from the top, skips the unmeasured nodes and writes one line
 * per measured node, using the label that node's DOT output gives.
 */
#include "explain/explain.h"

#include <cstdio>
#include <sstream>
#include <string>

#include "alg/row_cursor.h"
#include "alg/unary.h"

namespace explain {
namespace {

// Adds the time from its making to its end to a node's counts.
class timer {
 public:
  explicit timer(counts& c) : counts_(c), start_(std::chrono::steady_clock::now()) {}
  // The destructor runs after the wrapped call has returned, even when the call throws, so the
  // time added includes the nodes below.
  ~timer() { counts_.time += std::chrono::steady_clock::now() - start_; }
  timer(const timer&) = delete;
  timer& operator=(const timer&) = delete;

 private:
  counts& counts_;
  std::chrono::steady_clock::time_point start_;
};

// The label of node's DOT node, read back from its first line `p_... [label = "..."];`: the
// escapes undone and a two-line label on one line.
std::string dot_label(const alg::root& node) {
  std::ostringstream dot;
  node.dot(dot);
  const std::string text = dot.str();
  const std::string open = "[label = \"";
  std::size_t at = text.find(open);
  // A node whose DOT text has no label opening is shown as "?".
  if (at == std::string::npos) return "?";
  at += open.size();
  std::string label;
  // The copy stops at the first unescaped double quote or line end.
  while (at < text.size() && text[at] != '"' && text[at] != '\n') {
    // An escaped n (from a two-line label) becomes a blank, and any other escaped character stands
    // for itself, so a"b\nc in the DOT text reads as a"b c. A lone trailing backslash is kept as
    // it is.
    if (text[at] == '\\' && at + 1 < text.size()) {
      const char escaped = text[at + 1];
      label += escaped == 'n' ? ' ' : escaped;
      at += 2;
    } else if (text.compare(at, 5, "&amp;") == 0) {
      label += '&';
      at += 5;
    } else {
      label += text[at++];
    }
  }
  return label;
}

std::string label(const alg::root& node) {
  std::string text = dot_label(node);
  // A selection's label gets its printed condition appended after a blank.
  if (const auto* s = dynamic_cast<const alg_select*>(&node)) {
    std::ostringstream condition;
    s->condition().print(condition);
    text += " " + condition.str();
  }
  return text;
}

std::string columns(const alg::root& node) {
  std::string text = "(";
  for (int i = 0; i < node.col_count(); ++i) text += (i > 0 ? ", " : "") + node.col_name(i);
  return text + ")";
}

// The measured nodes nearest below node.
void measured_below(const alg::root& node, std::vector<const measured*>& found) {
  // The recursion stops at each measured input, because write_node prints that node's own subtree
  // one level deeper.
  for (const alg::root* input : node.inputs()) {
    if (const auto* m = dynamic_cast<const measured*>(input)) {
      found.push_back(m);
    } else {
      measured_below(*input, found);
    }
  }
}

void write_node(std::ostream& out, const measured& node, int depth) {
  const alg::root& inner = node.input();
  // The time is shown in milliseconds with two decimals, so 1500 microseconds prints as 1.50.
  const double ms = std::chrono::duration<double, std::milli>(node.seen().time).count();
  char time[32];
  std::snprintf(time, sizeof time, "%.2f", ms);
  out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << label(inner) << "  "
      << columns(inner) << "  rows=" << node.seen().rows << "  time=" << time << " ms\n";
  std::vector<const measured*> below;
  measured_below(inner, below);
  for (const measured* m : below) write_node(out, *m, depth + 1);
}

}  // namespace

bool measured::rewind() {
  const timer t(*seen_);
  return input_->rewind();
}

bool measured::next(tuple& out) {
  // The row is counted only when one came back, so the final call at the end of the input is timed
  // but not counted.
  const timer t(*seen_);
  const bool got = input_->next(out);
  if (got) ++seen_->rows;
  return got;
}

const char* measured::next_encoded() {
  const timer t(*seen_);
  const char* row = input_->next_encoded();
  if (row != nullptr) ++seen_->rows;
  return row;
}

std::unique_ptr<alg::root> measure(std::unique_ptr<alg::root> node) {
  // Each measured node gets fresh counts, and the clones made by measured::clone share them.
  return std::make_unique<measured>(std::move(node), std::make_shared<counts>());
}

void run(alg::root& plan) {
  alg::row_cursor rows(plan);
  // The rows themselves are thrown away; only the counting side effect matters.
  rows.rewind();
  while (rows.next() != nullptr) {
  }
}

void write_plan(std::ostream& out, const alg::root& plan) {
  // A measured top node is the single root line. Otherwise each nearest measured node below the
  // top starts a tree of its own at depth 0.
  if (const auto* m = dynamic_cast<const measured*>(&plan)) {
    write_node(out, *m, 0);
    return;
  }
  std::vector<const measured*> below;
  measured_below(plan, below);
  for (const measured* node : below) write_node(out, *node, 0);
}

}  // namespace explain
