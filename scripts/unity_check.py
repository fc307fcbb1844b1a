#!/usr/bin/env python3
"""Finds test sources that must not share a unity batch.

CMake compiles the test sources of a folder in batches: one file includes
several .cpp files one after another. Everything an earlier member declares
or includes is then in scope for the members after it, and a call that
meant one function can quietly pick a neighbour's overload instead. For
each member of every batch the build tree compiles, this reports each
function name the member sees declared (in itself or a header it includes)
that is declared again in a file only an earlier member brings in, and each
#define that would reach the members after it. Such a source belongs on its
folder's ALONE list. A using-directive needs no rule of its own: the names
it opens are declared in some file, and that is what is compared.

usage: unity_check.py <build dir>     exit 0 when no batch shares a name
"""
import os
import re
import sys

IDENT = re.compile(r"[A-Za-z_]\w*")
KEYWORDS = {
    "const", "constexpr", "static", "inline", "extern", "volatile", "unsigned", "signed",
    "template", "typename", "auto", "void", "int", "char", "bool", "float", "double",
    "long", "short", "return", "thread_local", "mutable", "noexcept", "override", "final",
    "virtual", "explicit", "friend", "decltype", "nullptr", "true", "false", "operator",
}


def strip(text):
    """Source text without comments, string and character literals; preprocessor
    lines are returned apart."""
    out, directives = [], []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            j = i
            while j < n and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            directives.append(text[i:j])
            i = j
            continue
        if c in " \t":
            out.append(c)
            i += 1
            continue
        line_start = c == "\n"
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            k = text.find("(", i + 2)
            delim = ")" + text[i + 2:k] + '"'
            j = text.find(delim, k + 1)
            i = n if j < 0 else j + len(delim)
            out.append('""')
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # digit separator
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append('""')
        else:
            out.append(c)
            i += 1
    return "".join(out), directives


def tokens(code):
    return re.findall(r"[A-Za-z_]\w*|::|\S", code)


def function_name(stmt):
    """The function a namespace-scope statement declares or defines, or None.
    Only functions matter: two types or variables of one name in a batch stop
    the compile, while a second overload of a function can quietly win."""
    while stmt and stmt[0] == "template":  # skip template heads
        depth, k = 0, 1
        while k < len(stmt):
            if stmt[k] == "<":
                depth += 1
            elif stmt[k] == ">":
                depth -= 1
                if depth == 0:
                    break
            k += 1
        stmt = stmt[k + 1:]
    if stmt[:2] == ["extern", '""']:
        stmt = stmt[2:]
    if not stmt or stmt[0] in ("namespace", "using", "typedef", "static_assert", "friend"):
        return None
    angle = 0
    prev = None
    for k, t in enumerate(stmt):
        if t in ("struct", "class", "union", "enum") and angle == 0:
            return None
        if t == "<":
            angle += 1
        elif t == ">" and angle:
            angle -= 1
        elif angle == 0 and t in ("=", "[", "{", ";"):
            return None
        elif angle == 0 and t == "(":
            if prev is None or prev in KEYWORDS or not IDENT.fullmatch(prev):
                return None
            if re.fullmatch(r"[A-Z0-9_]+", prev):  # a macro such as TEST or Q_OBJECT
                return None
            if k >= 2 and stmt[k - 2] in ("operator", "::", "~"):
                return None  # an operator, or a member declared elsewhere
            return prev
        prev = t
    return None


def scan(path, cache={}):
    """(functions declared at namespace scope, quoted includes, macros defined)"""
    if path in cache:
        return cache[path]
    with open(path, encoding="utf-8", errors="replace") as f:
        code, directives = strip(f.read())
    names, defines = set(), []
    stack, stmt = [], []
    for t in tokens(code):
        at_namespace = all(kind == "ns" for kind in stack)
        if t == "{":
            if at_namespace:
                if stmt and stmt[0] == "namespace":
                    stack.append("ns")
                    stmt = []
                    continue
                if stmt and stmt[0] == "extern" and stmt[1:] == ['""']:
                    stack.append("ns")
                    stmt = []
                    continue
                name = function_name(stmt + ["{"])
                if name:
                    names.add(name)
                stmt = []
            stack.append("blk")
        elif t == "}":
            if stack:
                stack.pop()
            if all(kind == "ns" for kind in stack):
                stmt = []
        elif at_namespace:
            if t == ";":
                name = function_name(stmt + [";"])
                if name:
                    names.add(name)
                stmt = []
            else:
                stmt.append(t)
    includes = []
    for d in directives:
        m = re.match(r'#\s*include\s+"([^"]+)"', d)
        if m:
            includes.append(m.group(1))
        m = re.match(r"#\s*define\s+(\w+)", d)
        if m and not m.group(1).endswith("_H") and not m.group(1).endswith("_H_"):
            defines.append(m.group(1))
    cache[path] = (names, includes, defines)
    return cache[path]


def included(path, include_dirs, seen):
    """Project headers path includes, directly or through other project headers."""
    for inc in scan(path)[1]:
        for base in [os.path.dirname(path)] + include_dirs:
            cand = os.path.normpath(os.path.join(base, inc))
            if os.path.isfile(cand):
                if cand not in seen:
                    seen.add(cand)
                    included(cand, include_dirs, seen)
                break
    return seen


def batch_files(build_dir):
    """The batch sources the build tree compiles now (stale ones may linger)."""
    with open(os.path.join(build_dir, "build.ninja")) as f:
        ninja = f.read()
    return sorted(set(re.findall(r"(\S+/Unity/unity_\d+_cxx\.cxx)\.o", ninja)))


def check(build_dir):
    problems = []
    batches = batch_files(build_dir)
    for obj in batches:
        # An object path names its batch source relative to the build tree.
        path = os.path.join(build_dir, obj.replace("$:", ":"))
        with open(path) as f:
            members = re.findall(r'#include "([^"]+\.cpp)"', f.read())
        problems += check_batch(members)
    return len(batches), problems


def check_batch(members):
    """Each name a member would see declared by a file only its predecessors
    include, beside a declaration of its own or of a file it includes."""
    root = None
    for m in members:
        k = m.find("/tests/")
        if k >= 0:
            root = m[:k + 1]
    if root is None:
        return []
    problems = []
    seen_before = set()
    for m in members:
        folder = m[len(root) + len("tests/"):].split("/")[0]
        include_dirs = [root + "tests/common", root + "tests/" + folder, root + "src"]
        seen = included(m, include_dirs, {m})
        twin = os.path.splitext(m)[0] + ".h"
        twin_names = scan(twin)[0] if twin in seen else set()
        mine = {}
        for origin in seen:
            for n in scan(origin)[0]:
                if origin == m and n in twin_names:
                    continue
                mine.setdefault(n, set()).add(origin)
        for origin in sorted(seen_before - seen):
            for n in sorted(scan(origin)[0] & mine.keys()):
                if origin.endswith(".cpp") and os.path.splitext(origin)[0] + ".h" in mine[n]:
                    continue
                problems.append("%s would see %s of %s" % (rel(m, root), n, rel(origin, root)))
        seen_before |= seen
        if m != members[-1]:
            for macro in scan(m)[2]:
                problems.append("%s: #define %s reaches the sources batched after it" % (rel(m, root), macro))
    return problems


def rel(path, root):
    return path[len(root):]


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    batches, problems = check(sys.argv[1])
    for p in problems:
        print(p)
    if problems:
        print("%d batch conflicts: list one source of each pair as ALONE in its folder's glimora_test" % len(problems))
        return 1
    print("%d batches, no shared names" % batches)
    return 0


if __name__ == "__main__":
    sys.exit(main())
