#include "main/driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "alg/distinct.h"
#include "csv/write_csv.h"
#include "dot/dot.h"
#include "input/diag.h"
#include "input/line_input.h"
#include "input/read_alg.h"
#include "input/tokenize.h"
#include "logexpr/self_test.h"
#include "main/commands.h"
#include "main/output.h"
#include "main/view_commands.h"
#include "parser/parse_algexpr.h"
#include "sql/sql.h"

namespace {

constexpr std::string_view out_of_memory = "out of memory";

constexpr std::string_view banner = "alg 1.0.0 - an interpreter for relational algebra";

constexpr std::string_view help_text =
    "Relation algebra:\n"
    "  union(r,s)\n"
    "  minus(r,s)\n"
    "  product(r,s)\n"
    "  project(r,A1,\u2026,Ak)\n"
    "  rename(r,s(B1,\u2026,Bn))\n"
    "  select(r,F)\n"
    "\n"
    "Logical conditions:\n"
    "  EQ(x,y), NEQ(x,y), LT(x,y), LTE(x,y), GT(x,y), GTE(x,y)\n"
    "  AND(F1,F2), OR(F1,F2), NOT(F1)\n"
    "\n"
    "Parser commands:\n"
    "  @quit, @distinct, @dot\n"
    "\n";

constexpr std::string_view file_help =
    "\n"
    "The input file holds a query on its first line, an empty line, and then relations:\n"
    "a scheme line such as r(A int,B char(10)), rows such as 1,'x', and an empty line.\n"
    "With an output file, the relations and the query's result are written there (given\n"
    "two more arguments, to standard output); with the input file alone, the result is\n"
    "followed by a prompt for more queries:\n"
    "  @quit ends, @distinct switches duplicate removal, @dot writes each plan to alg.dot.\n"
    "  NAME = QUERY keeps a result as the relation NAME; @relations lists the relations.\n"
    "  @load FILE reads the relations of another input file; @save NAME FILE writes one.\n"
    "  @import NAME FILE reads a CSV file with a header line; @export NAME FILE writes one.\n"
    "  @sql QUERY prints one SQL statement that computes the query: @sql select(r,EQ(A,1));\n"
    "  @explain QUERY runs it and first prints its plan with each node's rows and time;\n"
    "  @format aligned pads tables into columns for reading, @format plain as above.\n"
    "With -e (or --execute), only the result of each query given is printed, sorted and\n"
    "without duplicates (with --csv as CSV); the query line of the file is not run.\n"
    "With --sql, each query's SQL statement is printed instead, ready for SQLite:\n"
    "  alg --sql -e 'select(r,EQ(A,1))' input.txt | sqlite3 tables.sqlite\n"
    "A query is a relation name or an operator applied to queries:\n"
    "  union(r,s) minus(r,s) intersect(r,s) product(r,s) select(r,F)\n"
    "  project(r,A1,...,Ak) rename(r,s(B1,...,Bn))\n"
    "  join(r,s) join(r,s,F) semijoin(r,s) antijoin(r,s) divide(r,s)\n"
    "  leftjoin(r,s) rightjoin(r,s) fulljoin(r,s)\n";

void write_usage(std::ostream& err, std::string_view program) {
  err << banner << '\n'
      << "usage: " << program << " <input.txt> <output.txt>   (non-interactive)\n"
      << "       " << program << " <input.txt>                (interactive)\n";
  err.flush();
}

// The usage and the further forms of the command line.
void write_full_usage(std::ostream& out, std::string_view program) {
  write_usage(out, program);
  out << "       " << program
      << " <input.txt> <x> <y>        (non-interactive, to standard output)\n"
      << "       " << program
      << " [--csv | --sql] -e <query>... <input.txt> [<output.txt>]   (queries only)\n"
      << "       " << program << " --help | --version\n";
  out.flush();
}

// The plan and the result of one interactive query as a DOT graph in alg.dot, replaced whole
// (see replace_file), so no reader (nor a second prompt in the same directory) sees half a
// graph, and a failed write keeps the previous file. An alg.dot that could not be written to
// at all is passed over silently.
void write_dot_file(alg::root& rel) {
  struct stat existing {};
  if (::access(".", W_OK) != 0 || (::stat("alg.dot", &existing) == 0 &&
                                   (S_ISDIR(existing.st_mode) || ::access("alg.dot", W_OK) != 0))) {
    return;
  }
  const int error = replace_file("alg.dot", [&rel](std::ostream& dot) {
    dot << "digraph {\nstyle = bold;\n";
    rel.dot(dot);
    dot_table(dot, rel);
    dot << "}\n";
    return true;
  });
  if (error != 0) diag("failed to write alg.dot");
}

// Opens the output file and empties it, unless it is the input file itself (under any name):
// that is found before anything is truncated. Returns -1 after the message.
int open_output(const char* path, const struct stat& input) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    diag("failed to open output file");
    return -1;
  }
  struct stat output {};
  // Devices and pipes are written as they are; only a regular file is emptied first.
  if (::fstat(fd, &output) != 0 || !S_ISREG(output.st_mode)) return fd;
  if (output.st_dev == input.st_dev && output.st_ino == input.st_ino) {
    ::close(fd);
    diag("input and output are the same file");
    return -1;
  }
  if (::ftruncate(fd, 0) != 0) {
    ::close(fd);
    diag("failed to open output file");
    return -1;
  }
  return fd;
}

