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

#include "support/run_alg.h"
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

// Runs alg with args in a fresh directory holding db.txt, standard input read from typed and
// standard output opened on stdout_path.
test_support::alg_run run_alg(const std::vector<std::string>& args, const std::string& database,
                              const std::string& typed, const char* stdout_path) {
  test_support::temp_dir dir("alg-robust");
  if (dir.path().empty()) return {};
  test_support::write_file(dir.path() / "db.txt", database);
  return test_support::run_alg(dir.path(), args,
                               test_support::run_options().input(typed).output_to(stdout_path));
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
  const test_support::alg_run result = run_alg(c.args, c.database, "", c.stdout_path);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, kWriteFailed);
}

INSTANTIATE_TEST_SUITE_P(
    robustness, output_full,
    testing::Values(
        full_case{"large_output_file", {"db.txt", kFull}, large_database(), "/dev/null"},
        full_case{"stdout_three_arguments", {"db.txt", "x", "y"}, small_database(), kFull},
        full_case{"large_stdout_three_arguments", {"db.txt", "x", "y"}, large_database(), kFull},
        full_case{"help", {"--help"}, "", kFull}, full_case{"version", {"--version"}, "", kFull}),
    [](const testing::TestParamInfo<full_case>& param) { return std::string(param.param.name); });

// A failed standard output ends the interactive loop at its first prompt: the typed lines are
// never read, so the one that does not parse brings no parser message; the one message says
// why the session ended.
TEST(output_full_interactive, ends_the_loop) {
  ASSERT_TRUE(fs::exists(alg_binary())) << alg_binary();
  const test_support::alg_run result =
      run_alg({"db.txt"}, small_database(), "nosuch\nr\nnosuch\n", kFull);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, kWriteFailed);
}

}  // namespace
