#!/usr/bin/env bash
# Writes the relations of an alg input file as SQL: a CREATE TABLE and INSERT statements per
# relation, for running the statements that `@sql` prints on an SQL engine.
#
#   doc/sql_tables.sh FILE | sqlite3 db.sqlite
#
# Tables and columns take the relation's names, quoted. The columns get no declared type, so
# that SQLite keeps each value as alg reads it (an integer in a char column stays an integer);
# a row shorter than its scheme gets NULL in its missing places.
set -euo pipefail
(($# == 1)) || { echo "usage: doc/sql_tables.sh FILE" >&2; exit 2; }
awk '
  # Line 1 is the query and line 2 empty; then blocks: a scheme line, rows, an empty line.
  NR <= 2 { next }
  $0 == "" { table = ""; next }
  table == "" {
    open = index($0, "(")
    table = substr($0, 1, open - 1)
    count = split(substr($0, open + 1, length($0) - open - 1), cols, ",")
    list = ""
    for (i = 1; i <= count; i++) {
      split(cols[i], parts, " ")
      list = list (i > 1 ? ", " : "") "\"" parts[1] "\""
    }
    printf "CREATE TABLE \"%s\"(%s);\n", table, list
    next
  }
  {
    # A string holds no quote, so a comma outside quotes ends a value.
    values = ""; n = 0; value = ""; quoted = 0
    for (i = 1; i <= length($0); i++) {
      c = substr($0, i, 1)
      if (c == "\047") quoted = !quoted
      if (c == "," && !quoted) { values = values (n++ ? ", " : "") value; value = ""; continue }
      value = value c
    }
    if (value != "") values = values (n++ ? ", " : "") value
    for (; n < count; n++) values = values (n ? ", " : "") "NULL"
    printf "INSERT INTO \"%s\" VALUES (%s);\n", table, values
  }
' "$1"
