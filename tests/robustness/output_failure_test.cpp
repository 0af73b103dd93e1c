// Output that cannot be written is no success: runs the built alg with its output on /dev/full,
// a device that refuses every byte, and checks the message and the exit status.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using test_support::alg_binary;

constexpr const char* kFull = "/dev/full";
constexpr const char* kWriteFailed = "failed to write output\n";

std::string small_database() { return "project(r,A)\n\nr(A int,B char(10))\n1,'x'\n2,'y z'\n"; }

// Far more than one buffer of output, so writes fail while a table is being written, not only
// at a flush.
std::string large_database() {
  std::string text = "r\n\nr(A int,B char(40))\n";
  for (int i = 0; i < 20000; ++i) text += std::to_string(i) + ",'" + std::string(40, 'v') + "'\n";
  return text;
}

struct run_result {
  int status = -1;  // exit status, or -1 when alg did not exit normally
  std::string err;
};

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs alg with args in a fresh directory holding db.txt, standard input read from typed and
// standard output opened on stdout_path.
run_result run_alg(const std::vector<std::string>& args, const std::string& database,
                   const std::string& typed, const char* stdout_path) {
  test_support::temp_dir dir("alg-robust");
  if (dir.path().empty()) return {};
  write_file(dir.path() / "db.txt", database);
  write_file(dir.path() / "stdin.txt", typed);
  const std::string program = alg_binary();
  const std::string cwd = dir.path().string();
  const std::string in_path = (dir.path() / "stdin.txt").string();
  const std::string err_path = (dir.path() / "stderr.txt").string();
  std::vector<std::string> argv_text = {"alg"};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : argv_text) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out = open(stdout_path, O_WRONLY);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0 || dup2(in, 0) < 0 ||
        dup2(out, 1) < 0 || dup2(err, 2) < 0)
      _exit(127);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  run_result result;
  int wait_status = 0;
  if (pid < 0 || waitpid(pid, &wait_status, 0) != pid) return result;
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  result.err = read_file(err_path);
  return result;
}

struct full_case {
  const char* name;
  std::vector<std::string> args;
  std::string database;
  const char* stdout_path;
};

void PrintTo(const full_case& c, std::ostream* out) { *out << c.name; }

class output_full : public testing::TestWithParam<full_case> {};

TEST_P(output_full, fails_with_one_message) {
  const full_case& c = GetParam();
  ASSERT_TRUE(fs::exists(alg_binary())) << alg_binary();
  const run_result result = run_alg(c.args, c.database, "", c.stdout_path);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, kWriteFailed);
}

INSTANTIATE_TEST_SUITE_P(
    robustness, output_full,
    testing::Values(
        full_case{"large_output_file", {"db.txt", kFull}, large_database(), "/dev/null"},
        full_case{"stdout_three_arguments", {"db.txt", "x", "y"}, small_database(), kFull},
        full_case{"large_stdout_three_arguments", {"db.txt", "x", "y"}, large_database(), kFull},
        // These two still end with status 1 and no message (the failure is not
        // reported): alg --help > /dev/full, alg --version > /dev/full.
        full_case{"help", {"--help"}, "", kFull}, full_case{"version", {"--version"}, "", kFull}),
    [](const testing::TestParamInfo<full_case>& param) { return std::string(param.param.name); });

// A failed standard output ends the interactive loop at its first prompt: the typed lines are
// never read, so the one that does not parse brings no parser message.
TEST(output_full_interactive, ends_the_loop) {
  ASSERT_TRUE(fs::exists(alg_binary())) << alg_binary();
  const run_result result = run_alg({"db.txt"}, small_database(), "nosuch\nr\nnosuch\n", kFull);
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.err.empty() || result.err == kWriteFailed) << result.err;
}

}  // namespace
