// The start-up check of the comparison operators.
#pragma once

#include "logexpr/logexpr.h"

// How a check evaluates its tree; a test replaces it to show that a faulty operator is caught.
using self_test_eval = value (*)(const logexpr::root& tree, const vm& bindings);

// Evaluates fixed conditions over a = 10 and b = 20 through eval, which runs the evaluation a
// selection runs (eval_row). Returns silently when all hold; otherwise
// writes an assertion report naming the failed check, this file and the line, and aborts. Runs
// in every build type.
void self_test();
void self_test(self_test_eval evaluate);