// How a run ended, before its output is known to be written.
enum class outcome {
  completed,  // a run without a prompt that did all it had to
  failed,     // a run that ended at a fault, after its message
  left,       // an interactive session that ended at @quit or the end of input
};

}  // namespace

namespace {
int run_main(int argc, char** argv);
}  // namespace

bool load_relations(line_reader& in, std::ostream& out, catalog& relations, bool echo) {
  // The file's relations share one piece of storage, which gives back its spare room at the end.
  auto data = std::make_shared<relation_data>();
  for (;;) {
    const std::unique_ptr<alg_cnst> rel = read_alg(in, data);
    if (!rel) break;
    if (relations.contains(rel->name_view())) {
      diag("relation '" + rel->name() + "' is already defined");
      data->shrink_to_fit();
      return false;
    }
    // Written out once loading ends (or when a message comes first): a flush per relation
    // would cost two system calls for each of a file's many small relations.
    if (echo) {
      write_table(out, *rel);
      out << '\n';
    }
    relations.assign(*rel);
  }
  data->shrink_to_fit();
  out.flush();
  return true;
}

bool run_query(std::string_view query, const catalog& relations, std::ostream& out) {
  std::unique_ptr<alg::root> tree = parse_algexpr(query, relations);
  if (!tree) {
    diag("parser failed");
    return false;
  }
  const alg_distinct result(std::move(tree));
  out << result << '\n';
  out.flush();
  return true;
}

void write_introduction(std::ostream& out) {
  out << banner << "\n\n" << help_text;
  out.flush();
}

bool split_assignment(std::string_view line, std::string_view& name, std::string_view& query) {
  name = {};
  query = line;
  const std::size_t equals = line.find_first_of("=('");
  if (equals != std::string_view::npos && line[equals] == '=') {
    name = line.substr(0, equals);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!is_name(name)) {
      diag("parser: invalid relation name " + quoted(name));
      return false;
    }
    query = line.substr(equals + 1);
    while (!query.empty() && query.front() == ' ') query.remove_prefix(1);
  }
  return true;
}

std::unique_ptr<alg::root> run_line(std::string_view line, catalog& relations, bool distinct,
                                    bool dot) {
  std::string_view name;
  std::string_view query;
  if (!split_assignment(line, name, query)) return nullptr;
  std::unique_ptr<alg::root> tree = parse_algexpr(query, relations);
  if (!tree) {
    diag("parser: failed");
    return nullptr;
  }
  if (distinct) tree = std::make_unique<alg_distinct>(std::move(tree));
  if (dot) write_dot_file(*tree);
  if (name.empty()) return tree;
  std::unique_ptr<alg_cnst> stored = materialise(*tree, std::string(name));
  relations.assign(*stored);
  return stored;
}

