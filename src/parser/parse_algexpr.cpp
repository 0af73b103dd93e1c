/*
 * Turns query text into a tree of algebra nodes by recursive descent. query_parser::parse reads
 * one token. A relation name yields the catalog's copy. A call is looked up in query_operators:
 * the entry's rule decides how the parameter texts are read into an operands record, and its
 * builder moves that record into the new node. The read_* methods call parse again for each nested
 * relation, so inputs are built and passed through the hook before the node that reads them. Any
 * failure returns nullptr after its message, and the partial operands free whatever they already
 * hold.
 */
#include "parser/parse_algexpr.h"

#include <set>
#include <string>
#include <vector>

#include "alg/binary.h"
#include "alg/divide.h"
#include "alg/join.h"
#include "alg/unary.h"
#include "input/diag.h"
#include "input/tokenize.h"
#include "parser/parse_logexpr.h"

namespace {

using plan = std::unique_ptr<alg::root>;

// Makes an owned string from a view so that it can be joined with + when messages are built.
std::string str(std::string_view s) { return std::string(s); }

// How an operator's parameters are read (query_parser::read_parameters says what each means).
enum class parameter_rule {
  two_relations,             // r,s
  two_relations_same_width,  // r,s with as many columns as r
  relation_and_columns,      // r,A1,...,Ak
  relation_and_scheme,       // r,s(B1,...,Bn)
  relation_and_condition,    // r,F
  join_relations,            // r,s or r,s,F
  dividend_and_divisor,      // r,s where r has every column name of s, and one more
};

// What the parameters were read into; each rule fills its own part.
struct operands {
  // The relation parsed from the first parameter; builders move it out, so one operands record
  // serves a single build.
  plan left;
  plan right;
  // Positions in left's columns, one per projected parameter in the order written; nothing rejects
  // a repeated name, so project(r,a,a) gives two equal positions.
  std::vector<int> columns;
  std::string new_name;
  std::vector<std::string> new_col_names;
  // Filled by select and by a join with three parameters; make_join takes an empty condition to
  // mean a natural join.
  std::unique_ptr<logexpr::root> condition;
};

using builder = plan (*)(operands&);

template <class Node>
plan make_binary(operands& o) {
  return std::make_unique<Node>(std::move(o.left), std::move(o.right));
}
// The natural joins differ only in the join_kind handed to alg_join; semijoin, antijoin and the
// outer joins all come here without a condition.
template <join_kind Kind>
plan make_natural_join(operands& o) {
  return std::make_unique<alg_join>(std::move(o.left), std::move(o.right), Kind);
}
// A join with two parameters is the natural inner join; with a third it is an alg_join on that
// condition.
plan make_join(operands& o) {
  if (!o.condition) return make_natural_join<join_kind::inner>(o);
  return std::make_unique<alg_join>(std::move(o.left), std::move(o.right), std::move(o.condition));
}
plan make_project(operands& o) {
  return std::make_unique<alg_project>(std::move(o.left), std::move(o.columns));
}
plan make_rename(operands& o) {
  return std::make_unique<alg_rename>(std::move(o.left), std::move(o.new_name),
                                      std::move(o.new_col_names));
}
plan make_select(operands& o) {
  return std::make_unique<alg_select>(std::move(o.left), std::move(o.condition));
}

// One table entry: how the parameters are read, and which builder turns the filled operands into
// the node.
struct query_operator {
  std::string_view name;
  parameter_rule rule;
  builder build;
};

// Every query operator: a new one is its node class and a line here.
constexpr query_operator query_operators[] = {
    {"union", parameter_rule::two_relations_same_width, make_binary<alg_union>},
    {"minus", parameter_rule::two_relations_same_width, make_binary<alg_minus>},
    {"product", parameter_rule::two_relations, make_binary<alg_product>},
    {"project", parameter_rule::relation_and_columns, make_project},
    {"rename", parameter_rule::relation_and_scheme, make_rename},
    {"select", parameter_rule::relation_and_condition, make_select},
    {"intersect", parameter_rule::two_relations_same_width, make_binary<alg_intersect>},
    {"join", parameter_rule::join_relations, make_join},
    {"semijoin", parameter_rule::two_relations, make_natural_join<join_kind::semi>},
    {"antijoin", parameter_rule::two_relations, make_natural_join<join_kind::anti>},
    {"divide", parameter_rule::dividend_and_divisor, make_binary<alg_divide>},
    {"leftjoin", parameter_rule::two_relations, make_natural_join<join_kind::left>},
    {"rightjoin", parameter_rule::two_relations, make_natural_join<join_kind::right>},
    {"fulljoin", parameter_rule::two_relations, make_natural_join<join_kind::full>},
};

// Linear search by exact, case-sensitive name, so Union(r,s) is unknown; nullptr is reported by
// parse as an unknown function.
const query_operator* find_operator(std::string_view name) {
  for (const query_operator& op : query_operators) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

// Holds only references: the catalog, the parenthesis index of the whole query text and the hook
// must outlive the parser, as they do inside parse_algexpr. That one index is used by every nested
// parse of a parameter text.
class query_parser {
 public:
  query_parser(const catalog& relations, const paren_index& parens, const node_hook& hook)
      : relations_(relations), parens_(parens), hook_(hook) {}

  plan parse(std::string_view text) const;

 private:
  // Reads items by op's rule into o; false after the messages (or silently, see below).
  bool read_parameters(const query_operator& op, const std::vector<std::string_view>& items,
                       operands& o) const;
  bool read_relations(std::string_view name, bool same_width,
                      const std::vector<std::string_view>& items, operands& o) const;
  bool read_columns(const std::vector<std::string_view>& items, operands& o) const;
  bool read_scheme(const std::vector<std::string_view>& items, operands& o) const;
  bool read_condition(const std::vector<std::string_view>& items, operands& o) const;
  bool read_join(const std::vector<std::string_view>& items, operands& o) const;
  bool read_division(const std::vector<std::string_view>& items, operands& o) const;

  // An empty hook leaves the node as it is.
  plan hooked(plan node) const { return hook_ ? hook_(std::move(node)) : std::move(node); }

  const catalog& relations_;
  const paren_index& parens_;
  const node_hook& hook_;
};

// Parses one relation expression, the whole query or a single parameter of an enclosing call;
// tokenize gives the first token and leaves pos where it stopped.
plan query_parser::parse(std::string_view text) const {
  std::size_t pos = 0;
  std::string_view token;
  std::vector<std::string_view> items;
  const token_kind kind = tokenize(text, pos, token, items, &parens_);
  if (kind == tok_name) {
    // The text after a relation name is not examined.
    std::unique_ptr<alg_cnst> rel = relations_.find(token);
    if (!rel) {
      diag("parser: unknown relation " + quoted(token));
      return nullptr;
    }
    return hooked(std::move(rel));
  }
  if (kind != tok_call) {
    diag("parser: unexpected token");
    return nullptr;
  }

  const std::string_view name = token;
  // The list is read before the name is looked up, so for foo(r)x the trailing x is reported, not
  // the unknown foo.
  if (!read_call_list(text, pos, items, parens_)) return nullptr;
  const query_operator* op = find_operator(name);
  if (op == nullptr) {
    diag("parser: unknown function " + quoted(name));
    return nullptr;
  }
  operands o;
  // On failure o still owns any input already parsed, and that input is freed when o goes out of
  // scope.
  if (!read_parameters(*op, items, o)) return nullptr;
  return hooked(op->build(o));
}

bool query_parser::read_parameters(const query_operator& op,
                                   const std::vector<std::string_view>& items, operands& o) const {
  switch (op.rule) {
    case parameter_rule::two_relations:
      return read_relations(op.name, false, items, o);
    case parameter_rule::two_relations_same_width:
      return read_relations(op.name, true, items, o);
    case parameter_rule::relation_and_columns:
      return read_columns(items, o);
    case parameter_rule::relation_and_scheme:
      return read_scheme(items, o);
    case parameter_rule::relation_and_condition:
      return read_condition(items, o);
    case parameter_rule::join_relations:
      return read_join(items, o);
    case parameter_rule::dividend_and_divisor:
      return read_division(items, o);
  }
  return false;
}

// name appears only in messages. Both inputs are parsed before the width check, so a fault inside
// either is reported first; union of a 2-column and a 3-column relation says "not 2 and 3".
bool query_parser::read_relations(std::string_view name, bool same_width,
                                  const std::vector<std::string_view>& items, operands& o) const {
  if (items.size() != 2) {
    diag("parser: " + str(name) + " needs 2 parameters");
    return false;
  }
  o.left = parse(items[0]);
  if (!o.left) return false;
  o.right = parse(items[1]);
  if (!o.right) return false;
  if (same_width && o.left->col_count() != o.right->col_count()) {
    diag("parser: " + str(name) + " needs inputs with the same number of columns, not " +
         std::to_string(o.left->col_count()) + " and " + std::to_string(o.right->col_count()));
    return false;
  }
  return true;
}

bool query_parser::read_columns(const std::vector<std::string_view>& items, operands& o) const {
  // A projection without columns fails without a message of its own; the caller's "parser
  // failed" is all that is said.
  if (items.size() < 2) return false;
  o.left = parse(items[0]);
  if (!o.left) return false;

  // Every parameter is checked to be a name before any name is looked up. The names are read
  // twice rather than kept, so that a projection of millions of columns costs a position each.
  std::vector<std::string_view> unused;
  auto column_name = [&](std::size_t i, std::string_view& token) {
    std::size_t pos = 0;
    return tokenize(items[i], pos, token, unused, &parens_);
  };
  std::string_view token;
  for (std::size_t i = 1; i < items.size(); ++i) {
    const token_kind kind = column_name(i, token);
    if (kind != tok_name) {
      // i counts the relation parameter too, so in project(r,a,3) the 3 is item 2 and is reported
      // as parameter #3; the kind is printed as its enum number.
      diag("parser: project needs a column name for parameter #" + std::to_string(i + 1) +
           ", not " + std::to_string(static_cast<int>(kind)));
      return false;
    }
  }
  const column_positions positions(*o.left);
  o.columns.reserve(items.size() - 1);
  for (std::size_t i = 1; i < items.size(); ++i) {
    // The kinds were checked in the first pass, so here only the token is used.
    column_name(i, token);
    // first gives the earliest column of that name, so when the input has two columns with the
    // same name, the first one is projected.
    const int at = positions.first(token);
    if (at < 0) {
      diag("parser: unknown column " + quoted(token));
      return false;
    }
    o.columns.push_back(at);
  }
  return true;
}

bool query_parser::read_scheme(const std::vector<std::string_view>& items, operands& o) const {
  if (items.size() != 2) {
    diag("parser: rename needs 2 parameters");
    return false;
  }
  o.left = parse(items[0]);
  if (!o.left) return false;

  std::size_t pos = 0;
  std::string_view new_name;
  std::vector<std::string_view> names;
  // The second parameter must itself have the form of a call: its name becomes the new relation
  // name and its list the column names, as in rename(r,t(x,y)) for a two-column r.
  if (tokenize(items[1], pos, new_name, names, &parens_) != tok_call) {
    diag("parser: rename expects a scheme for 2nd parameter (name error)");
    return false;
  }
  std::string_view ignored;
  tokenize(items[1], pos, ignored, names, &parens_);  // text after its ")" is not examined
  // For r with 3 columns, t(x,y) fails with "needs 3 column names, not 2".
  if (static_cast<int>(names.size()) != o.left->col_count()) {
    diag("parser: rename needs " + std::to_string(o.left->col_count()) + " column names, not " +
         std::to_string(names.size()));
    return false;
  }
  o.new_name = str(new_name);
  // The names are copied into owned strings because the views point into the query text.
  o.new_col_names.assign(names.begin(), names.end());
  return true;
}

bool query_parser::read_condition(const std::vector<std::string_view>& items, operands& o) const {
  // A selection without exactly two parameters fails without a message of its own; the
  // caller's "parser failed" is all that is said.
  if (items.size() != 2) return false;
  o.left = parse(items[0]);
  if (!o.left) return false;
  // The condition uses the index of the whole text. Its own messages explain a failure, and its
  // column names are not checked against the input here.
  o.condition = parse_logexpr(items[1], parens_);
  return o.condition != nullptr;
}

bool query_parser::read_join(const std::vector<std::string_view>& items, operands& o) const {
  if (items.size() != 2 && items.size() != 3) {
    diag("parser: join needs 2 or 3 parameters");
    return false;
  }
  o.left = parse(items[0]);
  if (!o.left) return false;
  o.right = parse(items[1]);
  if (!o.right) return false;
  // With two parameters o.condition stays empty, which make_join reads as a natural inner join.
  if (items.size() == 2) return true;
  o.condition = parse_logexpr(items[2], parens_);
  return o.condition != nullptr;
}

bool query_parser::read_division(const std::vector<std::string_view>& items, operands& o) const {
  // divide(r,s) takes exactly two relation parameters, and their widths may differ; the name
  // checks follow.
  if (!read_relations("divide", false, items, o)) return false;
  std::vector<std::string> divisor_names;
  for (int j = 0; j < o.right->col_count(); ++j) divisor_names.push_back(o.right->col_name(j));
  // Each divisor column must name a column of the dividend: with r(a,b) and s(c), c is not found
  // and divide fails.
  const std::vector<int> found = first_positions(*o.left, divisor_names);
  for (std::size_t j = 0; j < found.size(); ++j) {
    if (found[j] < 0) {
      diag("parser: divide needs the column " + quoted(divisor_names[j]) + " in its first input");
      return false;
    }
  }
  // The quotient has the columns of the first input whose name the second lacks.
  const std::set<std::string> divisor(divisor_names.begin(), divisor_names.end());
  // At least one dividend column must remain for the quotient: r(a,b) divided by s(b) keeps a,
  // while r(b) divided by s(b) fails.
  bool quotient_column = false;
  for (int i = 0; i < o.left->col_count(); ++i) {
    quotient_column = quotient_column || divisor.count(o.left->col_name(i)) == 0;
  }
  if (!quotient_column) {
    diag("parser: divide needs a column of its first input that is not in its second");
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<alg::root> parse_algexpr(std::string_view text, const catalog& relations,
                                         const node_hook& hook) {
  // The index is built once over the whole text and checked against max_nesting before parse
  // starts, so the recursion is never entered for text nested too deeply.
  const paren_index parens(text);
  if (parens.depth() > max_nesting()) {
    diag("parser: nesting too deep");
    return nullptr;
  }
  return query_parser(relations, parens, hook).parse(text);
}

// Follows the order of query_operators, so adding a line to the table also adds its name here.
std::vector<std::string_view> query_operator_names() {
  std::vector<std::string_view> names;
  for (const query_operator& op : query_operators) names.push_back(op.name);
  return names;
}
