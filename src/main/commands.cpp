/*
 * Carries out the prompt's file commands and the relation listing. run_command matches a line's
 * command word, splits its arguments with next_word and file_argument, and calls load_file,
 * import_file, save_relation or export_relation. The two writers hand a row formatter to
 * replace_file and turn its error code into a message through report_write. Readers of a relation
 * walk a rewound clone rather than the relation itself, and command_argument reuses the same word
 * splitting to tell completion what is being typed.
 */
#include "main/commands.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "csv/read_csv.h"
#include "csv/write_csv.h"
#include "input/diag.h"
#include "input/line_input.h"
#include "input/tokenize.h"
#include "main/driver.h"
#include "main/output.h"

namespace {

// Reports a failed replace_file for command: the format's refusal, or the path and the reason.
bool report_write(std::string_view command, const alg::root& rel, const std::string& path,
                  int error, std::string_view refusal) {
  if (error == 0) return true;
  // ECANCELED is taken as the format's refusal and reported with the relation's name; any other
  // code is a system error, named with strerror.
  if (error == ECANCELED) {
    diag(std::string(command) + ": relation " + quoted(rel.name()) + " " + std::string(refusal));
  } else {
    diag(std::string(command) + ": cannot write " + quoted(path) + ": " + std::strerror(error));
  }
  return false;
}

// Appends row as a row line of the input file; false when the format cannot hold it.
bool add_row_line(const tuple& row, std::string& line) {
  std::size_t written = row.size();
  while (written > 0 && row[written - 1].is_null()) --written;
  if (written == 0) return false;  // an empty line would end the block
  for (std::size_t i = 0; i < written; ++i) {
    if (i > 0) line += ',';
    const value& v = row[i];
    if (v.is_null()) return false;
    if (v.is_int()) {
      line += std::to_string(v.as_int());
      continue;
    }
    const std::string_view s = v.as_string();
    // There is no escaping, so a quote or a line break inside a string would break the row line;
    // the row is refused instead.
    if (s.find_first_of("'\n") != std::string_view::npos) return false;
    line += '\'';
    line += s;
    line += '\'';
  }
  line += '\n';
  return true;
}

// Writes the name line, an empty line and a scheme line such as r(A int,B char(10)), then one line
// per row and a closing empty line; returns false at the first row that cannot be written.
bool write_input_file(const alg::root& rel, std::ostream& out) {
  std::string line = rel.name() + "\n\n" + rel.name() + "(";
  for (int i = 0; i < rel.col_count(); ++i) {
    if (i > 0) line += ',';
    line += rel.col_name(i) + " " + rel.col_type(i);
  }
  line += ")\n";
  out << line;
  // rel is const, so its rows are read from a rewound clone, which leaves rel's own position where
  // it was.
  const std::unique_ptr<alg::root> rows = rel.clone();
  rows->rewind();
  tuple row;
  while (rows->next(row)) {
    line.clear();
    if (!add_row_line(row, line)) return false;
    out << line;
  }
  out << '\n';
  return true;
}

bool is_blank(char c) { return c == ' '; }

// The next word of rest (up to a blank), and rest after it and its blanks.
std::string_view next_word(std::string_view& rest) {
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  // Only a space counts as blank, so a tab belongs to the word; for rest = "  r  out.txt" the word
  // is r and rest becomes out.txt.
  std::size_t end = 0;
  while (end < rest.size() && !is_blank(rest[end])) ++end;
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  return word;
}

// The rest of a command line as a file name: without the blanks at its ends.
std::string file_argument(std::string_view rest) {
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && is_blank(rest.back())) rest.remove_suffix(1);
  return std::string(rest);
}

// The arguments NAME FILE of a command; false after the message when one is missing.
bool name_and_file(std::string_view command, std::string_view rest, std::string& name,
                   std::string& file) {
  name = next_word(rest);
  // The file name is all of the rest, so it may hold inner spaces: "@save r my file.csv" names my
  // file.csv.
  file = file_argument(rest);
  if (name.empty() || file.empty()) {
    diag(std::string(command) + ": expected a relation name and a file name");
    return false;
  }
  return true;
}

// The relation called name; nullptr after "<command>: unknown relation".
std::unique_ptr<alg_cnst> find_relation(std::string_view command, const std::string& name,
                                        const catalog& relations) {
  std::unique_ptr<alg_cnst> rel = relations.find(name);
  if (!rel) diag(std::string(command) + ": unknown relation " + quoted(name));
  return rel;
}

void list_relations(const catalog& relations, std::ostream& out) {
  relations.for_each([&out](const alg_cnst& rel) {
    // Prints 1 row, but 0 rows and 2 rows.
    const std::size_t count = rel.stored_rows()->size();
    out << table_header(rel) << ": " << count << (count == 1 ? " row\n" : " rows\n");
  });
  out.flush();
}

