/*
 * Checks NOT and each comparison over the columns a = 10 and b = 20 against a fixed expected 0 or
 * 1, and stops the process at the first mismatch. Every check goes through the evaluate function
 * passed in; the no-argument form passes plain_eval, so it runs root::eval and with it eval_row.
 * Each tree is built from clones of a and b, since the operand constructors take ownership and
 * nodes cannot be copied.
 */
#include "logexpr/self_test.h"

#include <cstdlib>
#include <iostream>

namespace {

// Like assert, but kept in release builds.
[[noreturn]] void fail_check(const char* text, const char* file, int line) {
  // The report copies the form of a failed assert's message, written to standard error and flushed
  // before abort.
  std::cerr << "alg: " << file << ':' << line << ": self_test: Assertion `" << text << "' failed."
            << std::endl;
  std::abort();
}

// Uses the names evaluate and bindings of the calling scope, so it works only inside
// self_test(self_test_eval).
#define SELF_CHECK(tree, expected, text) \
  if (!(evaluate(tree, bindings) == value(expected))) fail_check(text, __FILE__, __LINE__)

value plain_eval(const logexpr::root& tree, const vm& bindings) { return tree.eval(bindings); }

}  // namespace

void self_test() { self_test(plain_eval); }

void self_test(self_test_eval evaluate) {
  using namespace logexpr;
  const var a("a");
  const var b("b");
  vm bindings;
  bindings.set("a", value(10));
  bindings.set("b", value(20));

  SELF_CHECK(op_not(a.clone()), 0, "op_not(a.clone()).eval(vm) == value(0)");
  SELF_CHECK(op_not(op_not(a.clone()).clone()), 1,
             "op_not(op_not(a.clone()).clone()).eval(vm) == value(1)");
  SELF_CHECK(op_eq(a.clone(), a.clone()), 1, "op_eq(a.clone(), a.clone()).eval(vm) == value(1)");
  SELF_CHECK(op_eq(a.clone(), b.clone()), 0, "op_eq(a.clone(), b.clone()).eval(vm) == value(0)");
  SELF_CHECK(op_neq(a.clone(), b.clone()), 1, "op_neq(a.clone(), b.clone()).eval(vm) == value(1)");
  SELF_CHECK(op_neq(a.clone(), a.clone()), 0, "op_neq(a.clone(), a.clone()).eval(vm) == value(0)");
  SELF_CHECK(op_lt(a.clone(), b.clone()), 1, "op_lt(a.clone(), b.clone()).eval(vm) == value(1)");
  SELF_CHECK(op_lt(b.clone(), b.clone()), 0, "op_lt(b.clone(), b.clone()).eval(vm) == value(0)");
  // LTE is checked with a smaller, an equal and a larger left operand: 10 <= 20 and 10 <= 10 give
  // 1, and 20 <= 10 gives 0.
  SELF_CHECK(op_lte(a.clone(), b.clone()), 1, "op_lte(a.clone(), b.clone()).eval(vm) == value(1)");
  SELF_CHECK(op_lte(a.clone(), a.clone()), 1, "op_lte(a.clone(), a.clone()).eval(vm) == value(1)");
  SELF_CHECK(op_lte(b.clone(), a.clone()), 0, "op_lte(b.clone(), a.clone()).eval(vm) == value(0)");
  SELF_CHECK(op_gt(b.clone(), a.clone()), 1, "op_gt(b.clone(), a.clone()).eval(vm) == value(1)");
  SELF_CHECK(op_gt(a.clone(), a.clone()), 0, "op_gt(a.clone(), a.clone()).eval(vm) == value(0)");
  SELF_CHECK(op_gte(b.clone(), a.clone()), 1, "op_gte(b.clone(), a.clone()).eval(vm) == value(1)");
  SELF_CHECK(op_gte(b.clone(), b.clone()), 1, "op_gte(b.clone(), b.clone()).eval(vm) == value(1)");
  SELF_CHECK(op_gte(a.clone(), b.clone()), 0, "op_gte(a.clone(), b.clone()).eval(vm) == value(0)");
  // A constant 10 must equal the bound value of column a, so a constant and a column value of the
  // same integer compare equal.
  SELF_CHECK(op_eq(std::make_unique<cnst>(10), a.clone()), 1,
             "op_eq(new cnst(10), a.clone()).eval(vm) == value(1)");
}
