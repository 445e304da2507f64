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

A source can also share a batch in a namespace of its own (--wrap): its headers are included first,
then the source itself inside "namespace vantrel_unity_N { ... }", so that its file-local names
(and its TESTs) are its own and only its macros can clash. A source is wrapped when every
#include it has is outside any #if and any extern "C" block and comes before its first #define or
#undef, and every header
it includes has an include guard; tools/unity_global.txt lists the sources that must stay at the
top level (they define what a header declares, or an operator a header's template finds by
argument-dependent look-up).

With --plain (after --wrap) no source is wrapped: every batch includes its sources as they are,
none two of which clash (a library's sources, which define what their headers declare).

With --rename MACRO=PATTERN (after --wrap) each source in a batch is compiled with MACRO defined
as PATTERN, "{name}" in it replaced by the source's file name without its extension (the plain
fuzz driver's targets each define the one libFuzzer entry, under a name of its own); MACRO is then
no clash.

usage: unity_alone.py [--batch N [--wrap OUTDIR NAME [--plain] [--rename MACRO=PATTERN]]] INCLUDE_DIR [INCLUDE_DIR...] -- SOURCE [SOURCE...]
Prints the sources to compile alone, one per line; with --batch, every source in a group of at
most N sources none of which clash, one source a line after its group's number ("0 a.cpp"); with
--wrap, the batch files it writes to OUTDIR (NAME_<n>.cxx, rewritten only when they change), one a
line after "B", and the sources they take, one a line after "S" (a source alone in its batch is
compiled as it is and not printed).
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

LITERAL = re.compile(r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'|//.*')
OPEN_NAMESPACE = re.compile(r"^\s*(?:inline\s+)?namespace\s*([\w:]*)\s*\{")


def namespace_scopes(lines):
    """The named namespace each line starts in ("a::b", "" at the top level or in an unnamed one,
    which a unity batch shares), by counting braces outside literals and line comments."""
    scopes = []
    stack = []  # (name, brace depth outside it)
    depth = 0
    for line in lines:
        scopes.append("::".join(n for n, _ in stack if n))
        code = LITERAL.sub("", line)
        m = OPEN_NAMESPACE.match(code)
        if m:
            stack.append((m.group(1), depth))
        for c in code:
            if c == "{":
                depth += 1
            elif c == "}":
                depth -= 1
                while stack and depth <= stack[-1][1]:
                    stack.pop()
    return scopes


def own_names(path):
    """name -> where it comes from: the file, or for an alias the type it names (the same alias
    declared twice is no clash)."""
    names = {}
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
    except OSError:
        return names
    scopes = namespace_scopes(lines)
    for i, line in enumerate(lines):
        # A name is keyed by the named namespace it is declared in (macros are everywhere).
        def key(name, scope=scopes[i] if not line.startswith("#") else ""):
            return scope + "::" + name if scope else name
        alias = ALIAS.match(line)
        if alias:
            names[key(alias.group(1))] = "using " + re.sub(r"\s+", "", alias.group(2))
            continue
        brace = BRACE_DECLARATOR.match(line)
        if brace:
            names.setdefault(key(brace.group(1)), path)
            continue
        if not line[:1].strip() or line.startswith(SKIP_STARTS):
            continue
        for pattern in DECLARATIONS:
            m = pattern.match(line)
            if not m:
                continue
            if m.group(1) not in NOT_NAMES:
                names.setdefault(key(m.group(1)), path)
            if line[m.end() - 1] == "=":
                # Further declarators of the same statement: ", kName = ...", up to its ';'.
                statement = line[m.end():]
                j = i + 1
                while ";" not in statement and j < len(lines):
                    statement += lines[j]
                    j += 1
                for n in MORE_DECLARATORS.findall(statement.split(";")[0]):
                    names.setdefault(key(n), path)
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

GUARD = re.compile(r"^\s*#\s*(?:pragma\s+once|ifndef\s+\w+)")
ANY_INCLUDE = re.compile(r'^\s*#\s*include\s*([<"][^>"]+[>"])')
C_BLOCK = re.compile(r'^\s*extern\s+"C"\s*\{')
CONDITIONAL_START = re.compile(r"^\s*#\s*if")
CONDITIONAL_END = re.compile(r"^\s*#\s*endif")
MACRO = re.compile(r"^\s*#\s*(define|undef)\s+(\w+)")
# A declaration of something defined elsewhere (a function prototype, an extern variable), which
# inside the wrapper would name another thing.
FOREIGN = re.compile(r"^(?:extern\s+(?!\"C\")|(?!static\b|return\b|using\b|typedef\b)[A-Za-z_][\w:<>,\s\*&]*[\s\*&]\w+\s*\([^;{}]*\)\s*;\s*$)")
NAMESPACE = re.compile(r"^\s*namespace\s+([A-Za-z_][\w:]*)\s*\{")


def guarded(path):
    """Whether a header has an include guard (#pragma once or #ifndef before any code)."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                stripped = line.strip()
                if not stripped or stripped.startswith("//") or stripped.startswith("/*") or stripped.startswith("*"):
                    continue
                return bool(GUARD.match(line))
    except OSError:
        return False
    return False


def wrap_plan(path, include_dirs, global_list):
    """The include lines to put before the namespace, or None when the source cannot be wrapped."""
    if path in global_list:
        return None
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
    except OSError:
        return None
    depth = 0
    macro_seen = False
    in_c_block = False
    hoisted = []
    for line in lines:
        # A header included inside extern "C" { } would lose its C linkage outside the block.
        if C_BLOCK.match(line):
            in_c_block = True
            continue
        if in_c_block and line.startswith("}"):
            in_c_block = False
            continue
        if CONDITIONAL_START.match(line):
            depth += 1
            continue
        if CONDITIONAL_END.match(line):
            depth -= 1
            continue
        if MACRO.match(line):
            macro_seen = True
            continue
        m = ANY_INCLUDE.match(line)
        if not m:
            continue
        if depth != 0 or macro_seen or in_c_block:
            return None
        target = m.group(1)
        if target.startswith('"'):
            name = target[1:-1]
            found = None
            for d in [os.path.dirname(path)] + include_dirs:
                candidate = os.path.normpath(os.path.join(d, name))
                if os.path.isfile(candidate):
                    found = candidate
                    break
            if found is None or not guarded(found):
                return None
            hoisted.append('#include "%s"' % found)
        else:
            hoisted.append("#include %s" % target)
    if any(FOREIGN.match(line) for line in lines):
        return None
    # A namespace the source reopens from one of its headers would become another one inside the
    # wrapper.
    opened = {m.group(1).split("::")[0] for m in map(NAMESPACE.match, lines) if m}
    if opened:
        seen = set()
        todo = [h[len('#include "'):-1] for h in hoisted if h.startswith('#include "')]
        while todo:
            header = todo.pop()
            if header in seen:
                continue
            seen.add(header)
            try:
                with open(header, encoding="utf-8", errors="replace") as f:
                    text = f.readlines()
            except OSError:
                continue
            if any(m and m.group(1).split("::")[0] in opened for m in map(NAMESPACE.match, text)):
                return None
            todo.extend(includes(header, include_dirs))
    return hoisted


def macro_names(path):
    names = {}
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = MACRO.match(line)
                if m and m.group(1) == "define":
                    names.setdefault(m.group(2), path)
    except OSError:
        pass
    return names


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def clash_sets(sources, names):
    """source -> the sources it clashes with: two clash when they have a name from different places."""
    clashes = {s: set() for s in sources}
    for i, a in enumerate(sources):
        for b in sources[i + 1:]:
            if any(n in names[b] and names[b][n] != origin for n, origin in names[a].items()):
                clashes[a].add(b)
                clashes[b].add(a)
    return clashes


def group_sources(sources, names, batch):
    """Each source, in order, joins the first group that has room and none it clashes with: a
    source that clashes with some still shares a batch with the others."""
    clashes = clash_sets(sources, names)
    groups = []
    for source in sources:
        group = next((g for g in groups if len(g) < batch and not clashes[source] & set(g)), None)
        if group is None:
            group = []
            groups.append(group)
        group.append(source)
    return groups


def wrap_main(batch, outdir, name, include_dirs, sources, rename=None, plain_only=False):
    here = os.path.dirname(os.path.abspath(__file__))
    global_list = set()
    try:
        with open(os.path.join(here, "unity_global.txt"), encoding="utf-8") as f:
            root = os.path.dirname(here)
            for line in f:
                line = line.split("#", 1)[0].strip()
                if line:
                    global_list.add(os.path.normpath(os.path.join(root, line)))
    except OSError:
        pass
    cache = {}
    # Headers are found where the compiler finds them: beside the source, the given folders, src/.
    search = include_dirs + [os.path.join(os.path.dirname(here), "src")]
    plans = {s: None if plain_only else wrap_plan(s, search, global_list) for s in sources}
    wrapped = [s for s in sources if plans[s] is not None]
    plain = [s for s in sources if plans[s] is None]
    # A wrapped source's own names are in its namespace: only its macros and the names of its test
    # headers reach the others (the program's headers are made to be included together; their
    # declarations repeat each other).
    tests_root = os.path.join(os.path.dirname(here), "tests") + os.sep
    def wrapped_names(source):
        names = macro_names(source)
        for line in plans[source]:
            if line.startswith('#include "' + tests_root):
                for n, origin in names_with_origin(line[len('#include "'):-1], include_dirs, cache).items():
                    names.setdefault(n, origin)
        return names
    def without_renamed(names):
        if rename is not None:
            names.pop(rename[0], None)
        return names
    groups = group_sources(wrapped, {s: without_renamed(wrapped_names(s)) for s in wrapped}, batch)
    groups += group_sources(plain, {s: without_renamed(dict(names_with_origin(s, include_dirs, cache))) for s in plain},
                            batch)
    os.makedirs(outdir, exist_ok=True)
    made = set()
    for i, group in enumerate(groups):
        if len(group) < 2:
            continue
        text = ["/* Generated by tools/unity_alone.py: one batch of the sources of %s. */\n" % name]
        for k, source in enumerate(group):
            if plans[source] is not None:
                text.append("\n".join(plans[source]) + "\n")
            if rename is not None:
                stem = os.path.splitext(os.path.basename(source))[0]
                text.append("#define %s %s\n" % (rename[0], rename[1].replace("{name}", stem)))
            if plans[source] is None:
                text.append('#include "%s"\n' % source)
            else:
                text.append("namespace vantrel_unity_%d {\n#include \"%s\"\n}  // namespace vantrel_unity_%d\n" % (k, source, k))
            if rename is not None:
                text.append("#undef %s\n" % rename[0])
        out = os.path.join(outdir, "%s_%d.cxx" % (name, i))
        write_if_changed(out, "".join(text))
        made.add(out)
        print("B", out)
        for source in group:
            print("S", source)
    for old in os.listdir(outdir):
        path = os.path.join(outdir, old)
        if old.startswith(name + "_") and old.endswith(".cxx") and path not in made:
            os.remove(path)
    return 0


def main(argv):
    if "--" not in argv:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    batch = 0
    if len(argv) > 2 and argv[1] == "--batch":
        batch = int(argv[2])
        argv = argv[:1] + argv[3:]
    wrap = None
    if len(argv) > 3 and argv[1] == "--wrap":
        wrap = (argv[2], argv[3])
        argv = argv[:1] + argv[4:]
    plain_only = False
    if wrap is not None and len(argv) > 1 and argv[1] == "--plain":
        plain_only = True
        argv = argv[:1] + argv[2:]
    rename = None
    if wrap is not None and len(argv) > 2 and argv[1] == "--rename":
        rename = tuple(argv[2].split("=", 1))
        argv = argv[:1] + argv[3:]
    split = argv.index("--")
    include_dirs = [os.path.normpath(d) for d in argv[1:split]]
    sources = [os.path.normpath(s) for s in argv[split + 1:]]
    if wrap is not None:
        return wrap_main(batch or 8, wrap[0], wrap[1], include_dirs, sources, rename, plain_only)
    cache = {}
    names = {source: names_with_origin(source, include_dirs, cache) for source in sources}
    if batch > 0:
        for i, group in enumerate(group_sources(sources, names, batch)):
            for source in group:
                print(i, source)
        return 0
    # Until none clash, the source with the most clashes (the later one on a tie) is taken out of
    # the batches.
    clashes = clash_sets(sources, names)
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
