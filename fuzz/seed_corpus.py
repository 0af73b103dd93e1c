#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/<target>/ from the black-box cases in
tests/golden/ and the example databases, plus a few hand-written texts per target.
Existing files are kept; seeds are named after the case they come from."""
import hashlib
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
SEPARATOR = b"\n%%\n"  # splits the program target's input into file bytes and typed lines

HAND_WRITTEN = {
    "tokenize": [
        b"abc(x)", b"a.b1 c", b"12ab", b"'it' x", b"_x", b"-5", b" a", b"(a,(b,c),d)",
        b"(a, b)", b"(a ,b)", b"()", b"( )", b"(a,b", b"(", b"  a b  ", b"'unterminated",
        b"f((a,b),(c,(d,e)),'x,y')g",
    ],
    "parse_logexpr": [
        b"a", b"r.a", b"007", b"''", b"-1", b"(a)", b"a b", b"my_col", b"EQ (a,1)", b"eq(a,1)",
        b"EQ(a,1)x", b"FOO(a)x", b"EQ(a)", b"EQ()", b"EQ(a,1", b"NOT(a,b)", b"NOT()", b"EQ(a,)",
        b"AND(EQ(a,1), EQ(b,2))", b"AND( EQ(a,1),EQ(b,2))", b"AND(EQ(a,1) ,EQ(b,2))",
        b"EQ(name,'x,y')", b"NOT(EQ(a,FOO(1)))", b"EQ(AND(a,b),1)", b"AND(a,1)",
        b"OR(LT(a,b),GTE(c,'x'))", b"NEQ(n,z)", b"LTE(b,'x')", b"GT(a,2147483648)",
        b"EQ('(,)',b)", b"NOT(" * 40 + b"a" + b")" * 40, b"EQ(b,'C:\\new\\lib')",
        b"EQ(c,'\xff\x00')",
    ],
    "parse_algexpr": [
        b"r", b"r extra", b"x", b"", b" r", b"(r)", b"union (r,s)", b"Union(r,s)", b"f()",
        b"r(", b"union(r,s) ", b"union(r,s))", b"union(r,s", b"minus(r,s,r)", b"union(r, s)",
        b"project(r, A, B)", b"union(x,y)", b"product(r,r)", b"project(r)", b"project(r,1)",
        b"project(r,A,'B')", b"project(r,A(B))", b"rename(r,s)", b"rename(r,t(a,b))",
        b"rename(r,t(a,b)z)", b"select(r)", b"select(r,EQ(A,1),B)", b"select(x,EQ(A,1))",
        b"union(r,x)", b"minus(r,s)", b"union(r,e)", b"project(product(r,s),A,C)",
        b"select(product(r,rename(s,u(X,Y))),AND(EQ(A,X),NEQ(B,'x')))", b"t.1",
        b"select(t.1,OR(EQ(D,'<&>'),GT(D,'a')))", b"union(select(r,LT(A,3)),minus(s,r))",
        b"project(w,V)", b"select(w,GT(V,'\xff'))", b"select(t.1,EQ(D,'\\l\x00'))",
        b"intersect(r,s)", b"intersect(r)", b"intersect(r,w)", b"join(r,s)", b"join(r)",
        b"join(r,s,EQ(A,C))", b"join(r,s,AND(EQ(C,A),GT(B,'a')))", b"join(r,s,FOO(A))",
        b"join(r,s,EQ(A,C),r)", b"join(r,rename(s,u(A,Y)))", b"semijoin(r,s)",
        b"antijoin(r,s,r)", b"leftjoin(r,rename(s,u(A,Y)))", b"rightjoin(r,s)",
        b"fulljoin(r,e)", b"divide(r,project(r,A))", b"divide(r,s)", b"divide(r,r)",
        b"divide(r)", b"divide(product(r,s),rename(project(s,C),u(A)))",
    ],
    "read_alg": [
        b"w(V int\\n)\n'C:\\new'\n'\xff\x00'\nabc\n",
    ],
}


def parse_case(path):
    """The args, input files and standard input of a case file."""
    args, files, stdin = [], {}, None
    section, flags, lines = None, [], []

    def close():
        nonlocal stdin
        if section is None:
            return
        data = b"".join(lines)
        if "noeol" in flags and data.endswith(b"\n"):
            data = data[:-1]
        if "crlf" in flags:
            data = data.replace(b"\n", b"\r\n")
        if section[0] == "input":
            files[section[1]] = data
        elif section[0] == "stdin":
            stdin = data

    for line in path.read_bytes().splitlines(keepends=True):
        if line.startswith(b"=== "):
            close()
            words = line[4:].decode().split()
            section, flags, lines = (words[0], words[1] if len(words) > 1 else ""), words[2:], []
            if words[0] == "stdin":
                flags = words[1:]
        elif section is None:
            if line.startswith(b"args:"):
                args = line[5:].decode().split()
        else:
            lines.append(line if line.endswith(b"\n") else line + b"\n")
    close()
    return args, files, stdin


def conditions(text):
    """The condition items of every select(...) call in a query text."""
    found = []
    for m in re.finditer(rb"select\(", text):
        depth, start, items = 1, m.end(), []
        for i in range(m.end(), len(text)):
            c = text[i:i + 1]
            if c == b"(":
                depth += 1
            elif c == b")":
                depth -= 1
                if depth == 0:
                    items.append(text[start:i])
                    break
            elif c == b"," and depth == 1:
                items.append(text[start:i])
                start = i + 1
        if len(items) == 2:
            found.append(items[1].strip(b" "))
    return found


def main():
    seeds = {target: {} for target in ("tokenize", "read_alg", "read_csv", "parse_logexpr",
                                       "parse_algexpr", "program")}

    def add(target, name, data):
        if data not in seeds[target].values():
            seeds[target][name] = data

    sources = []
    for path in sorted((ROOT / "tests" / "golden").rglob("*.case")):
        args, files, stdin = parse_case(path)
        name = re.sub(r"[^A-Za-z0-9]", "_", str(path.relative_to(ROOT / "tests" / "golden"))[:-5])
        if args and args[0] in files:
            sources.append((name, files[args[0]], stdin))
        for file_name, data in files.items():
            if file_name.endswith(".csv"):
                add("read_csv", name + "_" + re.sub(r"[^A-Za-z0-9]", "_", file_name), data)
    for path in sorted((ROOT / "examples").glob("*.txt")):
        sources.append(("example_" + path.stem, path.read_bytes(), None))

    for name, data, stdin in sources:
        add("program", name, data + (SEPARATOR + stdin if stdin is not None else b""))
        first, _, rest = data.partition(b"\n")
        add("read_alg", name, rest[1:] if rest[:1] == b"\n" else rest)
        queries = [first] + [l for l in (stdin or b"").splitlines() if not l.startswith(b"@")]
        for i, query in enumerate(q for q in queries if q):
            add("parse_algexpr", f"{name}_{i}", query)
            for j, cond in enumerate(conditions(query)):
                add("parse_logexpr", f"{name}_{i}_{j}", cond)
        for line in data.splitlines():
            if line:
                add("tokenize", hashlib.sha1(line).hexdigest()[:12], line)

    for target, texts in HAND_WRITTEN.items():
        for text in texts:
            add(target, "hand_" + hashlib.sha1(text).hexdigest()[:12], text)

    for target, files in seeds.items():
        out = CORPUS / target
        out.mkdir(parents=True, exist_ok=True)
        for name, data in files.items():
            (out / name).write_bytes(data)
        print(f"{target}: {len(files)} seeds")


if __name__ == "__main__":
    main()
