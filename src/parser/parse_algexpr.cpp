#include "parser/parse_algexpr.h"

#include <string>
#include <vector>

#include "alg/binary.h"
#include "alg/unary.h"
#include "input/diag.h"
#include "input/tokenize.h"
#include "parser/parse_logexpr.h"

namespace {

using plan = std::unique_ptr<alg::root>;

std::string str(std::string_view s) { return std::string(s); }

class query_parser {
 public:
  query_parser(const catalog& relations, const paren_index& parens)
      : relations_(relations), parens_(parens) {}

  plan parse(std::string_view text) const;

 private:
  plan rename(const std::vector<std::string_view>& items) const;
  plan project(const std::vector<std::string_view>& items) const;
  plan select(const std::vector<std::string_view>& items) const;
  plan binary(std::string_view name, const std::vector<std::string_view>& items) const;

  const catalog& relations_;
  const paren_index& parens_;
};

plan query_parser::parse(std::string_view text) const {
  std::size_t pos = 0;
  std::string_view token;
  std::vector<std::string_view> items;
  const token_kind kind = tokenize(text, pos, token, items, &parens_);
  if (kind == tok_name) {
    // The text after a relation name is not examined.
    auto it = relations_.find(token);
    if (it == relations_.end()) {
      diag("parser: unknown relation " + quoted(token));
      return nullptr;
    }
    return it->second->clone();
  }
  if (kind != tok_call) {
    diag("parser: unexpected token");
    return nullptr;
  }

  const std::string_view name = token;
  tokenize(text, pos, token, items, &parens_);  // the "(" at pos: the parameter list
  if (pos < text.size()) {
    diag("parser: after " + quoted(text.substr(0, pos)) + " unexpected " +
         quoted(text.substr(pos)));
    return nullptr;
  }
  if (name == "rename") return rename(items);
  if (name == "project") return project(items);
  if (name == "select") return select(items);
  if (name == "product" || name == "union" || name == "minus") return binary(name, items);
  diag("parser: unknown function " + quoted(name));
  return nullptr;
}

plan query_parser::rename(const std::vector<std::string_view>& items) const {
  if (items.size() != 2) {
    diag("parser: rename needs 2 parameters");
    return nullptr;
  }
  plan input = parse(items[0]);
  if (!input) return nullptr;

  std::size_t pos = 0;
  std::string_view new_name;
  std::vector<std::string_view> names;
  if (tokenize(items[1], pos, new_name, names, &parens_) != tok_call) {
    diag("parser: rename expects a scheme for 2nd parameter (name error)");
    return nullptr;
  }
  std::string_view ignored;
  tokenize(items[1], pos, ignored, names, &parens_);  // text after its ")" is not examined
  if (static_cast<int>(names.size()) != input->col_count()) {
    diag("parser: rename needs " + std::to_string(input->col_count()) + " column names, not " +
         std::to_string(names.size()));
    return nullptr;
  }
  return std::make_unique<alg_rename>(std::move(input), str(new_name),
                                      std::vector<std::string>(names.begin(), names.end()));
}

plan query_parser::project(const std::vector<std::string_view>& items) const {
  if (items.size() < 2) return nullptr;
  plan input = parse(items[0]);
  if (!input) return nullptr;

  std::vector<std::string> names;
  std::vector<std::string_view> unused;
  for (std::size_t i = 1; i < items.size(); ++i) {
    std::size_t pos = 0;
    std::string_view token;
    const token_kind kind = tokenize(items[i], pos, token, unused, &parens_);
    if (kind != tok_name) {
      diag("parser: project needs a column name for parameter #" + std::to_string(i + 1) +
           ", not " + std::to_string(static_cast<int>(kind)));
      return nullptr;
    }
    names.emplace_back(token);
  }
  std::vector<int> positions = first_positions(*input, names);
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (positions[k] < 0) {
      diag("parser: unknown column " + quoted(names[k]));
      return nullptr;
    }
  }
  return std::make_unique<alg_project>(std::move(input), std::move(positions));
}

plan query_parser::select(const std::vector<std::string_view>& items) const {
  if (items.size() != 2) return nullptr;
  plan input = parse(items[0]);
  if (!input) return nullptr;
  auto condition = parse_logexpr(items[1], parens_);
  if (!condition) return nullptr;
  return std::make_unique<alg_select>(std::move(input), std::move(condition));
}

plan query_parser::binary(std::string_view name, const std::vector<std::string_view>& items) const {
  if (items.size() != 2) {
    diag("parser: " + str(name) + " needs 2 parameters");
    return nullptr;
  }
  plan left = parse(items[0]);
  if (!left) return nullptr;
  plan right = parse(items[1]);
  if (!right) return nullptr;
  if (name == "product") return std::make_unique<alg_product>(std::move(left), std::move(right));

  if (left->col_count() != right->col_count()) {
    diag("parser: " + str(name) + " needs inputs with the same number of columns, not " +
         std::to_string(left->col_count()) + " and " + std::to_string(right->col_count()));
    return nullptr;
  }
  if (name == "union") return std::make_unique<alg_union>(std::move(left), std::move(right));
  return std::make_unique<alg_minus>(std::move(left), std::move(right));
}

}  // namespace

std::unique_ptr<alg::root> parse_algexpr(std::string_view text, const catalog& relations) {
  const paren_index parens(text);
  if (parens.depth() > max_nesting()) {
    diag("parser: nesting too deep");
    return nullptr;
  }
  return query_parser(relations, parens).parse(text);
}