// The command word of line when line is that word alone or followed by a blank.
bool is_command(std::string_view line, std::string_view word) {
  // "@load" and "@load f" match @load; "@loadx" does not.
  return line.starts_with(word) && (line.size() == word.size() || is_blank(line[word.size()]));
}

}  // namespace

bool open_input(const char* path, std::ifstream& file, struct stat& info) {
  // A directory is refused before opening; a failed stat is left for the open to report.
  if (::stat(path, &info) == 0 && S_ISDIR(info.st_mode)) return false;
  file.open(path, std::ios::in | std::ios::binary);
  return file.is_open();
}

std::unique_ptr<alg_cnst> materialise(const alg::root& rel, std::string name) {
  std::vector<std::string> col_names;
  std::vector<std::string> col_types;
  for (int i = 0; i < rel.col_count(); ++i) {
    col_names.push_back(rel.col_name(i));
    col_types.push_back(rel.col_type(i));
  }
  row_store rows;
  const std::unique_ptr<alg::root> source = rel.clone();
  source->rewind();
  tuple row;
  while (source->next(row)) rows.append(row);
  return std::make_unique<alg_cnst>(name, col_names, col_types, std::move(rows));
}

bool load_file(const std::string& path, catalog& relations, std::ostream& out) {
  std::ifstream file;
  struct stat info {};
  if (!open_input(path.c_str(), file, info)) {
    diag("failed to open input file");
    return false;
  }
  line_reader in(file.rdbuf());
  std::string_view query;
  // As at start-up: the query line and exactly one character after it.
  if (!in.next_line(query) || in.next_char() < 0) return true;
  return load_relations(in, out, relations);
}

bool import_file(const std::string& name, const std::string& path, catalog& relations,
                 std::ostream& out) {
  std::ifstream file;
  struct stat info {};
  if (!open_input(path.c_str(), file, info)) {
    diag("failed to open input file");
    return false;
  }
  std::unique_ptr<alg_cnst> rel = read_csv(*file.rdbuf(), name);
  if (!rel) return false;
  // The relation is echoed before it replaces any relation of the same name.
  out << *rel << '\n';
  out.flush();
  relations.assign(*rel);
  return true;
}

bool save_relation(const alg::root& rel, const std::string& path) {
  const int error =
      replace_file(path, [&rel](std::ostream& out) { return write_input_file(rel, out); });
  return report_write("save", rel, path, error, "holds a value the file format cannot hold");
}

bool export_relation(const alg::root& rel, const std::string& path) {
  const int error = replace_file(path, [&rel](std::ostream& out) { return write_csv(rel, out); });
  return report_write("export", rel, path, error, "holds a row with more values than columns");
}

bool run_command(std::string_view line, catalog& relations, std::ostream& out) {
  if (line == "@relations") {
    list_relations(relations, out);
    return true;
  }
  std::string name;
  std::string file;
  if (is_command(line, "@load")) {
    // 5 is the length of "@load"; is_command has ensured that what follows is a blank or nothing.
    file = file_argument(line.substr(5));
    if (file.empty()) {
      diag("load: expected a file name");
    } else {
      load_file(file, relations, out);
    }
    return true;
  }
  if (is_command(line, "@import")) {
    if (!name_and_file("import", line.substr(7), name, file)) return true;
    if (!is_name(name)) {
      diag("import: invalid relation name " + quoted(name));
      return true;
    }
    import_file(name, file, relations, out);
    return true;
  }
  // save and export share one path; command.size() + 1 skips the @ and the word, 5 for @save and 7
  // for @export.
  for (const bool save : {true, false}) {
    const std::string_view command = save ? "save" : "export";
    if (!is_command(line, save ? "@save" : "@export")) continue;
    if (!name_and_file(command, line.substr(command.size() + 1), name, file)) return true;
    if (const std::unique_ptr<alg_cnst> rel = find_relation(command, name, relations)) {
      // The write's result is not needed here: a failure has already printed its message, and the
      // line counts as handled either way.
      save ? save_relation(*rel, file) : export_relation(*rel, file);
    }
    return true;
  }
  // false leaves the line to the view commands and the query parser.
  return false;
}

argument_kind command_argument(std::string_view before) {
  // An argument is begun only after a blank: in "@save r" the name is still being typed, "@save "
  // asks for a relation (one word) and "@save r " for a file (two words); @import wants its file
  // after its name, so only at two words.
  if (before.empty() || !is_blank(before.back())) return argument_kind::other;
  std::vector<std::string_view> words;
  for (std::string_view rest = before; !rest.empty();) words.push_back(next_word(rest));
  if (words.empty()) return argument_kind::other;
  const std::string_view command = words.front();
  const std::size_t typed = words.size();
  if (command == "@load") return typed == 1 ? argument_kind::file : argument_kind::other;
  if (command == "@import") return typed == 2 ? argument_kind::file : argument_kind::other;
  if (command == "@save" || command == "@export") {
    if (typed == 1) return argument_kind::relation;
    if (typed == 2) return argument_kind::file;
  }
  return argument_kind::other;
}
