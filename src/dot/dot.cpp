/*
 * Writes Graphviz dot text for operator trees, expression trees and stored tables. Nodes are named
 * from their addresses, and each edge call writes the edge and then calls the child's dot, so a
 * call on the top node emits the whole tree depth first. Every label first passes through
 * dot_visible_text, which keeps valid UTF-8 and turns other bytes into \x escapes. It then goes
 * through an escaper for quoted labels or one for HTML-like table cells.
 */
#include "dot/dot.h"

#include <sstream>

#include "alg/root.h"
#include "logexpr/logexpr.h"

namespace {

// Streaming the pointer gives each live node its own id, so an edge and its nodes name a node
// alike.
void write_name(std::ostream& out, const void* node) { out << "p_" << node; }

void write_node(const void* node, std::ostream& out, std::string_view label) {
  write_name(out, node);
  out << " [label = \"" << label << "\"];\n";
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

// A table row needs a cell: a row without values gets one empty cell.
void write_row_end(std::ostream& out, bool has_cells) {
  if (!has_cells) out << "<TD></TD>";
  out << "</TR>";
}

// The length of the character that starts at text[at] when it is valid UTF-8 (shortest form,
// no surrogate, at most U+10FFFF) and one that an XML document can hold; else 0.
std::size_t shown_char_length(std::string_view text, std::size_t at) {
  const auto byte = [text, at](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  // ASCII control characters other than tab, LF and CR cannot appear in XML, so they count as
  // invalid.
  if (lead < 0x80) return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
  std::size_t length = 4;
  char32_t smallest = 0x10000;
  if ((lead & 0xe0) == 0xc0) {
    length = 2;
    smallest = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3;
    smallest = 0x800;
  } else if ((lead & 0xf8) != 0xf0) {
    return 0;
  }
  // Keeps the payload bits of the lead byte, since 0x7f >> 2 is 0x1f for a two-byte lead. For C3
  // A9 this gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
  char32_t code = lead & (0x7fu >> length);
  // Checked before any continuation byte is read, so a sequence cut off by the end of text counts
  // as invalid.
  if (text.size() - at < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xc0) != 0x80) return 0;
    code = code << 6 | (byte(k) & 0x3fu);
  }
  const bool surrogate = code >= 0xd800 && code <= 0xdfff;
  // An overlong form such as C0 80 decodes to 0, below smallest 0x80, and is rejected; U+FFFE and
  // U+FFFF are rejected as characters XML does not allow.
  if (code < smallest || code > 0x10ffff || surrogate || code == 0xfffe || code == 0xffff) return 0;
  return length;
}

// Whether text, which starts with "&", reads as a character reference such as "&lt;" or
// "&#60;", which Graphviz replaces even in a label that is not HTML-like.
bool starts_reference(std::string_view text) {
  std::size_t end = 1;
  const auto in_name = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
  };
  while (end < text.size() && in_name(text[end])) ++end;
  // The name needs at least one character and a ';' before the text ends: "&lt;" matches, while
  // "&;" and "& lt;" do not.
  return end > 1 && end < text.size() && text[end] == ';';
}

}  // namespace

std::string dot_visible_text(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = shown_char_length(text, i);
    if (length > 0) {
      shown.append(text.substr(i, length));
      i += length;
    } else {
      // An invalid byte becomes four visible characters, so byte 0xff is shown as \xff, and the
      // scan resumes at the next byte.
      const auto c = static_cast<unsigned char>(text[i++]);
      shown += "\\x";
      shown += hex[c >> 4];
      shown += hex[c & 0xf];
    }
  }
  return shown;
}

std::string dot_label_text(std::string_view text) {
  const std::string shown = dot_visible_text(text);
  std::string label;
  label.reserve(shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const char c = shown[i];
    // Backslash and quote are escaped for the quoted dot string, so a \x escape from
    // dot_visible_text still shows as a backslash.
    if (c == '\\' || c == '"') {
      label += '\\';
      label += c;
    } else if (c == '&' && starts_reference(std::string_view(shown).substr(i))) {
      // Only an ampersand that would read as a reference is escaped, so "a & b" stays as it is
      // while "&lt;" shows literally instead of as <.
      label += "&amp;";
    } else {
      label += c;
    }
  }
  return label;
}

std::string dot_cell_text(std::string_view text) {
  const std::string shown = dot_visible_text(text);
  std::string cell;
  cell.reserve(shown.size());
  for (const char c : shown) {
    // Cells sit inside an HTML-like label, where &, < and > are markup, so all three are escaped.
    switch (c) {
      case '&':
        cell += "&amp;";
        break;
      case '<':
        cell += "&lt;";
        break;
      case '>':
        cell += "&gt;";
        break;
      default:
        cell += c;
    }
  }
  return cell;
}

void alg::dot_node(const root& node, std::ostream& out, std::string_view label) {
  write_node(&node, out, dot_label_text(label));
}

void alg::dot_node(const root& node, std::ostream& out, std::string_view heading,
                   std::string_view text) {
  // The two characters \n are Graphviz's line break.
  write_node(&node, out, dot_label_text(heading) + "\\n" + dot_label_text(text));
}

void alg::dot_edge(const root& node, std::ostream& out, const root& child) {
  write_edge(&node, out, &child);
  // Recursing after the edge line lets one call on the top node write every node below it.
  child.dot(out);
}

void logexpr::dot_node(const root& node, std::ostream& out, std::string_view label) {
  write_node(&node, out, dot_label_text(label));
}

void logexpr::dot_edge(const root& node, std::ostream& out, const root& child) {
  write_edge(&node, out, &child);
  child.dot(out);
}

void dot_cluster(const alg::root& selection, std::ostream& out, const logexpr::root& condition) {
  write_edge(&selection, out, &condition);
  // Graphviz draws a subgraph whose name starts with cluster as a box, which groups the
  // condition's nodes; the address keeps the names of several selections apart.
  out << "subgraph cluster_" << static_cast<const void*>(&condition) << " {\n";
  out << "color = lightgrey;\n";
  condition.dot(out);
  out << "}\n";
}

void dot_table(std::ostream& out, alg::root& relation) {
  out << "{ node [ shape = table ]; table_" << static_cast<const void*>(&relation)
      << " [ label=<<TABLE BGCOLOR=\"lightgrey\" CELLSPACING=\"0\">";
  const int cols = relation.col_count();
  out << "<TR>";
  for (int i = 0; i < cols; ++i) write_cell(out, relation.col_name(i));
  write_row_end(out, cols > 0);
  out << "<TR>";
  for (int i = 0; i < cols; ++i) write_cell(out, relation.col_type(i));
  write_row_end(out, cols > 0);
  // Rewinds and reads the relation itself, not a clone, so its position ends after the last row.
  relation.rewind();
  tuple row;
  std::ostringstream text;
  while (relation.next(row)) {
    out << "<TR>";
    for (const value& v : row) {
      text.str("");
      // The buffer is emptied first so each cell holds only its own value's stream output.
      text << v;
      write_cell(out, text.str());
    }
    write_row_end(out, !row.empty());
  }
  out << "</TABLE>> ];\n";
  out << "}\n";
}
