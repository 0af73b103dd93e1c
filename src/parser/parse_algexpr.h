// The query parser: text such as union(r,select(s,EQ(a,1))) to a plan over copies of the
// catalog's relations.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "alg/catalog.h"

// Given every node the parser builds (the relations' copies included), inputs before the node
// that reads them; returns the node to use in its place.
using node_hook = std::function<std::unique_ptr<alg::root>(std::unique_ptr<alg::root>)>;

// The plan of text, owned by the caller, or nullptr after writing the reason to the error
// stream. Nothing built for a failed query survives; the catalog is only read. With a hook,
// every node passes through it.
[[nodiscard]] std::unique_ptr<alg::root> parse_algexpr(std::string_view text,
                                                       const catalog& relations,
                                                       const node_hook& hook = nullptr);

// The names of the query operators (union, select, ...), in no particular order.
std::vector<std::string_view> query_operator_names();
