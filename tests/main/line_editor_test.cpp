// The prompt on a terminal: alg runs on a pseudo-terminal and a test types at it as a person
// would (arrow keys, Tab, Ctrl-D, Ctrl-C), then compares what the terminal showed with what the
// same lines give through a pipe.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using test_support::alg_binary;
using test_support::temp_dir;

// A guard against a child that never answers, so a fault fails the test instead of hanging it.
constexpr int kPatienceMs = 30'000;

constexpr std::string_view kUp = "\x1b[A";
constexpr std::string_view kCtrlC = "\x03";
constexpr std::string_view kCtrlD = "\x04";

constexpr std::string_view kDatabase =
    "dept\n"
    "\n"
    "emp(id int,name char(10))\n"
    "1,'Ada'\n"
    "2,'Alan'\n"
    "\n"
    "dept(id int,title char(10))\n"
    "1,'Research'\n";

constexpr std::string_view kNames =
    "emp(name char(10))\n"
    "'Ada'\n"
    "'Alan'\n"
    "\n";

// Plays output to a terminal as an xterm would show it: carriage return, line feed, backspace
// and the cursor and erase sequences that a line editor sends; a bell and any other escape
// sequence show nothing. Lines are joined with LF.
std::string render(std::string_view raw) {
  std::vector<std::string> rows(1);
  size_t row = 0;
  size_t col = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      if (++row == rows.size()) rows.emplace_back();
    } else if (c == '\b') {
      if (col > 0) --col;
    } else if (c == '\a') {
    } else if (c == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
      size_t end = i + 2;
      while (end < raw.size() && (raw[end] < '@' || raw[end] > '~')) ++end;
      if (end == raw.size()) break;
      size_t n = 1;
      std::from_chars(raw.data() + i + 2, raw.data() + end, n);
      switch (raw[end]) {
        case 'A':
          row = row >= n ? row - n : 0;
          break;
        case 'B':
          row += n;
          break;
        case 'C':
          col += n;
          break;
        case 'D':
          col = col >= n ? col - n : 0;
          break;
        case 'K':
          rows[row].resize(std::min(rows[row].size(), col));
          break;
        default:
          break;
      }
      while (row >= rows.size()) rows.emplace_back();
      i = end;
    } else {
      std::string& line = rows[row];
      if (line.size() < col) line.resize(col, ' ');
      if (col < line.size()) {
        line[col] = c;
      } else {
        line += c;
      }
      ++col;
    }
  }
  std::string text;
  for (size_t r = 0; r < rows.size(); ++r) text += (r == 0 ? "" : "\n") + rows[r];
  return text;
}

// Where a run's standard streams go.
enum class console {
  terminal,  // all three on a pseudo-terminal that is the controlling terminal
  pipe,      // standard input from a pipe, standard output and error into one pipe
};

