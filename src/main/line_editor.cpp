#include "main/line_editor.h"

#include <unistd.h>

#include <iostream>

#ifdef ALG_HAVE_READLINE
#include <readline/history.h>
#include <readline/readline.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "main/commands.h"
#include "main/output.h"
#include "parser/parse_algexpr.h"
#include "parser/parse_logexpr.h"
#endif

bool stream_lines::read_line(std::string_view prompt, std::string& line) {
  out_ << prompt;
  out_.flush();
  if (!out_) return false;
  if (!std::getline(in_, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

#ifdef ALG_HAVE_READLINE
namespace {

constexpr int max_history = 1000;

// What Tab offers for the word being completed, sorted. Readline's completion callbacks are
// plain functions, so they reach the words of the one live readline_lines through these
// pointers.
const std::vector<std::string>* completion_words = nullptr;
const catalog* completion_catalog = nullptr;
std::vector<std::string> completion_candidates;

char* next_completion(const char* text, int state) {
  static std::size_t next = 0;
  if (state == 0) next = 0;
  const std::string_view prefix(text);
  while (next < completion_candidates.size()) {
    const std::string& word = completion_candidates[next++];
    if (word.starts_with(prefix)) return ::strdup(word.c_str());
  }
  return nullptr;
}

// The names of the relations at the prompt, which assignments and the file commands change
// while it runs, and, with columns set, their column names.
void add_catalog_words(const catalog& relations, bool columns, std::set<std::string>& words) {
  relations.for_each([columns, &words](const alg_cnst& rel) {
    words.insert(rel.name());
    if (!columns) return;
    for (int i = 0; i < rel.col_count(); ++i) words.insert(rel.col_name(i));
  });
}

// Completes an argument of a file command: a file name, or the relation name of @save and
// @export. Returns false when the word being completed is no such argument.
bool complete_command_argument(const char* text, int start, char*** matches) {
  const argument_kind kind = command_argument(std::string_view(rl_line_buffer, start));
  if (kind == argument_kind::file) {
    *matches = rl_completion_matches(text, rl_filename_completion_function);
    return true;
  }
  if (kind != argument_kind::relation) return false;
  std::set<std::string> names;
  add_catalog_words(*completion_catalog, false, names);
  completion_candidates.assign(names.begin(), names.end());
  *matches = rl_completion_matches(text, next_completion);
  return true;
}

char** complete(const char* text, int start, int) {
  rl_attempted_completion_over = 1;  // never fall back to file names
  // Completions end in "(" or are names that a "," or ")" follows: a blank would only get in
  // the way, since blanks are significant inside a query.
  rl_completion_suppress_append = 1;
  if (char** matches = nullptr; complete_command_argument(text, start, &matches)) return matches;
  if (std::count(rl_line_buffer, rl_line_buffer + start, '\'') % 2 != 0) return nullptr;
  std::set<std::string> words(completion_words->begin(), completion_words->end());
  add_catalog_words(*completion_catalog, true, words);
  completion_candidates.assign(words.begin(), words.end());
  return rl_completion_matches(text, next_completion);
}

// GNU Readline on a terminal: line editing, history that outlives the run, and Tab
// completion of the query language's words and of the loaded relations and columns.
class readline_lines final : public line_source {
 public:
  readline_lines(std::ostream& out, const catalog& relations);
  ~readline_lines() override;
  readline_lines(const readline_lines&) = delete;
  readline_lines& operator=(const readline_lines&) = delete;

  bool read_line(std::string_view prompt, std::string& line) override;

 private:
  void remember(const std::string& line);

  std::ostream& out_;
  const catalog& relations_;
  const terminal_restorer terminal_{STDIN_FILENO};
  std::vector<std::string> words_;
  std::string history_file_;  // empty: the history lives only for this run
};

readline_lines::readline_lines(std::ostream& out, const catalog& relations)
    : out_(out), relations_(relations) {
  std::set<std::string> words(std::begin(command_words), std::end(command_words));
  for (const std::string_view name : query_operator_names()) words.insert(std::string(name) + "(");
  for (const std::string_view name : condition_keyword_names())
    words.insert(std::string(name) + "(");
  words_.assign(words.begin(), words.end());
  completion_words = &words_;
  completion_catalog = &relations_;

  rl_readline_name = "alg";  // lets ~/.inputrc say "$if alg"
  rl_change_environment = 0;
  // SIGINT goes straight to on_interrupt, which puts the terminal back as terminal_ keeps it.
  // Readline's own handler only notes the signal and acts on it when it next looks, and a ^C
  // that lands between its look and its wait for a key was never acted on.
  rl_catch_signals = 0;
  rl_completer_word_break_characters = " \t\n(),'";
  rl_attempted_completion_function = complete;
  // A pasted block of queries runs line by line, as it would through a pipe; ~/.inputrc is
  // read after this and may switch bracketed paste back on.
  rl_variable_bind("enable-bracketed-paste", "off");

  using_history();
  stifle_history(max_history);
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    history_file_ = std::string(home) + "/.alg_history";
    read_history(history_file_.c_str());
  }
}

readline_lines::~readline_lines() {
  if (!history_file_.empty()) history_truncate_file(history_file_.c_str(), max_history);
  completion_words = nullptr;
  completion_catalog = nullptr;
}

bool readline_lines::read_line(std::string_view prompt, std::string& line) {
  out_.flush();
  if (!out_) return false;
  char* text = readline(std::string(prompt).c_str());
  if (text == nullptr) return false;
  line = text;
  std::free(text);
  remember(line);
  return true;
}

// Keeps the line for Up and for the next run, unless it is empty, repeats the line before it,
// or is "@quit", which nobody wants back first thing in the next run.
void readline_lines::remember(const std::string& line) {
  if (line.empty() || line == "@quit") return;
  if (history_length > 0) {
    const HIST_ENTRY* last = history_get(history_base + history_length - 1);
    if (last != nullptr && line == last->line) return;
  }
  add_history(line.c_str());
  if (history_file_.empty()) return;
  // Written line by line, so an interrupt loses nothing; append_history needs the file to
  // exist, write_history creates it.
  if (append_history(1, history_file_.c_str()) != 0 && write_history(history_file_.c_str()) != 0)
    history_file_.clear();
}

}  // namespace
#endif

std::unique_ptr<line_source> make_line_source(std::ostream& out,
                                              [[maybe_unused]] const catalog& relations) {
#ifdef ALG_HAVE_READLINE
  // Both ends on the terminal: with the output redirected, the editor's echo and cursor
  // movements would land in the output.
  if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO))
    return std::make_unique<readline_lines>(out, relations);
#endif
  return std::make_unique<stream_lines>(std::cin, out);
}
