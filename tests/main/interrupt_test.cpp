// Interrupts a running alg for real: SIGINT while it waits for input ends it with status 32 and
// the interrupt message on standard error, after the complete lines it has written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using test_support::alg_binary;
using test_support::temp_dir;

// A guard against a child that never answers, so a fault fails the test instead of hanging it.
constexpr int kPatienceMs = 30'000;

constexpr std::string_view kDatabase =
    "r\n"
    "\n"
    "r(A int,B char(5))\n"
    "2,'y'\n"
    "1,'x'\n";

constexpr std::string_view kLoaded =
    "r\n"
    "\n"
    "r(A int, B char(5))\n"
    "2,'y'\n"
    "1,'x'\n"
    "\n";

// What an interactive run writes up to its first prompt; <banner> stands for the banner line.
const std::string kFirstPrompt = std::string(kLoaded) +
                                 "r(A int, B char(5))\n"
                                 "1,'x'\n"
                                 "2,'y'\n"
                                 "\n"
                                 "<banner>\n"
                                 "\n"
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
                                 "\n"
                                 "Warning: 'distinct' is on\n"
                                 "alg> ";

constexpr std::string_view kInterrupted = "\nInterrupted with signal 2\n";

// The banner's wording may change: the line before the help text becomes <banner>.
std::string mask_banner(const std::string& out) {
  const size_t help = out.find("\n\nRelation algebra:\n");
  if (help == std::string::npos || help == 0) return out;
  const size_t start = out.rfind('\n', help - 1) + 1;
  return out.substr(0, start) + "<banner>" + out.substr(help);
}

enum class read_result { found, ended, silent };

// Appends what fd delivers to sink until sink contains needle (found), fd ends (ended: EOF, or
// EIO from a terminal whose other side has closed), or fd stays silent past the guard.
read_result read_until(int fd, std::string& sink, std::optional<std::string_view> needle) {
  while (!needle || sink.find(*needle) == std::string::npos) {
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, kPatienceMs);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return read_result::silent;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return read_result::ended;
    sink.append(buffer, static_cast<size_t>(got));
  }
  return read_result::found;
}