// `alg db.txt` started in dir with HOME set to home (unset when empty); killed and reaped at
// destruction if still running.
class alg_session {
 public:
  alg_session(const fs::path& dir, const std::string& home, console kind)
      : on_terminal_(kind == console::terminal) {
    std::fflush(nullptr);  // nothing of the test runner's buffers may reach the child
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (kind == console::terminal) {
      winsize size{};
      size.ws_row = 50;
      size.ws_col = 200;  // wide enough that no typed line wraps
      pid_ = forkpty(&to_alg_, nullptr, nullptr, &size);
      from_alg_ = to_alg_;
    } else {
      if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
      pid_ = fork();
      to_alg_ = in[1];
      from_alg_ = out[0];
    }
    if (pid_ != 0) {
      for (int fd : {in[0], out[1]}) {
        if (fd >= 0) close(fd);
      }
      return;
    }
    if (kind == console::pipe && (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || dup2(1, 2) < 0))
      _exit(126);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGINT, SIG_DFL);
    if (home.empty()) {
      unsetenv("HOME");
    } else {
      setenv("HOME", home.c_str(), 1);
    }
    // A known terminal and no key bindings from the machine's /etc/inputrc.
    setenv("TERM", "xterm", 1);
    setenv("INPUTRC", "/dev/null", 1);
    if (chdir(dir.c_str()) != 0) _exit(126);
    const std::string program = alg_binary();
    execl(program.c_str(), "alg", "db.txt", static_cast<char*>(nullptr));
    _exit(127);
  }

  ~alg_session() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (to_alg_ >= 0) close(to_alg_);
    if (from_alg_ >= 0 && from_alg_ != to_alg_) close(from_alg_);
  }
  alg_session(const alg_session&) = delete;
  alg_session& operator=(const alg_session&) = delete;

  bool started() const { return pid_ > 0 && to_alg_ >= 0; }

  bool type(std::string_view keys) {
    return write(to_alg_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }

  // Reads until text appears after the end of the previous match; false if it never does.
  bool wait_for(std::string_view text) {
    for (;;) {
      const std::string shown = screen();
      if (const size_t at = shown.find(text, seen_); at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (!read_some()) return false;
    }
  }

  // Closes the input of a piped run, reads everything to the end and reaps the process;
  // returns "exit N" or "signal N", or "running" if it does not end.
  std::string finish() {
    if (from_alg_ != to_alg_) {
      close(to_alg_);
      to_alg_ = -1;
    }
    while (read_some()) {
    }
    int status = 0;
    reaped_ = waitpid(pid_, &status, 0) == pid_;
    if (!reaped_) return "running";
    return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                             : "signal " + std::to_string(WTERMSIG(status));
  }

  // What alg wrote; on a terminal, as the terminal shows it.
  std::string screen() const { return on_terminal_ ? render(raw_) : raw_; }

  // The terminal's modes now, as seen from the test's side.
  std::optional<termios> modes() const {
    termios now{};
    if (tcgetattr(to_alg_, &now) != 0) return std::nullopt;
    return now;
  }

 private:
  // False at the end of the output (EOF, or EIO once the terminal's other side has closed) or
  // when alg stays silent past the guard.
  bool read_some() {
    for (;;) {
      pollfd ready{from_alg_, POLLIN, 0};
      const int polled = poll(&ready, 1, kPatienceMs);
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0) return false;
      char buffer[4096];
      const ssize_t got = read(from_alg_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      raw_.append(buffer, static_cast<size_t>(got));
      return true;
    }
  }

  const bool on_terminal_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int to_alg_ = -1;
  int from_alg_ = -1;
  std::string raw_;
  size_t seen_ = 0;
};

// The terminal echoes each typed line after its prompt; without the echo, a terminal session
// must read exactly as a piped one.
std::string without_echo(std::string shown, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    const std::string echo = "alg> " + line + "\n";
    at = shown.find(echo, at);
    if (at == std::string::npos) return shown;
    shown.erase(at + 5, line.size() + 1);
    at += 5;
  }
  return shown;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class line_editor : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef ALG_HAVE_READLINE
    GTEST_SKIP() << "alg is built without a line editor";
#endif
    ASSERT_FALSE(dir_.path().empty()) << "cannot create a temporary directory";
    ASSERT_TRUE(fs::exists(alg_binary())) << "alg is not built: " << alg_binary();
    std::ofstream(dir_.path() / "db.txt") << kDatabase;
    home_ = dir_.path() / "home";
    fs::create_directory(home_);
  }

  // Starts alg on a terminal and waits for its first prompt.
  std::unique_ptr<alg_session> start(const std::string& home) {
    auto alg = std::make_unique<alg_session>(dir_.path(), home, console::terminal);
    EXPECT_TRUE(alg->started());
    EXPECT_TRUE(alg->wait_for("Warning: 'distinct' is on\nalg> ")) << alg->screen();
    return alg;
  }

  // Everything a piped run writes for these lines, both streams in one.
  std::string piped(const std::vector<std::string>& lines) {
    alg_session alg(dir_.path(), home_.string(), console::pipe);
    EXPECT_TRUE(alg.started());
    EXPECT_TRUE(alg.type(joined(lines)));
    EXPECT_EQ(alg.finish(), "exit 1");
    return alg.screen();
  }

  std::string history_file() const {
    std::ifstream in(home_ / ".alg_history");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  temp_dir dir_;
  fs::path home_;
};