void run_interactive(bool warn, catalog& relations, std::ostream& out, line_source& lines) {
  bool distinct = true;
  bool dot = false;
  table_layout layout;
  if (warn) out << "Warning: 'distinct' is on\n";
  std::string line;
  while (lines.read_line("alg> ", line)) {
    if (line == "@quit") break;
    if (line == "@dot") {
      dot = !dot;
      out << "'dot' is now " << (dot ? "on" : "off") << '\n';
      continue;
    }
    if (line == "@distinct") {
      distinct = !distinct;
      out << "'distinct' is now " << (distinct ? "on" : "off") << '\n';
      continue;
    }
    if (line.empty()) continue;
    try {
      if (run_command(line, relations, out)) continue;
      if (run_view_command(line, relations, distinct, layout, out)) continue;
      const std::unique_ptr<alg::root> result = run_line(line, relations, distinct, dot);
      if (result) write_result(out, *result, layout);
    } catch (const std::bad_alloc&) {
      // A query too big for memory ends, the session goes on.
      out << '\n';
      diag(out_of_memory);
    }
  }
  out << '\n';
  out.flush();
}

int alg_main(int argc, char** argv) {
  try {
    return run_main(argc, argv);
  } catch (const std::bad_alloc&) {
    diag(out_of_memory);
    return 1;
  }
}

