/*
 * Turns condition text into a tree of logexpr nodes by recursive descent, and sets the nesting
 * limit that both parsers check before they recurse. parse_logexpr reads one token. A name, number
 * or string becomes a leaf. A call is looked up in keywords, where NOT takes one operand and every
 * other keyword takes two, each parsed by a recursive call. When an operand fails, its caller adds
 * its own line, so the messages run from the innermost fault outward. read_call_list is shared
 * with the query parser and rejects text after a call's closing parenthesis.
 */
#include "parser/parse_logexpr.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "input/diag.h"

namespace {

using logexpr::root;
using builder = std::unique_ptr<root> (*)(std::unique_ptr<root>, std::unique_ptr<root>);

// The builder for every two-operand keyword; the new node takes ownership of both operands.
template <class Node>
std::unique_ptr<root> make(std::unique_ptr<root> left, std::unique_ptr<root> right) {
  return std::make_unique<Node>(std::move(left), std::move(right));
}

struct keyword {
  std::string_view name;
  builder build;  // nullptr for NOT, the one keyword with a single parameter
};

constexpr keyword keywords[] = {
    {"EQ", make<logexpr::op_eq>},   {"NEQ", make<logexpr::op_neq>}, {"LT", make<logexpr::op_lt>},
    {"LTE", make<logexpr::op_lte>}, {"GT", make<logexpr::op_gt>},   {"GTE", make<logexpr::op_gte>},
    {"AND", make<logexpr::op_and>}, {"OR", make<logexpr::op_or>},   {"NOT", nullptr},
};

// Exact, case-sensitive match, so eq(a,1) is an unknown function.
const keyword* find_keyword(std::string_view name) {
  for (const keyword& k : keywords) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

std::string str(std::string_view s) { return std::string(s); }

// A column name, an integer or a string constant; nullptr after the message for an integer
// out of range.
std::unique_ptr<root> parse_leaf(token_kind kind, std::string_view token) {
  if (kind == tok_name) return std::make_unique<logexpr::var>(str(token));
  if (kind == tok_string) return std::make_unique<logexpr::cnst>(value(token));
  // Any kind reaching here is a number, and it must fit an std::int32_t: 2147483647 becomes a
  // constant, while 2147483648 fails.
  std::int32_t number = 0;
  if (!number_value(token, number)) {
    diag("parser: integer " + quoted(token) + " is out of range");
    return nullptr;
  }
  return std::make_unique<logexpr::cnst>(number);
}

std::unique_ptr<root> parse_not(std::string_view name, const std::vector<std::string_view>& items,
                                const paren_index& parens) {
  if (items.size() != 1) {
    diag("parser: " + str(name) + " needs 1 parameter");
    return nullptr;
  }
  // The operand's own messages come first; the next line then names the NOT that enclosed it.
  auto operand = parse_logexpr(items[0], parens);
  if (!operand) {
    diag("parse_logexpr: " + str(name) + " parameter is not valid");
    return nullptr;
  }
  return std::make_unique<logexpr::op_not>(std::move(operand));
}

std::unique_ptr<root> parse_binary(const keyword& k, const std::vector<std::string_view>& items,
                                   const paren_index& parens) {
  if (items.size() != 2) {
    diag("parser: " + str(k.name) + " needs 2 parameters");
    return nullptr;
  }
  std::unique_ptr<root> operands[2];
  // Operands are parsed left to right and the first failure stops the call, so a bad first operand
  // hides any fault in the second.
  for (std::size_t i = 0; i < 2; ++i) {
    operands[i] = parse_logexpr(items[i], parens);
    if (!operands[i]) {
      diag("parser: " + str(k.name) + " parameter #" + std::to_string(i + 1) + " " +
           quoted(items[i]) + " is not valid");
      return nullptr;
    }
  }
  // k.build is set here, because the only keyword without a builder is handled by parse_not.
  return k.build(std::move(operands[0]), std::move(operands[1]));
}

}  // namespace

std::unique_ptr<logexpr::root> parse_logexpr(std::string_view text, const paren_index& parens) {
  std::size_t pos = 0;
  std::string_view token;
  std::vector<std::string_view> items;
  const token_kind kind = tokenize(text, pos, token, items, &parens);
  // The text must be exactly one leaf or one call; pos and items matter only for a call.
  if (kind == tok_name || kind == tok_number || kind == tok_string) return parse_leaf(kind, token);
  if (kind != tok_call) {
    diag("parser: unexpected token");
    return nullptr;
  }

  const std::string_view name = token;
  if (!read_call_list(text, pos, items, parens)) return nullptr;
  const keyword* k = find_keyword(name);
  if (k == nullptr) {
    diag("parser: unknown function " + quoted(name));
    return nullptr;
  }
  if (k->build == nullptr) return parse_not(name, items, parens);
  return parse_binary(*k, items, parens);
}

bool read_call_list(std::string_view text, std::size_t& pos, std::vector<std::string_view>& items,
                    const paren_index& parens) {
  std::string_view ignored;
  // tokenize reads the parenthesized list from pos into items and moves pos past its closing
  // parenthesis.
  tokenize(text, pos, ignored, items, &parens);
  // For EQ(a,1)x the message names EQ(a,1) as read and x as unexpected.
  if (pos < text.size()) {
    diag("parser: after " + quoted(text.substr(0, pos)) + " unexpected " +
         quoted(text.substr(pos)));
    return false;
  }
  return true;
}

std::size_t max_nesting() {
  // Computed on the first call only, from the soft stack limit, and kept for the life of the
  // process.
  static const std::size_t limit = [] {
    constexpr std::size_t deepest = 1000;
    // Each level of nesting costs up to about 800 bytes of stack on the deepest path (a
    // projection or a union, printed); twice that leaves room for the paths not measured. The
    // sanitizers' frames are several times larger.
#if defined(__SANITIZE_ADDRESS__)
    constexpr std::size_t per_level = 8192;
#else
    constexpr std::size_t per_level = 1600;
#endif
    // What the program's start and the outermost frames need.
    constexpr std::size_t base = std::size_t{64} << 10;
    struct rlimit stack {};
    // An unreadable or unlimited stack limit leaves the full 1000.
    if (::getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY) return deepest;
    const auto size = static_cast<std::size_t>(stack.rlim_cur);
    // With an 8 MiB limit, (8388608 - 65536) / 1600 gives 5201, which is capped at 1000; with 1
    // MiB, 983040 / 1600 gives 614; a limit of 64 KiB or less still allows depth 1.
    return size <= base ? 1 : std::min(deepest, (size - base) / per_level);
  }();
  return limit;
}

std::unique_ptr<logexpr::root> parse_logexpr(std::string_view text) {
  // The entry point for a condition on its own: the text is indexed once and refused when too
  // deep, before any recursion.
  const paren_index parens(text);
  if (parens.depth() > max_nesting()) {
    diag("parser: nesting too deep");
    return nullptr;
  }
  return parse_logexpr(text, parens);
}

// Follows the order of the keywords table, so adding a keyword also lists it here.
std::vector<std::string_view> condition_keyword_names() {
  std::vector<std::string_view> names;
  for (const keyword& k : keywords) names.push_back(k.name);
  return names;
}