TEST_F(line_editor, typed_lines_show_as_through_a_pipe_apart_from_the_echo) {
  // A result, a command, a failing query with its messages, an empty line.
  const std::vector<std::string> lines = {"project(emp,name)", "@distinct", "select(emp,EQ(x))", "",
                                          "@quit"};
  const auto alg = start(home_.string());
  ASSERT_TRUE(alg->type(joined(lines)));
  EXPECT_EQ(alg->finish(), "exit 1");
  EXPECT_EQ(without_echo(alg->screen(), lines), piped(lines));
}

TEST_F(line_editor, up_and_enter_runs_the_last_line_again) {
  const auto alg = start(home_.string());
  ASSERT_TRUE(alg->type("project(emp,name)\n"));
  ASSERT_TRUE(alg->wait_for(std::string(kNames) + "alg> "));
  ASSERT_TRUE(alg->type(std::string(kUp) + "\n"));
  EXPECT_TRUE(alg->wait_for("project(emp,name)\n" + std::string(kNames) + "alg> "))
      << alg->screen();
}

TEST_F(line_editor, tab_completes_function_names_relations_and_columns) {
  const auto alg = start(home_.string());
  // "uni" grows to "union(", "em" to "emp", "na" to "name" and "ti" to "title"; "pro" is
  // ambiguous (product, project) and stays as typed until "j" decides it.
  ASSERT_TRUE(alg->type("uni\t"));
  ASSERT_TRUE(alg->wait_for("union("));
  ASSERT_TRUE(alg->type("pro\tj\t"));
  ASSERT_TRUE(alg->wait_for("ject("));
  ASSERT_TRUE(alg->type("em\t,na\t),project(dept,ti\t))\n"));
  // The match goes on from the end of "union(project(".
  EXPECT_TRUE(
      alg->wait_for("emp,name),project(dept,title))\n"
                    "?(name char(10))\n"
                    "'Ada'\n"
                    "'Alan'\n"
                    "'Research'\n"
                    "\n"
                    "alg> "))
      << alg->screen();
}

TEST_F(line_editor, tab_completes_keywords_and_commands) {
  const auto alg = start(home_.string());
  ASSERT_TRUE(alg->type("@dis\t\n"));
  ASSERT_TRUE(alg->wait_for("@distinct\n'distinct' is now off\nalg> "));
  ASSERT_TRUE(alg->type("select(emp,NO\tEQ(id,1)))\n"));
  EXPECT_TRUE(
      alg->wait_for("select(emp,NOT(EQ(id,1)))\n"
                    "emp(id int, name char(10))\n"
                    "2,'Alan'\n"
                    "\n"
                    "alg> "))
      << alg->screen();
  ASSERT_TRUE(alg->type("@fo\t aligned\n"));
  ASSERT_TRUE(alg->wait_for("@format aligned\n'format' is now aligned\nalg> ")) << alg->screen();
  ASSERT_TRUE(alg->type("@expl\t emp\n"));  // "@exp" is also the start of "@export"
  EXPECT_TRUE(alg->wait_for("@explain emp\nemp(id int, name char(10))  (id, name)  rows=2"))
      << alg->screen();
}

// Tab knows the file commands, completes a file name after them and a relation name where
// @save wants one, and offers relations assigned or imported during the session.
TEST_F(line_editor, tab_completes_file_commands_files_and_new_relations) {
  std::ofstream(dir_.path() / "numbers.csv") << "N\n7\n";
  const auto alg = start(home_.string());
  ASSERT_TRUE(alg->type("@imp\t nums numb\t\n"));
  ASSERT_TRUE(alg->wait_for("@import nums numbers.csv\nnums(N int)\n7\n\nalg> ")) << alg->screen();
  ASSERT_TRUE(alg->type("deptnames = project(dept,title)\n"));
  ASSERT_TRUE(alg->wait_for("deptnames(title char(10))\n'Research'\n\nalg> ")) << alg->screen();
  ASSERT_TRUE(alg->type("@sa\t deptn\t saved.txt\n"));
  ASSERT_TRUE(alg->wait_for("@save deptnames saved.txt\nalg> ")) << alg->screen();
  ASSERT_TRUE(alg->type("product(nu\t,deptn\t)\n"));
  EXPECT_TRUE(
      alg->wait_for("product(nums,deptnames)\n?(N int, title char(10))\n7,'Research'\n\nalg> "))
      << alg->screen();
  std::ifstream saved(dir_.path() / "saved.txt");
  std::stringstream text;
  text << saved.rdbuf();
  EXPECT_EQ(text.str(), "deptnames\n\ndeptnames(title char(10))\n'Research'\n\n");
}