class unique_fd {
 public:
  explicit unique_fd(int fd = -1) : fd_(fd) {}
  ~unique_fd() {
    if (fd_ >= 0) close(fd_);
  }
  unique_fd(const unique_fd&) = delete;
  unique_fd& operator=(const unique_fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// How the child's standard streams are connected.
enum class console {
  pipes,     // stdin, stdout and stderr are pipes
  terminal,  // stdin and stdout are a pseudo-terminal, its controlling terminal; stderr a pipe
};

// alg started in dir with args, its streams connected as console says; killed and reaped at
// destruction if still running.
class alg_process {
 public:
  alg_process(const fs::path& dir, const std::vector<std::string>& args, console kind) {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    std::string terminal;
    if (pipe2(err, O_CLOEXEC) != 0) return;
    errors_.reset(err[0]);
    if (kind == console::pipes) {
      if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
      input_.reset(in[1]);
      output_.reset(out[0]);
    } else {
      input_.reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
      if (input_.get() < 0 || grantpt(input_.get()) != 0 || unlockpt(input_.get()) != 0) return;
      terminal = ptsname(input_.get());
    }

    // HOME in the scratch directory keeps a line editor's history file out of the real one.
    std::vector<std::string> env_text = {"HOME=" + dir.string(), "TERM=dumb"};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      if (!text.starts_with("HOME=") && !text.starts_with("TERM=")) env_text.emplace_back(text);
    }
    std::vector<char*> env;
    for (std::string& text : env_text) env.push_back(text.data());
    env.push_back(nullptr);
    std::vector<std::string> argv_text = {"alg"};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& text : argv_text) argv.push_back(text.data());
    argv.push_back(nullptr);
    const std::string program = alg_binary();
    const std::string cwd = dir.string();

    pid_ = fork();
    if (pid_ != 0) {
      for (int fd : {in[0], out[1], err[1]}) {
        if (fd >= 0) close(fd);
      }
      return;
    }
    // Child: only async-signal-safe calls until exec. SIGINT must reach alg unblocked,
    // whatever the test runner inherited.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGINT, SIG_DFL);
    if (kind == console::pipes) {
      if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0) _exit(126);
    } else {
      // A new session with the pseudo-terminal as its controlling terminal, so that ^C typed
      // there sends SIGINT to alg.
      const int slave = setsid() < 0 ? -1 : open(terminal.c_str(), O_RDWR);
      if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0 || dup2(slave, 0) < 0 ||
          dup2(slave, 1) < 0) {
        _exit(126);
      }
    }
    if (dup2(err[1], 2) < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), env.data());
    _exit(127);
  }

  ~alg_process() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  alg_process(const alg_process&) = delete;
  alg_process& operator=(const alg_process&) = delete;

  bool started() const { return pid_ > 0 && input_.get() >= 0 && errors_.get() >= 0; }
  pid_t pid() const { return pid_; }

  // Waits until the standard output holds text; false if it never does.
  bool wait_for_output(std::string_view text) {
    return read_until(output_fd(), out_, text) == read_result::found;
  }

  // Writes data into the non-blocking feed while reading the standard output, and stops
  // writing as soon as the output holds text (true). False if the output never does.
  bool feed_until_output(int feed, std::string_view data, std::string_view text) {
    while (out_.find(text) == std::string::npos) {
      pollfd ready[2] = {{output_fd(), POLLIN, 0},
                         {feed, static_cast<short>(data.empty() ? 0 : POLLOUT), 0}};
      const int polled = poll(ready, 2, kPatienceMs);
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0) return false;
      if (ready[1].revents & POLLOUT) {
        const ssize_t put = write(feed, data.data(), data.size());
        if (put > 0) data.remove_prefix(static_cast<size_t>(put));
      }
      if (ready[0].revents != 0) {
        char buffer[4096];
        const ssize_t got = read(output_fd(), buffer, sizeof buffer);
        if (got <= 0) return false;
        out_.append(buffer, static_cast<size_t>(got));
      }
    }
    return true;
  }

  bool type(std::string_view text) {
    return write(input_.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  // Reads both outputs to their end and reaps the process; false if it does not end.
  bool finish() {
    if (read_until(output_fd(), out_, std::nullopt) != read_result::ended ||
        read_until(errors_.get(), err_, std::nullopt) != read_result::ended) {
      return false;
    }
    if (!reaped_) reaped_ = waitpid(pid_, &status_, 0) == pid_;
    return reaped_;
  }

  // Waits until alg has filled the standard output pipe and writes no more, so it waits for
  // the pipe to be read.
  bool wait_until_blocked() {
    int before = -1;
    for (int waited = 0; waited < kPatienceMs; waited += 100) {
      int pending = 0;
      if (ioctl(output_fd(), FIONREAD, &pending) != 0) return false;
      if (pending >= 32768 && pending == before) return true;
      before = pending;
      usleep(100'000);
    }
    return false;
  }

  // Reads whatever the standard output holds right now, in pieces of at most limit bytes;
  // false once it has ended.
  bool read_some(size_t limit) {
    pollfd ready{output_fd(), POLLIN, 0};
    if (poll(&ready, 1, 1) <= 0) return true;
    std::string buffer(limit, '\0');
    const ssize_t got = read(output_fd(), buffer.data(), limit);
    if (got <= 0) return got < 0 && errno == EINTR;
    out_.append(buffer.data(), static_cast<size_t>(got));
    return true;
  }

  // Waits for the end without reading the output, then reads both outputs; false if it does
  // not end.
  bool finish_unread() {
    for (int waited = 0; waited < kPatienceMs; waited += 10) {
      const pid_t ended = waitpid(pid_, &status_, WNOHANG);
      if (ended == pid_) {
        reaped_ = true;
        return read_until(output_fd(), out_, std::nullopt) == read_result::ended &&
               read_until(errors_.get(), err_, std::nullopt) == read_result::ended;
      }
      usleep(10'000);
    }
    return false;
  }

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  // "exit N" or "signal N".
  std::string ending() const {
    return WIFEXITED(status_) ? "exit " + std::to_string(WEXITSTATUS(status_))
                              : "signal " + std::to_string(WTERMSIG(status_));
  }

 private:
  // A terminal's master side carries both the input and the output.
  int output_fd() const { return output_.get() >= 0 ? output_.get() : input_.get(); }

  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  unique_fd input_;
  unique_fd output_;
  unique_fd errors_;
  std::string out_;
  std::string err_;
};

class interrupt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty()) << "cannot create a temporary directory";
    ASSERT_TRUE(fs::exists(alg_binary())) << "alg is not built: " << alg_binary();
  }

  void write_database() const { std::ofstream(dir_.path() / "db.txt") << kDatabase; }

  // Sends SIGINT, then checks the message, the status and that alg has ended.
  static void expect_interrupted(alg_process& alg) {
    ASSERT_EQ(kill(alg.pid(), SIGINT), 0);
    ASSERT_TRUE(alg.finish()) << "alg did not end after SIGINT";
    EXPECT_EQ(alg.err(), kInterrupted);
    EXPECT_EQ(alg.ending(), "exit 32");
  }

  temp_dir dir_;
};

