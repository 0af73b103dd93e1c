// The start-up self-test: silent with correct operators, and a faulty operator stops the
// process with the report of the first check it breaks.
#include "logexpr/self_test.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace {

std::string printed(const logexpr::root& tree) {
  std::ostringstream out;
  tree.print(out);
  return out.str();
}

template <class Op>
bool is(const logexpr::root& tree) {
  return dynamic_cast<const Op*>(&tree) != nullptr;
}

value correct(const logexpr::root& tree, const vm& bindings) { return tree.eval(bindings); }

// LTE yields 0 for two equal integers: only LTE(a,a) among the checks compares equal operands.
value lte_fails_on_equal(const logexpr::root& tree, const vm& bindings) {
  if (is<logexpr::op_lte>(tree) && printed(tree) == "LTE(a,a)") return value(0);
  return tree.eval(bindings);
}

// NOT passes its operand's truth through instead of negating it.
value not_keeps_truth(const logexpr::root& tree, const vm& bindings) {
  if (is<logexpr::op_not>(tree)) return value(tree.eval(bindings).as_int() == 0 ? 1 : 0);
  return tree.eval(bindings);
}

value neq_always_holds(const logexpr::root& tree, const vm& bindings) {
  if (is<logexpr::op_neq>(tree)) return value(1);
  return tree.eval(bindings);
}

value gt_reversed(const logexpr::root& tree, const vm& bindings) {
  if (is<logexpr::op_gt>(tree)) return value(tree.eval(bindings).as_int() == 0 ? 1 : 0);
  return tree.eval(bindings);
}

// LT answers with the string "1" for true: right digit, wrong kind.
value lt_yields_string(const logexpr::root& tree, const vm& bindings) {
  const value v = tree.eval(bindings);
  if (is<logexpr::op_lt>(tree) && v.is_int() && v.as_int() == 1) return value("1");
  return v;
}

// EQ fails whenever its left operand is a constant: only the last check has one.
value eq_fails_on_constant(const logexpr::root& tree, const vm& bindings) {
  if (is<logexpr::op_eq>(tree) && printed(tree).rfind("EQ(10,", 0) == 0) return value(0);
  return tree.eval(bindings);
}

std::string regex_quote(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// The whole error output: one report line naming the check, this file of the program and a
// line number.
std::string report_of(const std::string& check) {
  return "^alg: src/logexpr/self_test\\.cpp:[0-9]+: self_test: Assertion `" + regex_quote(check) +
         "' failed\\.\n$";
}

TEST(SelfTestDeathTest, correct_operators_return_silently) {
  EXPECT_EXIT(
      {
        self_test();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^$");
  EXPECT_EXIT(
      {
        self_test(correct);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^$");
}

struct fault_case {
  const char* name;
  self_test_eval evaluate;
  const char* check;
};

// Names the case in failure reports.
void PrintTo(const fault_case& c, std::ostream* out) { *out << c.name; }

const fault_case fault_cases[] = {
    {"lte_fails_on_equal_ints", lte_fails_on_equal,
     "op_lte(a.clone(), a.clone()).eval(vm) == value(1)"},
    {"not_keeps_truth", not_keeps_truth, "op_not(a.clone()).eval(vm) == value(0)"},
    {"neq_always_holds", neq_always_holds, "op_neq(a.clone(), a.clone()).eval(vm) == value(0)"},
    {"gt_reversed", gt_reversed, "op_gt(b.clone(), a.clone()).eval(vm) == value(1)"},
    {"lt_yields_string", lt_yields_string, "op_lt(a.clone(), b.clone()).eval(vm) == value(1)"},
    {"eq_fails_on_constant", eq_fails_on_constant,
     "op_eq(new cnst(10), a.clone()).eval(vm) == value(1)"},
};

class SelfTestFaultDeathTest : public testing::TestWithParam<fault_case> {};

TEST_P(SelfTestFaultDeathTest, aborts_with_the_first_broken_check) {
  const fault_case& c = GetParam();
  EXPECT_EXIT(self_test(c.evaluate), testing::KilledBySignal(SIGABRT), report_of(c.check));
}

INSTANTIATE_TEST_SUITE_P(self_test, SelfTestFaultDeathTest, testing::ValuesIn(fault_cases),
                         [](const testing::TestParamInfo<fault_case>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
