// The condition parser: text such as AND(EQ(a,1),NOT(LT(b,'x'))) to a condition tree.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "input/tokenize.h"
#include "logexpr/logexpr.h"

// Texts whose parentheses nest deeper than this are refused before parsing, so that no input
// can exhaust the stack: 1000, or less when the stack the process may grow to would not hold
// parsing, running and drawing a plan that deep.
std::size_t max_nesting();

// The condition tree of text, owned by the caller, or nullptr after writing the reasons to the
// error stream: the innermost fault first, then one line for each enclosing call.
[[nodiscard]] std::unique_ptr<logexpr::root> parse_logexpr(std::string_view text);

// The same for a text inside a larger one that the caller has indexed and checked for depth.
[[nodiscard]] std::unique_ptr<logexpr::root> parse_logexpr(std::string_view text,
                                                           const paren_index& parens);

// For text whose first token is a call: reads the call's parameter list into items and returns
// true, or returns false after the message when text goes on after the list's ")".
// REQUIRES: pos is on the call's "(" (where tokenize leaves it); parens indexes text.
bool read_call_list(std::string_view text, std::size_t& pos, std::vector<std::string_view>& items,
                    const paren_index& parens);

// The condition keywords (EQ, AND, NOT, ...), in no particular order.
std::vector<std::string_view> condition_keyword_names();
