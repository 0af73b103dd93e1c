#include "dot/dot.h"

#include <sstream>

#include "alg/root.h"
#include "logexpr/logexpr.h"

namespace {

void write_name(std::ostream& out, const void* node) { out << "p_" << node; }

void write_node(const void* node, std::ostream& out, std::string_view label) {
  write_name(out, node);
  out << " [label = \"" << dot_label_text(label) << "\"];\n";
}

void write_edge(const void* node, std::ostream& out, const void* child) {
  write_name(out, node);
  out << " -> ";
  write_name(out, child);
  out << '\n';
}

void write_cell(std::ostream& out, std::string_view text) {
  out << "<TD>" << dot_cell_text(text) << "</TD>";
}

}  // namespace

std::string dot_label_text(std::string_view label) {
  std::string text;
  text.reserve(label.size());
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '\\') {
      std::size_t end = i;
      while (end < label.size() && label[end] == '\\') ++end;
      const bool before_quote = end == label.size() || label[end] == '"';
      text.append((end - i) * (before_quote ? 2 : 1), '\\');
      i = end - 1;
    } else if (label[i] == '"') {
      text += "\\\"";
    } else {
      text += label[i];
    }
  }
  return text;
}

std::string dot_cell_text(std::string_view cell) {
  std::string text;
  text.reserve(cell.size());
  for (const char c : cell) {
    switch (c) {
      case '&':
        text += "&amp;";
        break;
      case '<':
        text += "&lt;";
        break;
      case '>':
        text += "&gt;";
        break;
      default:
        text += c;
    }
  }
  return text;
}

void alg::dot_node(const root& node, std::ostream& out, std::string_view label) {
  write_node(&node, out, label);
}

void alg::dot_edge(const root& node, std::ostream& out, const root& child) {
  write_edge(&node, out, &child);
  child.dot(out);
}

void logexpr::dot_node(const root& node, std::ostream& out, std::string_view label) {
  write_node(&node, out, label);
}

void logexpr::dot_edge(const root& node, std::ostream& out, const root& child) {
  write_edge(&node, out, &child);
  child.dot(out);
}

void dot_cluster(const alg::root& selection, std::ostream& out, const logexpr::root& condition) {
  write_edge(&selection, out, &condition);
  out << "subgraph cluster_" << static_cast<const void*>(&condition) << " {\n";
  out << "color = lightgrey;\n";
  condition.dot(out);
  out << "}\n";
}

void dot_table(std::ostream& out, alg::root& relation) {
  out << "{ node [ shape = table ]; table_" << static_cast<const void*>(&relation)
      << " [ label=<<TABLE BGCOLOR=\"lightgrey\" CELLSPACING=\"0\">";
  out << "<TR>";
  for (int i = 0; i < relation.col_count(); ++i) write_cell(out, relation.col_name(i));
  out << "</TR><TR>";
  for (int i = 0; i < relation.col_count(); ++i) write_cell(out, relation.col_type(i));
  out << "</TR>";
  relation.rewind();
  tuple row;
  std::ostringstream text;
  while (relation.next(row)) {
    out << "<TR>";
    for (const value& v : row) {
      text.str("");
      text << v;
      write_cell(out, text.str());
    }
    out << "</TR>";
  }
  out << "</TABLE>> ];\n";
  out << "}\n";
}