TEST_F(line_editor, history_survives_a_restart_without_empty_lines_and_repeats) {
  {
    const auto alg = start(home_.string());
    ASSERT_TRUE(alg->type("project(emp,name)\n\nproject(emp,name)\n@dot\n@dot\n@quit\n"));
    EXPECT_EQ(alg->finish(), "exit 1");
  }
  EXPECT_EQ(history_file(), "project(emp,name)\n@dot\n");

  const auto alg = start(home_.string());
  ASSERT_TRUE(alg->type(std::string(kUp) + std::string(kUp) + "\n"));
  EXPECT_TRUE(alg->wait_for("project(emp,name)\n" + std::string(kNames) + "alg> "))
      << alg->screen();
  ASSERT_TRUE(alg->type(kCtrlD));
  EXPECT_EQ(alg->finish(), "exit 1");
}

// Without a place to keep it, the history lives for the run alone, and nothing is said.
TEST_F(line_editor, without_a_history_file_the_prompt_works_silently) {
  const std::vector<std::string> lines = {"project(emp,name)", "@quit"};
  for (const std::string& home : {std::string(), (dir_.path() / "missing").string()}) {
    SCOPED_TRACE("HOME='" + home + "'");
    const auto alg = start(home);
    // Each line is typed once the prompt is back: keys typed ahead are echoed by the terminal
    // itself while alg is busy, not by the line editor.
    ASSERT_TRUE(alg->type(lines[0] + "\n"));
    ASSERT_TRUE(alg->wait_for(std::string(kNames) + "alg> "));
    ASSERT_TRUE(alg->type(std::string(kUp) + "\n"));
    EXPECT_TRUE(alg->wait_for(lines[0] + "\n" + std::string(kNames) + "alg> "));
    ASSERT_TRUE(alg->type(lines[1] + "\n"));
    EXPECT_EQ(alg->finish(), "exit 1");
    EXPECT_EQ(without_echo(alg->screen(), {lines[0], lines[0], lines[1]}),
              piped({lines[0], lines[0], lines[1]}));
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "missing"));
}

TEST_F(line_editor, ctrl_d_ends_like_the_end_of_input) {
  const auto alg = start(home_.string());
  ASSERT_TRUE(alg->type(kCtrlD));
  EXPECT_EQ(alg->finish(), "exit 1");
  EXPECT_EQ(alg->screen(), piped({}));
}

// Ctrl-C ends the run as the interrupt handler says, and leaves the terminal in its normal
// mode (lines, echo, signal keys), not in the line editor's raw mode.
TEST_F(line_editor, ctrl_c_ends_with_status_32_and_a_sane_terminal) {
  const auto alg = start(home_.string());
  ASSERT_TRUE(alg->type("uni"));
  ASSERT_TRUE(alg->wait_for("uni"));
  ASSERT_TRUE(alg->type(kCtrlC));
  EXPECT_EQ(alg->finish(), "exit 32");
  EXPECT_TRUE(alg->wait_for("\nInterrupted with signal 2\n")) << alg->screen();
  const std::optional<termios> modes = alg->modes();
  ASSERT_TRUE(modes);
  EXPECT_EQ(modes->c_lflag & (ICANON | ECHO | ISIG), tcflag_t{ICANON | ECHO | ISIG});
  EXPECT_EQ(modes->c_iflag & ICRNL, tcflag_t{ICRNL});
}

}  // namespace
