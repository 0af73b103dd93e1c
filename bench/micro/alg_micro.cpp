// Micro-benchmarks of the operators that dominate a query over large relations: selection,
// duplicate removal and union, each pulling every row of 1,000,000-row stored relations.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "alg/binary.h"
#include "alg/distinct.h"
#include "alg/root.h"
#include "alg/unary.h"
#include "logexpr/logexpr.h"

namespace {

constexpr std::int64_t row_count = 1'000'000;

// name(A int, B char(20), C int). A is drawn from 50,000 numbers starting at lowest, B from the
// 4 strings (3 to 20 bytes) that belong to A, so about one row in five repeats an earlier one.
std::unique_ptr<alg::root> generate(const char* name, int lowest, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> a_dist(lowest, lowest + 49'999);
  std::uniform_int_distribution<int> b_dist(0, 3);
  std::vector<std::string> strings;
  for (int i = 0; i < 1000; ++i) {
    strings.push_back("s" + std::string(static_cast<std::size_t>(i % 18), 'x') + std::to_string(i));
  }
  auto store = std::make_shared<row_store>();
  for (std::int64_t i = 0; i < row_count; ++i) {
    const int a = a_dist(gen);
    store->begin_row();
    store->add_int(a);
    store->add_string(strings[static_cast<std::size_t>((a % 250) * 4 + b_dist(gen))]);
    store->add_int(a % 7);
    store->end_row();
  }
  return std::make_unique<alg_cnst>(name, std::vector<std::string>{"A", "B", "C"},
                                    std::vector<std::string>{"int", "char(20)", "int"},
                                    std::move(store));
}

const alg::root& left_relation() {
  static const auto rel = generate("r", 0, 1);
  return *rel;
}

// Overlaps half of the left relation's A range.
const alg::root& right_relation() {
  static const auto rel = generate("s", 25'000, 2);
  return *rel;
}

template <class op>
std::unique_ptr<logexpr::root> compare(const char* column, value constant) {
  return std::make_unique<op>(std::make_unique<logexpr::var>(column),
                              std::make_unique<logexpr::cnst>(std::move(constant)));
}

std::int64_t drain(alg::root& plan) {
  std::int64_t rows = 0;
  tuple row;
  plan.rewind();
  while (plan.next(row)) ++rows;
  return rows;
}

// About half of the rows pass.
void select_int(benchmark::State& state) {
  alg_select plan(left_relation().clone(), compare<logexpr::op_gt>("A", value(24'999)));
  for (auto _ : state) benchmark::DoNotOptimize(drain(plan));
  state.SetItemsProcessed(state.iterations() * row_count);
}

void select_string_and_int(benchmark::State& state) {
  alg_select plan(left_relation().clone(),
                  std::make_unique<logexpr::op_and>(compare<logexpr::op_lt>("B", value("sxxxxx")),
                                                    compare<logexpr::op_eq>("C", value(3))));
  for (auto _ : state) benchmark::DoNotOptimize(drain(plan));
  state.SetItemsProcessed(state.iterations() * row_count);
}

// A fresh node each time, since a distinct node sorts only at its first rewind.
void distinct_stored(benchmark::State& state) {
  for (auto _ : state) {
    alg_distinct plan(left_relation().clone());
    benchmark::DoNotOptimize(drain(plan));
  }
  state.SetItemsProcessed(state.iterations() * row_count);
}

// The input is not a stored relation, so the sort first collects its rows.
void distinct_of_selection(benchmark::State& state) {
  for (auto _ : state) {
    alg_distinct plan(std::make_unique<alg_select>(left_relation().clone(),
                                                   compare<logexpr::op_gte>("A", value(0))));
    benchmark::DoNotOptimize(drain(plan));
  }
  state.SetItemsProcessed(state.iterations() * row_count);
}

void union_overlapping(benchmark::State& state) {
  for (auto _ : state) {
    alg_union plan(left_relation().clone(), right_relation().clone());
    benchmark::DoNotOptimize(drain(plan));
  }
  state.SetItemsProcessed(state.iterations() * 2 * row_count);
}

// Generates both relations once, before anything is timed against them.
void generate_inputs(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(&left_relation());
    benchmark::DoNotOptimize(&right_relation());
  }
}

}  // namespace

BENCHMARK(generate_inputs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(select_int)->Unit(benchmark::kMillisecond);
BENCHMARK(select_string_and_int)->Unit(benchmark::kMillisecond);
BENCHMARK(distinct_stored)->Unit(benchmark::kMillisecond);
BENCHMARK(distinct_of_selection)->Unit(benchmark::kMillisecond);
BENCHMARK(union_overlapping)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