namespace {

// The exit status of a run, in one place. The output is written out first: a completed run
// whose output failed is no success, and a session whose output failed says why it ended.
int exit_status(outcome result, std::ostream& out) {
  out.flush();
  switch (result) {
    case outcome::completed:
      if (out) return 0;
      break;
    case outcome::failed:
      return 1;
    case outcome::left:
      if (out) return 1;
      break;
  }
  diag("failed to write output");
  return 1;
}

// --help or --version on standard output.
int write_information(std::string_view program, bool help) {
  fd_output stdout_buffer(STDOUT_FILENO);
  std::ostream out(&stdout_buffer);
  if (help) {
    write_full_usage(out, program);
    out << file_help;
  } else {
    out << "alg 1.0.0\n";
  }
  return exit_status(outcome::completed, out);
}

// The one pass over the input file: the query line and its echo, the relations, the query's
// result, and the prompt when interactive.
outcome run_session(line_reader& in, std::ostream& out, bool interactive) {
  std::string_view first_line;
  if (!in.next_line(first_line)) {
    diag("failed to read query (EOF)");
    return outcome::failed;
  }
  const std::string query(first_line);
  // Exactly one character after the query line is consumed and echoed: normally the line end
  // of the empty separator line. When the input ends there, nothing is loaded.
  out << query;
  const int separator = in.next_char();
  if (separator >= 0) out.put(static_cast<char>(separator));
  out << '\n';
  out.flush();

  catalog relations;
  if (separator >= 0 && !load_relations(in, out, relations)) return outcome::failed;
  if (!run_query(query, relations, out)) return outcome::failed;
  if (!interactive) return outcome::completed;

  write_introduction(out);
  const std::unique_ptr<line_source> lines = make_line_source(out, relations);
  run_interactive(true, relations, out, *lines);
  return outcome::left;
}

// What a one-shot run prints of each query.
enum class shown_as { table, csv, sql };

// The queries of a one-shot run, each result as a table or as CSV, or each query as SQL.
outcome run_queries(line_reader& in, const std::vector<std::string_view>& queries, shown_as form,
                    std::ostream& out) {
  catalog relations;
  std::string_view query_line;
  // The query line and the one character after it are skipped, as at start-up.
  if (in.next_line(query_line) && in.next_char() >= 0 &&
      !load_relations(in, out, relations, false)) {
    return outcome::failed;
  }
  bool first = true;
  for (const std::string_view query : queries) {
    if (form == shown_as::sql) {
      // An assignment is a table made from the statement, and is run as well, so that the
      // queries after it know its columns.
      std::string_view name;
      std::string_view body;
      if (!split_assignment(query, name, body)) return outcome::failed;
      if (!name.empty()) out << "CREATE TABLE " << sql::identifier(name) << " AS\n";
      if (!write_sql(body, relations, true, out)) return outcome::failed;
      if (!name.empty() && !run_line(query, relations, true, false)) return outcome::failed;
      out.flush();
      continue;
    }
    const std::unique_ptr<alg::root> result = run_line(query, relations, true, false);
    if (!result) return outcome::failed;
    if (form == shown_as::table) {
      out << *result << '\n';
    } else {
      // Results are separated by an empty line; none follows the last, so a single result
      // is a plain CSV file.
      if (!first) out << '\n';
      write_csv(*result, out);
    }
    out.flush();
    first = false;
  }
  return outcome::completed;
}

bool is_one_shot_option(std::string_view arg) {
  return arg == "-e" || arg == "--execute" || arg == "--csv" || arg == "--sql";
}

// alg [--csv | --sql] -e QUERY ... FILE [OUT]: the options come first, the files last. Of
// --csv and --sql the last given counts.
int run_one_shot(int argc, char** argv, std::string_view program) {
  std::vector<std::string_view> queries;
  shown_as form = shown_as::table;
  int i = 1;
  for (; i < argc && is_one_shot_option(argv[i]); ++i) {
    const std::string_view option = argv[i];
    if (option == "--csv") {
      form = shown_as::csv;
    } else if (option == "--sql") {
      form = shown_as::sql;
    } else if (i + 1 < argc) {
      queries.push_back(argv[++i]);
    } else {
      queries.clear();
      break;
    }
  }
  const int files = argc - i;
  if (queries.empty() || files < 1 || files > 2) {
    write_full_usage(std::cerr, program);
    return 1;
  }
  std::ifstream input_file;
  struct stat input_info {};
  if (!open_input(argv[i], input_file, input_info)) {
    diag("failed to open input file");
    return 1;
  }
  int out_fd = STDOUT_FILENO;
  if (files == 2 && (out_fd = open_output(argv[i + 1], input_info)) < 0) return 1;

  line_reader in(input_file.rdbuf());
  fd_output out_buffer(out_fd);
  const signal_output written_on_signal(out_buffer);
  std::ostream out(&out_buffer);
  const diag_flush flushed_before_messages(out);
  return exit_status(run_queries(in, queries, form, out), out);
}

int run_main(int argc, char** argv) {
  install_interrupt_handler();
  self_test();

  const std::string_view program = argc > 0 ? argv[0] : "alg";
  if (argc == 2 && std::string_view(argv[1]) == "--help") return write_information(program, true);
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    return write_information(program, false);
  }
  // An option word is a file name where such a file exists, as before options existed.
  if (argc >= 2 && is_one_shot_option(argv[1]) && ::access(argv[1], F_OK) != 0) {
    return run_one_shot(argc, argv, program);
  }
  if (argc < 2 || argc > 4) {
    write_usage(std::cerr, program);
    return 1;
  }

  std::ifstream input_file;
  struct stat input_info {};
  if (!open_input(argv[1], input_file, input_info)) {
    diag("failed to open input file");
    return 1;
  }
  int out_fd = STDOUT_FILENO;
  if (argc == 3 && (out_fd = open_output(argv[2], input_info)) < 0) return 1;

  line_reader in(input_file.rdbuf());
  fd_output out_buffer(out_fd);
  const signal_output written_on_signal(out_buffer);
  std::ostream out(&out_buffer);
  const diag_flush flushed_before_messages(out);
  return exit_status(run_session(in, out, argc == 2), out);
}

}  // namespace
