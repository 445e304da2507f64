#!/usr/bin/env python3
"""Groups the sources of one target into unity batches in which no two clash (or lists the
sources that must compile alone rather than in a batch).

In a unity batch the sources share one translation unit, and with it one anonymous namespace:
two files with the same file-local name clash, or worse, one file's name silently hides the one
another file reaches through a fixture header's namespace. This script reads the names each
source declares at the top level (lines starting in column 0, as this tree writes them), with
those of the test headers it includes; two sources clash when they have one name from different
places. With --batch each source joins the first batch that has room and none it clashes with;
without it, the sources that clash most are kept out of the batches until no two left clash. The
check is by name only, so it errs towards keeping sources apart.

usage: unity_alone.py [--batch N] INCLUDE_DIR [INCLUDE_DIR...] -- SOURCE [SOURCE...]
Prints the sources to compile alone, one per line; with --batch, every source in a group of at
most N sources none of which clash, one source a line after its group's number ("0 a.cpp").
"""
import os
import re
import sys

DECLARATIONS = [
    re.compile(r"^#define\s+(\w+)"),
    re.compile(r"^using\s+(\w+)\s*="),
    re.compile(r"^(?:(?:static|inline|constexpr|const|thread_local)\s+)*(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)\b(?!\s*;)"),
    # A function or a variable: the name before '(', '=', '{', '[' or ';' after a type.
    re.compile(r"^(?:\[\[[^\]]*\]\]\s*)?(?:(?:static|inline|constexpr|const|thread_local|extern\s+\"C\")\s+)*"
               r"[A-Za-z_][\w:<>,\s\*&]*?[\s\*&]\*?&?(\w+)\s*(?:\(|=|\{|\[|;)"),
]
SKIP_STARTS = ("TEST", "}", "//", "/*", "*", "namespace", "#include", "#pragma", "#if", "#endif", "#else",
               "#undef", "using namespace", "template", "extern \"C\" {", "return", "typedef")
ALIAS = re.compile(r"^using\s+(\w+)\s*=\s*([^;]+);")
MORE_DECLARATORS = re.compile(r",\s*(\w+)\s*=(?!=)")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# The variable an unnamed struct's closing brace declares: "} rec;".
BRACE_DECLARATOR = re.compile(r"^}\s*(\w+)\s*(?:;|=|\[|\{)")
NOT_NAMES = {"main", "operator", "if", "for", "while", "switch", "return", "sizeof", "decltype"}


def own_names(path):
    """name -> where it comes from: the file, or for an alias the type it names (the same alias
    declared twice is no clash)."""
    names = {}
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
    except OSError:
        return names
    for i, line in enumerate(lines):
        alias = ALIAS.match(line)
        if alias:
            names[alias.group(1)] = "using " + re.sub(r"\s+", "", alias.group(2))
            continue
        brace = BRACE_DECLARATOR.match(line)
        if brace:
            names.setdefault(brace.group(1), path)
            continue
        if not line[:1].strip() or line.startswith(SKIP_STARTS):
            continue
        for pattern in DECLARATIONS:
            m = pattern.match(line)
            if not m:
                continue
            if m.group(1) not in NOT_NAMES:
                names.setdefault(m.group(1), path)
            if line[m.end() - 1] == "=":
                # Further declarators of the same statement: ", kName = ...", up to its ';'.
                statement = line[m.end():]
                j = i + 1
                while ";" not in statement and j < len(lines):
                    statement += lines[j]
                    j += 1
                for n in MORE_DECLARATORS.findall(statement.split(";")[0]):
                    names.setdefault(n, path)
            break
    return names


def includes(path, include_dirs):
    found = []
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = INCLUDE.match(line)
                if not m:
                    continue
                for d in [os.path.dirname(path)] + include_dirs:
                    candidate = os.path.normpath(os.path.join(d, m.group(1)))
                    if os.path.isfile(candidate):
                        found.append(candidate)
                        break
    except OSError:
        pass
    return found


def names_with_origin(source, include_dirs, cache):
    """name -> file that declares it, for the source and the headers it reaches."""
    out = {}
    seen = set()
    todo = [source]
    while todo:
        path = todo.pop()
        if path in seen:
            continue
        seen.add(path)
        if path not in cache:
            cache[path] = (own_names(path), includes(path, include_dirs))
        names, incs = cache[path]
        for n, origin in names.items():
            out.setdefault(n, origin)
        todo.extend(incs)
    return out


def main(argv):
    if "--" not in argv:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    batch = 0
    if len(argv) > 2 and argv[1] == "--batch":
        batch = int(argv[2])
        argv = argv[:1] + argv[3:]
    split = argv.index("--")
    include_dirs = [os.path.normpath(d) for d in argv[1:split]]
    sources = [os.path.normpath(s) for s in argv[split + 1:]]
    cache = {}
    names = {source: names_with_origin(source, include_dirs, cache) for source in sources}
    # Two sources clash when they have a name from different places. Until none clash, the
    # source with the most clashes (the later one on a tie) is taken out of the batches.
    clashes = {s: set() for s in sources}
    for i, a in enumerate(sources):
        for b in sources[i + 1:]:
            if any(n in names[b] and names[b][n] != origin for n, origin in names[a].items()):
                clashes[a].add(b)
                clashes[b].add(a)
    if batch > 0:
        # Each source, in order, joins the first group that has room and none it clashes with:
        # a source that clashes with some still shares a batch with the others.
        groups = []
        for source in sources:
            group = next((g for g in groups if len(g) < batch and not clashes[source] & set(g)), None)
            if group is None:
                group = []
                groups.append(group)
            group.append(source)
        for i, group in enumerate(groups):
            for source in group:
                print(i, source)
        return 0
    alone = set()
    while True:
        worst = max((s for s in sources if s not in alone), key=lambda s: (len(clashes[s] - alone), sources.index(s)),
                    default=None)
        if worst is None or not clashes[worst] - alone:
            break
        alone.add(worst)
    for source in sources:
        if source in alone:
            print(source)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
