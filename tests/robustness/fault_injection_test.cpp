// Faults injected from outside the program: an address space too small for the data, a stack
// too small for a deep query, a file size limit that fails writes as a full disk does, the
// input file named as the output, and a second program writing the same alg.dot.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/run_alg.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using test_support::alg_run;
using test_support::read_file;
using test_support::run_alg;
using test_support::run_options;
using test_support::temp_dir;
using test_support::write_file;

// The sanitizers reserve address space and grow frames far beyond what these limits allow for.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr std::string_view kSmallDatabase = "project(r,A)\n\nr(A int,B char(10))\n1,'x'\n2,'y z'\n";

class fault_injection : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty()) << "cannot create a temporary directory";
    ASSERT_TRUE(fs::exists(test_support::alg_binary())) << test_support::alg_binary();
  }
  fs::path path(const std::string& name) const { return dir_.path() / name; }

  temp_dir dir_;
};

// A relation of rows integer pairs under query.
std::string pairs(const std::string& query, int rows) {
  std::string text = query + "\n\nr(A int,B int)\n";
  for (int i = 0; i < rows; ++i) text.append(std::to_string(i)).append(",1\n");
  return text;
}

// Out of memory ends the run with its message and status 1, whether it strikes while the
// relations load or while a query's rows are sorted.
TEST_F(fault_injection, out_of_memory_is_reported) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers need more address space than the limit";
  std::string product = "product(r,s)\n\nr(A int)\n";
  for (int i = 0; i < 3000; ++i) product.append(std::to_string(i)).append("\n");
  product.append("\ns(B int)\n");
  for (int i = 0; i < 3000; ++i) product.append(std::to_string(i)).append("\n");
  struct scenario {
    const char* name;
    std::string database;
    rlim_t address_space;
  };
  const scenario scenarios[] = {
      {"load", pairs("r", 2'000'000), rlim_t{40} << 20},
      {"query", product, rlim_t{120} << 20},
  };
  for (const scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    write_file(path("db.txt"), s.database);
    const alg_run run = run_alg(dir_.path(), {"db.txt", "out.txt"},
                                run_options().limit(RLIMIT_AS, s.address_space));
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "out of memory\n");
  }
}

// The input file given again as the output file, under any name, is refused before anything
// of it is lost; a device as output still works.
TEST_F(fault_injection, input_as_output_is_refused) {
  write_file(path("db.txt"), std::string(kSmallDatabase));
  fs::create_symlink("db.txt", path("link.txt"));
  fs::create_hard_link(path("db.txt"), path("hard.txt"));
  for (const char* output : {"db.txt", "./db.txt", "link.txt", "hard.txt"}) {
    SCOPED_TRACE(output);
    const alg_run run = run_alg(dir_.path(), {"db.txt", output});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "input and output are the same file\n");
    EXPECT_EQ(read_file(path("db.txt")), kSmallDatabase);
  }
  const alg_run run = run_alg(dir_.path(), {"db.txt", "/dev/stdout"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.starts_with("project(r,A)\n\nr(A int, B char(10))\n")) << run.out;
}

// A query nested as deep as the parser allows runs under a small stack, or is refused as too
// deep, but never ends in a signal.
TEST_F(fault_injection, deep_queries_fit_a_small_stack) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' frames are larger than the stack allows";
  struct nesting {
    std::string step;   // one level, % marking where the level below goes
    std::string start;  // the innermost level
    std::string frame;  // what holds the nest, % marking where
  };
  const nesting nestings[] = {
      {"select(%,EQ(A,1))", "r", "%"},
      {"union(%,r)", "r", "%"},
      {"union(r,%)", "r", "%"},
      {"minus(%,r)", "r", "%"},
      {"project(%,A)", "r", "%"},
      {"rename(%,r(A))", "r", "%"},
      {"NOT(%)", "EQ(A,1)", "select(r,%)"},
      {"project(product(%,s),A)", "r", "%"},
  };
  const auto fill = [](const std::string& outer, const std::string& inner) {
    const std::size_t hole = outer.find('%');
    return outer.substr(0, hole) + inner + outer.substr(hole + 1);
  };
  for (const nesting& n : nestings) {
    for (const int depth : {1000, 100}) {
      SCOPED_TRACE(n.step + " " + std::to_string(depth));
      std::string query = n.start;
      while (std::count(query.begin(), query.end(), '(') < depth - 2) query = fill(n.step, query);
      query = fill(n.frame, query);
      write_file(path("db.txt"), query + "\n\nr(A int)\n1\n2\n\ns(B int)\n3\n");
      // At the prompt, with the plan drawn, as well as from the file.
      const alg_run run = run_alg(dir_.path(), {"db.txt"},
                                  run_options()
                                      .input("@dot\n@distinct\n" + query + "\n")
                                      .limit(RLIMIT_STACK, rlim_t{256} << 10));
      EXPECT_EQ(run.signal, 0);
      EXPECT_EQ(run.status, 1);
      if (depth == 1000) {
        EXPECT_EQ(run.err, "parser: nesting too deep\nparser failed\n");
      } else {
        EXPECT_EQ(run.err, "");
      }
    }
  }
}

