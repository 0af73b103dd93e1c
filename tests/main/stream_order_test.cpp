// With standard output and standard error on one file, every message comes after the output
// written before it, although the output is buffered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_alg.h"
#include "support/temp_dir.h"

namespace {

using test_support::run_alg;
using test_support::run_options;
using test_support::write_file;

struct order_case {
  const char* name;
  std::vector<std::string> args;
  const char* typed;
  const char* output;  // a part of both streams, in the order they reached the file
};

void PrintTo(const order_case& c, std::ostream* out) { *out << c.name; }

class stream_order : public testing::TestWithParam<order_case> {};

TEST_P(stream_order, messages_follow_the_output_before_them) {
  const order_case& c = GetParam();
  test_support::temp_dir dir("alg-order");
  ASSERT_FALSE(dir.path().empty());
  write_file(dir.path() / "bad.txt", "nope\n\nr(A int)\n1\n\ns(B int)\n2\n\n");
  write_file(dir.path() / "db.txt", "r\n\nr(A int)\n1\n\n");
  write_file(dir.path() / "dup.txt", "x\n\nt(C int)\n3\n\nr(D int)\n4\n\nu(E int)\n\n");
  const auto run = run_alg(dir.path(), c.args, run_options().input(c.typed).errors_in_output());
  EXPECT_NE(run.out.find(c.output), std::string::npos) << run.out;
}

const order_case order_cases[] = {
    {"loaded_then_a_failed_query",
     {"bad.txt", "x", "y"},
     "",
     "nope\n\nr(A int)\n1\n\ns(B int)\n2\n\nparser: unknown relation `nope'\nparser failed\n"},
    {"loading_at_the_prompt_stops_at_a_name_already_used",
     {"db.txt"},
     "@load dup.txt\n@relations\n",
     "alg> t(C int)\n3\n\nrelation 'r' is already defined\nalg> r(A int): 1 row\nt(C int): 1 "
     "row\nalg> "},
};

INSTANTIATE_TEST_SUITE_P(cases, stream_order, testing::ValuesIn(order_cases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
