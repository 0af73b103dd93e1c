// The catalog: relations that share one piece of storage, lookups by name, replacement, and the
// release of storage that no relation keeps.
#include "alg/catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "input/line_input.h"
#include "input/read_alg.h"
#include "support/captured_diag.h"
#include "support/stored_relation.h"
#include "test_relations.h"

namespace {

using alg_test::rows;
using alg_test::scheme;

// Loads every relation block of text into one shared piece of storage, as a file is loaded.
catalog load(const std::string& text) {
  std::istringstream in(text);
  line_reader reader(in.rdbuf());
  auto data = std::make_shared<relation_data>();
  catalog relations;
  while (const std::unique_ptr<alg_cnst> rel = read_alg(reader, data)) relations.assign(*rel);
  data->shrink_to_fit();
  return relations;
}

std::unique_ptr<alg_cnst> own(const std::string& name, std::vector<tuple> row_values) {
  return test_support::stored_relation(name, {"X"}, {"int"}, row_values);
}

// Relations that share storage each see only their own name, columns and rows, whatever came
// before and after them in the file, including relations without rows.
TEST(catalog, relations_sharing_storage_keep_their_own_parts) {
  const catalog relations = load(
      "r(A int,B char(3))\n1,'x'\n2,'y'\n\n"
      "empty(C int)\n\n"
      "s(B char(3),D int,E int)\n'z',3\n\n");
  ASSERT_EQ(relations.size(), 3u);
  const auto r = relations.find("r");
  const auto empty = relations.find("empty");
  const auto s = relations.find("s");
  ASSERT_TRUE(r && empty && s);
  EXPECT_EQ(scheme(*r), "r(A int, B char(3))");
  EXPECT_EQ(rows(*r), "1,'x'|2,'y'");
  EXPECT_EQ(scheme(*empty), "empty(C int)");
  EXPECT_EQ(rows(*empty), "");
  EXPECT_EQ(scheme(*s), "s(B char(3), D int, E int)");
  EXPECT_EQ(rows(*s), "'z',3");
  EXPECT_EQ(r->stored_rows()->size(), 2u);
  EXPECT_EQ(empty->stored_rows()->size(), 0u);
  EXPECT_FALSE(relations.find("t"));
  EXPECT_FALSE(relations.contains("R"));  // names are matched byte for byte
}

// A block that fails halfway leaves its beginning in the shared storage; a relation read after
// it has none of that in its scheme or rows.
TEST(catalog, a_failed_block_leaves_nothing_in_the_next_relation) {
  std::istringstream in("r(A int,B int)\n1,2\n99999999999\ns(C int)\n3\n\n");
  line_reader reader(in.rdbuf());
  auto data = std::make_shared<relation_data>();
  {
    const test_support::captured_diag err;
    EXPECT_FALSE(read_alg(reader, data));
  }
  const std::unique_ptr<alg_cnst> s = read_alg(reader, data);
  ASSERT_TRUE(s);
  EXPECT_EQ(scheme(*s), "s(C int)");
  EXPECT_EQ(rows(*s), "3");
}

// Thousands of relations: every one is found after the index has grown many times, and they
// are visited in the order of their names, whatever the order they were added in.
TEST(catalog, finds_and_visits_many_relations) {
  std::string text;
  constexpr int count = 5000;
  for (int i = count - 1; i >= 0; --i) {
    text += "r" + std::to_string(i) + "(A int)\n" + std::to_string(i) + "\n\n";
  }
  const catalog relations = load(text);
  ASSERT_EQ(relations.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; i += 7) {
    const auto rel = relations.find("r" + std::to_string(i));
    ASSERT_TRUE(rel) << i;
    EXPECT_EQ(rows(*rel), std::to_string(i));
  }
  std::vector<std::string> visited;
  relations.for_each([&visited](const alg_cnst& rel) { visited.push_back(rel.name()); });
  ASSERT_EQ(visited.size(), static_cast<std::size_t>(count));
  EXPECT_TRUE(std::is_sorted(visited.begin(), visited.end()));
  EXPECT_EQ(visited.front(), "r0");
}

// A relation put in the place of another of the same name replaces it; storage that no relation
// keeps any more is let go, storage that others still keep is not.
TEST(catalog, replacing_a_relation_lets_go_of_storage_kept_by_no_other) {
  catalog relations = load("r(A int)\n1\n\ns(A int)\n2\n\n");
  const std::weak_ptr<const relation_data> shared = relations.find("r")->data();

  relations.assign(*own("r", {{value(10)}}));
  EXPECT_EQ(scheme(*relations.find("r")), "r(X int)");
  EXPECT_EQ(rows(*relations.find("r")), "10");
  EXPECT_FALSE(shared.expired());  // s still keeps it
  EXPECT_EQ(rows(*relations.find("s")), "2");

  std::weak_ptr<const relation_data> first_own = relations.find("r")->data();
  relations.assign(*own("r", {{value(11)}}));
  EXPECT_TRUE(first_own.expired());
  relations.assign(*own("s", {{value(12)}}));
  EXPECT_TRUE(shared.expired());
  EXPECT_EQ(relations.size(), 2u);
  EXPECT_EQ(rows(*relations.find("r")) + "|" + rows(*relations.find("s")), "11|12");

  // A relation added again after its storage was let go reuses the room for it.
  relations.assign(*own("t", {{value(13)}}));
  EXPECT_EQ(rows(*relations.find("t")), "13");
}

}  // namespace
