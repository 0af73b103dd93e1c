// Runs the built alg to its end in a directory of the test's, with standard input from a text
// and the standard streams caught in files, and reports how it ended.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace test_support {

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct alg_run {
  int status = -1;  // the exit status, or -1 when alg did not exit normally
  int signal = 0;   // the signal that ended alg, or 0
  std::string out;  // empty when standard output went elsewhere
  std::string err;
  long peak_kb = 0;  // the most memory alg held at once (resident set), in KiB
};

// How the child differs from a plain run; set with the chained calls.
struct run_options {
  run_options& input(std::string text) {
    stdin_text = std::move(text);
    return *this;
  }
  run_options& output_to(std::string path) {
    stdout_path = std::move(path);
    return *this;
  }
  // Standard error goes where standard output goes, as after 2>&1.
  run_options& errors_in_output() {
    merge_errors = true;
    return *this;
  }
  run_options& limit(int resource, rlim_t value) {
    limits.emplace_back(resource, value);
    return *this;
  }

  std::string stdin_text;
  // Standard output opened on this path instead of a file that is read back.
  std::string stdout_path;
  // Resource limits set in the child before alg starts, as {resource, soft and hard limit}.
  std::vector<std::pair<int, rlim_t>> limits;
  bool merge_errors = false;
};

// Runs alg with args (after the program name "alg") in dir.
inline alg_run run_alg(const std::filesystem::path& dir, const std::vector<std::string>& args,
                       const run_options& options = {}) {
  const std::filesystem::path in_path = dir / ".stdin";
  const std::filesystem::path out_path = dir / ".stdout";
  const std::filesystem::path err_path = dir / ".stderr";
  write_file(in_path, options.stdin_text);
  const std::string program = alg_binary();
  const std::string cwd = dir.string();
  const std::string out_target =
      options.stdout_path.empty() ? out_path.string() : options.stdout_path;
  std::vector<std::string> argv_text = {"alg"};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : argv_text) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out = open(out_target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0 || dup2(in, 0) < 0 ||
        dup2(out, 1) < 0 || dup2(options.merge_errors ? out : err, 2) < 0)
      _exit(127);
    for (const auto& [resource, limit] : options.limits) {
      const rlimit both{limit, limit};
      if (setrlimit(resource, &both) != 0) _exit(127);
    }
    // A file size limit then fails a write as a full disk would, instead of ending alg.
    signal(SIGXFSZ, SIG_IGN);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  alg_run result;
  int wait_status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &wait_status, 0, &usage) != pid) return result;
  result.peak_kb = usage.ru_maxrss;
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  if (options.stdout_path.empty()) result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

}  // namespace test_support
