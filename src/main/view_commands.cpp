/*
 * Handles the view commands typed at the prompt: @sql writes a query as an SQL statement, @explain
 * writes a query's measured plan and then its result, and @format shows or switches the table
 * layout. run_view_command chooses the command by its word, and write_result writes a relation in
 * the layout that @format keeps.
 */
#include "main/view_commands.h"

#include <memory>

#include "alg/aligned.h"
#include "alg/distinct.h"
#include "explain/explain.h"
#include "input/diag.h"
#include "parser/parse_algexpr.h"
#include "sql/sql.h"

namespace {

constexpr std::string_view sql_command = "@sql";
constexpr std::string_view explain_command = "@explain";
constexpr std::string_view format_command = "@format";

// The text after the command word and one blank, when line starts with them.
bool argument(std::string_view line, std::string_view command, std::string_view& rest) {
  // A blank must follow the word, so "@format" alone or "@formatx y" fails here; run_view_command
  // matches the bare "@format" by equality.
  if (!line.starts_with(command) || line.size() <= command.size() || line[command.size()] != ' ') {
    return false;
  }
  rest = line.substr(command.size() + 1);
  return true;
}

void write_explained(std::string_view query, const catalog& relations, bool distinct,
                     const table_layout& layout, std::ostream& out) {
  std::unique_ptr<alg::root> plan = parse_algexpr(query, relations, explain::measure);
  if (!plan) {
    diag("parser: failed");
    return;
  }
  // The duplicate removal is passed through explain::measure too, so the added node gets counted
  // like the parsed ones.
  if (distinct) plan = explain::measure(std::make_unique<alg_distinct>(std::move(plan)));
  // The counts come from a first run; the table is printed from a second one, so the result
  // is never held whole for the plan's sake.
  explain::run(*plan);
  explain::write_plan(out, *plan);
  out << '\n';
  write_result(out, *plan, layout);
}

void switch_layout(std::string_view word, table_layout& layout, std::ostream& out) {
  // An empty word only reports the layout, and any other word is rejected with layout unchanged.
  // For example, "plain" sets aligned to false and writes "'format' is now plain".
  if (word == "aligned" || word == "plain") {
    layout.aligned = word == "aligned";
  } else if (!word.empty()) {
    diag("format: unknown layout " + quoted(word) + " (aligned or plain)");
    return;
  }
  out << "'format' is " << (word.empty() ? "" : "now ") << (layout.aligned ? "aligned" : "plain")
      << '\n';
}

}  // namespace

bool write_sql(std::string_view query, const catalog& relations, bool distinct, std::ostream& out) {
  const std::unique_ptr<alg::root> plan = parse_algexpr(query, relations);
  if (!plan) {
    diag("parser: failed");
    return false;
  }
  const std::optional<std::string> text = sql::statement(*plan, distinct);
  // When there is no statement, nothing is written and false is returned, as for a failed parse.
  if (text) out << *text;
  return text.has_value();
}

bool run_view_command(std::string_view line, const catalog& relations, bool distinct,
                      table_layout& layout, std::ostream& out) {
  // A failed command still returns true, because the line was a view command. "@format " with
  // nothing after the blank reports the layout, like "@format".
  std::string_view rest;
  if (argument(line, sql_command, rest)) {
    write_sql(rest, relations, distinct, out);
  } else if (argument(line, explain_command, rest)) {
    write_explained(rest, relations, distinct, layout, out);
  } else if (line == format_command) {
    switch_layout("", layout, out);
  } else if (argument(line, format_command, rest)) {
    switch_layout(rest, layout, out);
  } else {
    return false;
  }
  return true;
}

void write_result(std::ostream& out, const alg::root& rel, const table_layout& layout) {
  if (layout.aligned) {
    write_aligned(out, rel);
  } else {
    out << rel;
  }
  out << '\n';
}