TEST_F(interrupt, at_the_first_prompt_ends_with_status_32) {
  write_database();
  alg_process alg(dir_.path(), {"db.txt"}, console::pipes);
  ASSERT_TRUE(alg.started());
  ASSERT_TRUE(alg.wait_for_output("alg> ")) << alg.out();

  expect_interrupted(alg);
  EXPECT_EQ(mask_banner(alg.out()), kFirstPrompt);
}

TEST_F(interrupt, after_a_query_keeps_its_complete_result) {
  write_database();
  alg_process alg(dir_.path(), {"db.txt"}, console::pipes);
  ASSERT_TRUE(alg.started());
  ASSERT_TRUE(alg.wait_for_output("alg> ")) << alg.out();
  ASSERT_TRUE(alg.type("@distinct\nproject(r,B)\n"));
  const std::string result =
      "'distinct' is now off\n"
      "alg> r(B char(5))\n"
      "'y'\n"
      "'x'\n"
      "\n"
      "alg> ";
  ASSERT_TRUE(alg.wait_for_output("\nalg> " + result)) << alg.out();

  expect_interrupted(alg);
  EXPECT_EQ(mask_banner(alg.out()), kFirstPrompt + result);
}

// Non-interactive: the input file is a pipe, kept open and fed relation after relation until
// alg has echoed the first, so SIGINT finds it loading, at whatever point. The echo of these
// one-column relations is the input itself, so the output must be the input cut after a
// complete line. The feed (some 3 MB) outlasts any read-ahead of the input in blocks.
TEST_F(interrupt, while_loading_leaves_complete_lines) {
  const fs::path db = dir_.path() / "db.txt";
  ASSERT_EQ(mkfifo(db.c_str(), 0600), 0) << std::strerror(errno);
  // Opened for reading and writing, so neither this open nor alg's waits for the other side.
  const unique_fd feed(open(db.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  ASSERT_GE(feed.get(), 0) << std::strerror(errno);
  std::string input = "r1\n\n";
  std::string first_relation;
  for (int relation = 1; relation <= 4'000; ++relation) {
    input.append("r").append(std::to_string(relation)).append("(A int)\n");
    for (int row = 0; row < 100; ++row) input.append(std::to_string(relation * 100 + row)) += '\n';
    input += '\n';
    if (relation == 1) first_relation = input;
  }

  alg_process alg(dir_.path(), {"db.txt", "unused", "unused"}, console::pipes);
  ASSERT_TRUE(alg.started());
  ASSERT_TRUE(alg.feed_until_output(feed.get(), input, first_relation))
      << "no echo of the first relation; output so far:\n"
      << alg.out().substr(0, 200);

  expect_interrupted(alg);
  EXPECT_TRUE(input.starts_with(alg.out()) && alg.out().ends_with('\n'))
      << "the output (" << alg.out().size() << " bytes) is no complete-line prefix of the input;"
      << " its end:\n"
      << alg.out().substr(alg.out().size() - std::min<size_t>(alg.out().size(), 200));
}

// ^C typed at a terminal, where the prompt may come from a line editor with signal handling
// of its own.
TEST_F(interrupt, ctrl_c_at_a_terminal_prompt_ends_with_status_32) {
  write_database();
  alg_process alg(dir_.path(), {"db.txt"}, console::terminal);
  ASSERT_TRUE(alg.started());
  ASSERT_TRUE(alg.wait_for_output("alg> ")) << alg.out();
  ASSERT_TRUE(alg.type("\x03"));
  ASSERT_TRUE(alg.finish()) << "alg did not end after ^C";
  EXPECT_EQ(alg.err(), kInterrupted);
  EXPECT_EQ(alg.ending(), "exit 32");
}

// A table far larger than the output buffer and a pipe: "x y" makes the run non-interactive.
std::string large_database() {
  std::string text = "r\n\nr(A int,B char(40))\n";
  for (int i = 0; i < 20'000; ++i) text += std::to_string(i) + ",'" + std::string(40, 'v') + "'\n";
  return text;
}

// Ends a run that writes into a slow reader with signal_number at random moments, until
// `trials` signals have landed inside the run. What reached the reader must be the start of
// the full output, ending with a complete line; how alg ended is checked by expect_ending.
template <class Check>
void signal_slow_reader(const fs::path& dir, int signal_number, int trials, Check expect_ending) {
  std::ofstream(dir / "db.txt") << large_database();
  std::string full;
  {
    alg_process alg(dir, {"db.txt", "x", "y"}, console::pipes);
    ASSERT_TRUE(alg.started());
    ASSERT_TRUE(alg.finish());
    ASSERT_EQ(alg.ending(), "exit 0");
    full = alg.out();
  }
  std::mt19937 random(20261216);
  std::uniform_int_distribution<int> moment_us(0, 60'000);
  int landed = 0;
  for (int attempt = 0; landed < trials && attempt < 10 * trials; ++attempt) {
    alg_process alg(dir, {"db.txt", "x", "y"}, console::pipes);
    ASSERT_TRUE(alg.started());
    // The moment counts from alg's first output, so a slow start (a loaded machine, a
    // sanitizer build) does not put every signal before the run.
    const auto started = std::chrono::steady_clock::now();
    while (alg.out().empty() && alg.read_some(4096) &&
           std::chrono::steady_clock::now() - started < std::chrono::milliseconds(kPatienceMs)) {
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::microseconds(moment_us(random));
    while (std::chrono::steady_clock::now() < deadline && alg.read_some(4096)) {
    }
    ASSERT_EQ(kill(alg.pid(), signal_number), 0);
    ASSERT_TRUE(alg.finish()) << "alg did not end after signal " << signal_number;
    if (alg.ending() == "exit 0" || alg.out().empty()) continue;  // the signal came too late
    ++landed;
    expect_ending(alg);
    ASSERT_TRUE(full.starts_with(alg.out()) && alg.out().ends_with('\n'))
        << "attempt " << attempt << ": the output (" << alg.out().size()
        << " bytes) is no complete-line start of the full output; its end:\n"
        << alg.out().substr(alg.out().size() - std::min<size_t>(alg.out().size(), 100));
  }
  EXPECT_EQ(landed, trials);
}

TEST_F(interrupt, into_a_slow_reader_leaves_complete_lines) {
  signal_slow_reader(dir_.path(), SIGINT, 50, [](const alg_process& alg) {
    EXPECT_EQ(alg.err(), kInterrupted);
    EXPECT_EQ(alg.ending(), "exit 32");
  });
}

// SIGTERM and SIGHUP write out the complete lines still buffered, then end the program as
// their default action does.
TEST_F(interrupt, termination_signals_write_out_complete_lines) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    signal_slow_reader(dir_.path(), signal_number, 15, [&](const alg_process& alg) {
      EXPECT_EQ(alg.err(), "");
      EXPECT_EQ(alg.ending(), "signal " + std::to_string(signal_number));
    });
  }
}

// A reader that takes nothing more cannot keep an interrupted alg alive: it ends after a
// short wait, with its message and status.
TEST_F(interrupt, with_a_stalled_reader_still_ends) {
  std::ofstream(dir_.path() / "db.txt") << large_database();
  alg_process alg(dir_.path(), {"db.txt", "x", "y"}, console::pipes);
  ASSERT_TRUE(alg.started());
  ASSERT_TRUE(alg.wait_until_blocked());
  ASSERT_EQ(kill(alg.pid(), SIGINT), 0);
  ASSERT_TRUE(alg.finish_unread()) << "alg did not end after SIGINT";
  EXPECT_EQ(alg.err(), kInterrupted);
  EXPECT_EQ(alg.ending(), "exit 32");
}

}  // namespace
