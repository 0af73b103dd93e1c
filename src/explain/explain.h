// Plans that count the rows each node hands out and the time spent in it, and their view as an
// indented tree.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>

#include "alg/root.h"

namespace explain {

// What a measured node saw: the rows it handed out and the time spent in its calls, which
// includes the time of the nodes below it.
struct counts {
  std::uint64_t rows = 0;
  std::chrono::steady_clock::duration time{};
};

// A node placed above each node of a plan that is explained: it passes every call through,
// encoded rows included, counting and timing them. A stored relation's rows are not handed on
// as a whole (stored_rows), so that each row read is counted. Clones share the counts, as
// the table printer reads a clone. Drawn as the node below it.
class measured final : public alg::proxy {
 public:
  measured(std::unique_ptr<alg::root> input, std::shared_ptr<counts> seen)
      : proxy(std::move(input)), seen_(std::move(seen)) {}

  [[nodiscard]] std::unique_ptr<alg::root> clone() const override {
    return std::make_unique<measured>(input_->clone(), seen_);
  }
  bool rewind() override;
  bool next(tuple& out) override;
  void dot(std::ostream& out) const override { input_->dot(out); }
  bool is_sorted() const override { return input_->is_sorted(); }
  bool request_sorted() override { return input_->request_sorted(); }
  bool encoded_rows() const override { return input_->encoded_rows(); }
  const char* next_encoded() override;

  const counts& seen() const { return *seen_; }

 private:
  std::shared_ptr<counts> seen_;
};

// node under a measured node of its own: the parser's hook for a plan to be explained.
std::unique_ptr<alg::root> measure(std::unique_ptr<alg::root> node);

// Reads every row of plan, so that its measured nodes have their counts.
void run(alg::root& plan);

// One line per measured node of plan, indented by two blanks per level: the node's label as
// its DOT graph has it (a selection's with its condition), its columns, the rows it handed out
// and the time spent in it and below it, e.g.
//   select EQ(dept,20)  (id, name, dept)  rows=2  time=0.01 ms
void write_plan(std::ostream& out, const alg::root& plan);

}  // namespace explain