// Memory follows the input's size whatever its shape: many tiny relations, one relation of very
// many columns and a projection of very many columns cost no container per relation, no string
// object per column and no growing copy of a long list.
TEST_F(fault_injection, memory_follows_the_input_for_every_shape) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' own memory would dominate";
  struct shape {
    const char* name;
    std::function<std::string()> database;
    long result_values;
  };
  const shape shapes[] = {
      {"tiny relations",
       [] {
         std::string text = "r1\n\n";
         for (int i = 0; i < 300'000; ++i)
           text.append("r").append(std::to_string(i)).append("(A int)\n1\n\n");
         return text;
       },
       1},
      {"wide scheme",
       [] {
         std::string text = "r\n\nr(";
         for (int i = 0; i < 1'000'000; ++i)
           text.append(i == 0 ? "c" : ",c").append(std::to_string(i)).append(" int");
         return text + ")\n\n";
       },
       0},
      {"long projection",
       [] {
         std::string text = "project(r";
         for (int i = 0; i < 1'000'000; ++i) text.append(",A");
         return text + ")\n\nr(A int)\n1\n\n";
       },
       1'000'000},
  };
  for (const auto& [name, database, result_values] : shapes) {
    SCOPED_TRACE(name);
    long input_size = 0;
    {
      // Only the file holds the input while the child runs: the child's peak counts the pages
      // it shared with this process when it was forked.
      const std::string text = database();
      input_size = static_cast<long>(text.size());
      write_file(path("db.txt"), text);
    }
    const alg_run run = run_alg(dir_.path(), {"db.txt", "out.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    // What the program needs before any input, five bytes per input byte, and the result's
    // values as a row being built and as its stored copy.
    const long bound_kb = 8 * 1024 + (5 * input_size + 32 * result_values) / 1024;
    EXPECT_LE(run.peak_kb, bound_kb) << "input " << input_size / 1024 << " KiB";
  }
}

// A graph that cannot be written completely keeps the previous alg.dot, leaves no temporary
// file, and is reported in one line; the table is still printed and the prompt goes on.
TEST_F(fault_injection, alg_dot_that_cannot_be_written_completely) {
  write_file(path("db.txt"), pairs("project(r,A)", 2000));
  write_file(path("alg.dot"), "digraph { previous }\n");
  const alg_run run = run_alg(
      dir_.path(), {"db.txt"},
      run_options().input("@dot\nr\nselect(r,EQ(A,7))\n").limit(RLIMIT_FSIZE, rlim_t{48} << 10));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "failed to write alg.dot\n");
  EXPECT_NE(run.out.find("alg> r(A int, B int)\n0,1\n1,1\n"), std::string::npos);
  EXPECT_NE(run.out.find("alg> r(A int, B int)\n7,1\n\nalg> "), std::string::npos);
  // The second, small graph replaced alg.dot whole.
  const std::string dot = read_file(path("alg.dot"));
  EXPECT_TRUE(dot.starts_with("digraph {\nstyle = bold;\n") && dot.ends_with("}\n")) << dot;
  EXPECT_NE(dot.find("EQ"), std::string::npos) << dot;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename().string();
    if (name.find("alg.dot.") != std::string::npos) left.push_back(name);
  }
  EXPECT_TRUE(left.empty()) << left.front();
}

// Two prompts in one directory, both drawing: whoever reads alg.dot meanwhile finds one whole
// graph every time, never a truncated or half-written one.
TEST_F(fault_injection, alg_dot_is_never_seen_half_written) {
  write_file(path("db.txt"), pairs("r", 2000));
  std::string typed = "@dot\n";
  for (int i = 0; i < 40; ++i) typed += "r\n";
  pid_t writers[2];
  for (pid_t& writer : writers) {
    writer = fork();
    if (writer == 0) {
      run_alg(dir_.path(), {"db.txt"}, run_options().input(typed).output_to("/dev/null"));
      _exit(0);
    }
  }
  int torn = 0;
  int seen = 0;
  int finished = 0;
  while (finished < 2) {
    // Only a file that could be opened counts: before the first graph there is none.
    if (std::ifstream file(path("alg.dot"), std::ios::binary); file.is_open()) {
      const std::string dot(std::istreambuf_iterator<char>(file), {});
      ++seen;
      if (!dot.starts_with("digraph {\n") || !dot.ends_with("}\n")) ++torn;
    }
    for (pid_t& writer : writers) {
      if (writer > 0 && waitpid(writer, nullptr, WNOHANG) == writer) {
        writer = -1;
        ++finished;
      }
    }
  }
  EXPECT_EQ(torn, 0) << "of " << seen << " reads";
}

}  // namespace

namespace {

// A save or an export that fails on a full disk (a file size limit fails the write as a full
// disk would) is reported with the path and the reason, leaves the existing target as it was
// and no temporary file behind; the prompt goes on to save what fits.
TEST_F(fault_injection, failed_save_leaves_the_target_untouched) {
  struct command_case {
    std::string command;
    std::string message;
  };
  const command_case cases[] = {
      {"@save r target", "save: cannot write `target': File too large\n"},
      {"@export r target", "export: cannot write `target': File too large\n"},
  };
  for (const command_case& c : cases) {
    SCOPED_TRACE(c.command);
    temp_dir dir;
    write_file(dir.path() / "db.txt", pairs("r", 5000));
    write_file(dir.path() / "target", "the old content\n");
    const alg_run run = run_alg(dir.path(), {"db.txt"},
                                run_options()
                                    .input(c.command + "\ns = select(r,LT(A,2))\n@save s small\n")
                                    .output_to("/dev/null")
                                    .limit(RLIMIT_FSIZE, rlim_t{16} << 10));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(read_file(dir.path() / "target"), "the old content\n");
    EXPECT_EQ(read_file(dir.path() / "small"), "s\n\ns(A int,B int)\n0,1\n1,1\n\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with(".std")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"db.txt", "small", "target"}));
  }
}

}  // namespace
