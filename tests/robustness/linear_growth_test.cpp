// Big inputs stay linear: each case runs one input path on an input of size n and of size 8n and
// compares the work. Linear work grows about 8 times; quadratic work 64 times. The work is this
// thread's CPU time (the median of a few runs), compared only as a ratio between the two sizes,
// with a bound loose enough for n log n growth and timer noise.

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "alg/distinct.h"
#include "alg/root.h"
#include "input/diag.h"
#include "input/read_alg.h"
#include "main/driver.h"
#include "support/stored_relation.h"
#include "support/text_input.h"

namespace {

constexpr int kFactor = 8;
constexpr double kMaxRatio = 5.0 * kFactor;
constexpr int kRuns = 3;

double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The median CPU time of work over a few runs, after one run that warms caches and the heap.
double median_seconds(const std::function<void()>& work) {
  work();
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const double start = thread_seconds();
    work();
    times.push_back(thread_seconds() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// One input path: make(n) prepares an input of size n and returns the work to be measured.
struct growth_case {
  const char* name;
  int n;
  std::function<std::function<void()>(int n)> make;
};

void PrintTo(const growth_case& c, std::ostream* out) { *out << c.name; }

// r(A int, B char(10)) with four rows, and a relation of `columns` int columns c0, c1, ...
catalog make_catalog(int columns) {
  catalog relations;
  std::vector<tuple> rows = {{value(1), value("x")},
                             {value(2), value("y")},
                             {value(3), value("xx")},
                             {value(1), value("x")}};
  relations.assign(*test_support::stored_relation(
      "r", std::vector<std::string>{"A", "B"}, std::vector<std::string>{"int", "char(10)"}, rows));
  std::vector<std::string> names;
  std::vector<std::string> types;
  tuple wide_row;
  for (int i = 0; i < columns; ++i) {
    names.push_back("c" + std::to_string(i));
    types.emplace_back("int");
    wide_row.emplace_back(i);
  }
  relations.assign(
      *test_support::stored_relation("w", names, types, std::vector<tuple>{wide_row, wide_row}));
  return relations;
}

// The query's whole run: parse, evaluate, print sorted and without duplicates.
std::function<void()> query_run(std::string query, int columns = 0) {
  auto relations = std::make_shared<catalog>(make_catalog(columns));
  return [relations, query = std::move(query)] {
    std::ostringstream out;
    ASSERT_TRUE(run_query(query, *relations, out)) << query.substr(0, 200);
  };
}

// A condition nested n levels deep (within the nesting limit), each level with a long string.
std::function<void()> nested_condition(int n) {
  const std::string level = "OR(EQ(B,'" + std::string(1000, 's') + "'),";
  std::string condition;
  for (int i = 0; i < n; ++i) condition += level;
  condition += "EQ(B,'y')" + std::string(static_cast<std::size_t>(n), ')');
  return query_run("select(r," + condition + ")");
}

std::function<void()> flat_project_list(int n) {
  std::string query = "project(r";
  for (int i = 0; i < n; ++i) query += i % 2 == 0 ? ",A" : ",B";
  return query_run(query + ")");
}

// Every column of a relation n columns wide, by name.
std::function<void()> wide_project(int n) {
  std::string query = "project(w";
  for (int i = 0; i < n; ++i) query += ",c" + std::to_string(i);
  return query_run(query + ")", n);
}

// A block whose one row line holds n values, read and printed.
std::function<void()> long_row_line(int n) {
  std::string block = "r(A int)\n";
  for (int i = 0; i < n; ++i) {
    if (i > 0) block += ',';
    block += i % 2 == 0 ? std::to_string(i) : "'v" + std::to_string(i) + "'";
  }
  block += '\n';
  return [block = std::move(block)] {
    test_support::text_input in(block);
    const std::unique_ptr<alg_cnst> rel = in.read();
    ASSERT_NE(rel, nullptr);
    std::ostringstream out;
    out << *rel;
  };
}

// A block of n rows, read and printed sorted without duplicates.
std::function<void()> many_rows(int n) {
  std::string block = "r(A int,B char(20))\n";
  for (int i = 0; i < n; ++i) {
    const int key = static_cast<int>((static_cast<long long>(i) * 7919) % n);
    block += std::to_string(key) + ",'name" + std::to_string(key % 1000) + "'\n";
  }
  return [block = std::move(block)] {
    test_support::text_input in(block);
    std::unique_ptr<alg_cnst> rel = in.read();
    ASSERT_NE(rel, nullptr);
    std::ostringstream out;
    out << alg_distinct(std::move(rel));
  };
}

// A query over p(id int, name char(9)) and q(id int, g int) of n rows each, where every row
// of p has one partner in q with the same id.
std::function<void()> two_relations_query(int n, std::string query) {
  std::vector<tuple> left;
  std::vector<tuple> right;
  for (int i = 0; i < n; ++i) {
    const int key = static_cast<int>((static_cast<long long>(i) * 7919) % n);
    left.push_back({value(key), value("n" + std::to_string(key % 1000))});
    right.push_back({value(i), value(i % 7)});
  }
  auto relations = std::make_shared<catalog>();
  relations->assign(*test_support::stored_relation("p", std::vector<std::string>{"id", "name"},
                                                   std::vector<std::string>{"int", "char(9)"},
                                                   left));
  relations->assign(*test_support::stored_relation("q", std::vector<std::string>{"id", "g"},
                                                   std::vector<std::string>{"int", "int"}, right));
  return [relations, query = std::move(query)] {
    std::ostringstream out;
    ASSERT_TRUE(run_query(query, *relations, out)) << query;
  };
}

std::function<void()> natural_join(int n) { return two_relations_query(n, "join(p,q)"); }

std::function<void()> join_on_equality(int n) {
  return two_relations_query(n, "join(p,rename(q,u(k,g)),AND(EQ(id,k),GTE(g,0)))");
}

class linear_growth : public testing::TestWithParam<growth_case> {
 protected:
  void SetUp() override { set_diag_stream(&messages_); }
  void TearDown() override { set_diag_stream(nullptr); }

 private:
  std::ostringstream messages_;
};

TEST_P(linear_growth, eight_times_the_input_is_about_eight_times_the_work) {
  const growth_case& c = GetParam();
  const double small = median_seconds(c.make(c.n));
  const double large = median_seconds(c.make(kFactor * c.n));
  ASSERT_GT(small, 0.0);
  EXPECT_LT(large / small, kMaxRatio)
      << "n=" << c.n << ": " << small << " s, 8n: " << large << " s";
}

INSTANTIATE_TEST_SUITE_P(
    robustness, linear_growth,
    testing::Values(growth_case{"nested_condition_with_long_strings", 120, nested_condition},
                    growth_case{"flat_project_list", 20000, flat_project_list},
                    growth_case{"project_every_column_of_a_wide_relation", 1000, wide_project},
                    growth_case{"long_row_line", 15000, long_row_line},
                    growth_case{"many_rows", 10000, many_rows},
                    growth_case{"natural_join_on_a_key", 10000, natural_join},
                    growth_case{"join_on_an_equality", 10000, join_on_equality}),
    [](const testing::TestParamInfo<growth_case>& param) { return std::string(param.param.name); });

}  // namespace
