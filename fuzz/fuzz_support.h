// Helpers shared by the fuzz targets: a sink for output and messages, a check that aborts
// with a readable line (so libFuzzer saves the input) when a property of the code fails, and
// the check that Graphviz takes a DOT graph.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>

#include "alg/root.h"
#include "dot/dot.h"
#include "input/diag.h"
#include "value/value.h"

namespace fuzz {

// Accepts and drops every character, so the writers do all their formatting work.
class null_buffer final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

inline std::ostream& discard() {
  static null_buffer buffer;
  static std::ostream out(&buffer);
  out.clear();
  return out;
}

// Messages of the code under test go nowhere; a fuzz run would otherwise flood the terminal.
inline void silence_messages() { set_diag_stream(&discard()); }

[[noreturn]] inline void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::fwrite(detail.data(), 1, detail.size(), stderr);  // the whole text, NUL bytes too
  std::fputc('\n', stderr);
  std::abort();
}

#define FUZZ_CHECK(cond, detail)                \
  do {                                          \
    if (!(cond)) ::fuzz::fail(#cond, (detail)); \
  } while (0)

// A source that hands out at most chunk bytes per read.
class trickle final : public std::streambuf {
 public:
  trickle(const std::string& bytes, std::size_t chunk) : bytes_(bytes), chunk_(chunk) {}

 protected:
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    const std::size_t count = std::min({static_cast<std::size_t>(n), chunk_, bytes_.size() - at_});
    std::copy_n(bytes_.data() + at_, count, s);
    at_ += count;
    return static_cast<std::streamsize>(count);
  }
  int_type underflow() override {
    return at_ < bytes_.size() ? traits_type::to_int_type(bytes_[at_]) : traits_type::eof();
  }
  int_type uflow() override {
    return at_ < bytes_.size() ? traits_type::to_int_type(bytes_[at_++]) : traits_type::eof();
  }

 private:
  const std::string& bytes_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

// The rows a relation yields from one rewind, as text: "1,'x'|2,'y'".
inline std::string rows_text(alg::root& rel) {
  std::ostringstream out;
  rel.rewind();
  tuple row;
  bool first = true;
  while (rel.next(row)) {
    if (!first) out << '|';
    first = false;
    for (std::size_t i = 0; i < row.size(); ++i) out << (i > 0 ? "," : "") << row[i];
  }
  return out.str();
}

// The plan and the rows of rel as the DOT graph the program writes to alg.dot.
inline std::string dot_graph(alg::root& rel) {
  std::ostringstream out;
  out << "digraph {\nstyle = bold;\n";
  rel.dot(out);
  dot_table(out, rel);
  out << "}\n";
  return out.str();
}

// The path of Graphviz's dot on the PATH, or an empty string when it is not installed.
inline const std::string& graphviz() {
  static const std::string path = [] {
    std::istringstream dirs(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
      const std::string candidate = dir + "/dot";
      if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::string();
  }();
  return path;
}

// Whether the input's DOT output goes through Graphviz: for about one input in four, picked by
// the input's bytes (so a rerun of a saved input picks it again), when dot is installed.
// Running dot costs tens of milliseconds, so a sample keeps fuzzing and replays fast.
inline bool in_graphviz_sample(std::string_view input) {
  std::uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (const char c : input) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  return hash % 4 == 0 && !graphviz().empty();
}

// Fails unless `dot -Tsvg` reads the graph with status 0 and no message but its warning about
// the table shape, which the result table uses and Graphviz draws as a box.
inline void check_with_graphviz(const std::string& graph, const std::string& input) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  std::string graph_path = dir + "/alg_fuzz_dot_XXXXXX";
  std::string messages_path = dir + "/alg_fuzz_dot_XXXXXX";
  const int graph_fd = mkstemp(graph_path.data());
  const int messages_fd = mkstemp(messages_path.data());
  if (graph_fd < 0 || messages_fd < 0) {
    std::perror("fuzz: temporary file for dot");
    std::exit(1);
  }
  const bool written =
      write(graph_fd, graph.data(), graph.size()) == static_cast<ssize_t>(graph.size());
  close(graph_fd);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, messages_fd, 2);
  std::string program = graphviz();
  std::string format = "-Tsvg";
  char* argv[] = {program.data(), format.data(), graph_path.data(), nullptr};
  pid_t pid = 0;
  int status = 0;
  bool ran = written && posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0;
  if (ran) {
    // libFuzzer's timer signal interrupts the wait.
    pid_t waited = waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR) waited = waitpid(pid, &status, 0);
    ran = waited == pid;
  }
  posix_spawn_file_actions_destroy(&actions);
  close(messages_fd);
  std::ifstream in(messages_path, std::ios::binary);
  const std::string messages{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  unlink(graph_path.c_str());
  unlink(messages_path.c_str());
  std::istringstream lines(messages);
  bool only_shape_warning = true;
  for (std::string line; std::getline(lines, line);)
    only_shape_warning &= line == "Warning: using box for unknown shape table";
  FUZZ_CHECK(ran && WIFEXITED(status) && WEXITSTATUS(status) == 0 && only_shape_warning,
             "input: " + input + "\ngraph:\n" + graph + "dot says:\n" + messages);
}

}  // namespace fuzz
