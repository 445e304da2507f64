#!/usr/bin/env python3
"""Gathers the binding registrations of the source tree into the four binding tables.

Every native body, alias, host function, function-table slot and trap is registered beside its
code with one of the QZ_* macros of src/platform/runtime/bindings.h. This script reads them all
and writes:
  - a C++ file with the four tables (rows sorted by guest address or location) and their counts;
  - an assembly file with the trap stubs and the alias stubs.
It refuses duplicate guest addresses or locations, malformed signature strings, and an address
that is both implemented and a trap.

usage: gen_bindings.py OUT_CPP OUT_ASM SOURCE_ROOT [SOURCE_ROOT...]
"""
import os
import re
import sys

MACROS = ("NATIVE", "NATIVE_NOSIG", "NATIVE_FORWARDING", "TRAP", "ALIAS", "HOSTFN", "HOSTFN_NOSIG",
          "PATCH", "PATCH_NOSIG")
CALL = re.compile(r"\bQZ_(" + "|".join(sorted(MACROS, key=len, reverse=True)) + r")\s*\(([^()]*)\)")
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
SIGNATURE = re.compile(r"^[ivpfx][ipfx]{0,6}$")
ADDRESS = re.compile(r"^0x[0-9A-Fa-f]{1,8}$")
IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
SOURCE_SUFFIXES = (".cpp", ".cc", ".h", ".hpp")


class Refused(Exception):
    pass


def blank_comments(text):
    # Keep line numbers: replace comments by as many newlines as they held.
    return COMMENT.sub(lambda m: "\n" * m.group(0).count("\n"), text)


def registrations(path):
    with open(path, encoding="utf-8") as f:
        text = blank_comments(f.read())
    for m in CALL.finditer(text):
        line_start = text.rfind("\n", 0, m.start()) + 1
        if text[line_start:m.start()].lstrip().startswith("#"):
            continue  # the macro's own definition
        line = text.count("\n", 0, m.start()) + 1
        args = [a.strip() for a in m.group(2).split(",")]
        yield m.group(1), args, f"{path}:{line}"


def parse_address(text, where, what):
    if not ADDRESS.match(text):
        raise Refused(f"{where}: {what} {text!r} is not a hexadecimal literal 0x...")
    value = int(text, 16)
    if value == 0:
        raise Refused(f"{where}: {what} 0 is not a guest address")
    return value


def parse_signature(text, where):
    if text == "nullptr":
        return None
    m = re.match(r'^"([^"]*)"$', text)
    if not m or not SIGNATURE.match(m.group(1)):
        raise Refused(f"{where}: malformed signature string {text}")
    return m.group(1)


def parse_ident(text, where):
    if not IDENT.match(text):
        raise Refused(f"{where}: {text!r} is not a function name")
    return text


def gather(roots):
    native = {}   # address -> (kind, name, signature, token, where)
    patches = {}  # location -> (name, token, where)
    hostfns = {}  # name -> where
    aliases = {}  # address -> (token, where)
    trap_names = {}
    files = []
    for root in roots:
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    files.append(os.path.join(dirpath, name))
    for path in files:
        for macro, args, where in registrations(path):
            want = {"NATIVE": 3, "NATIVE_FORWARDING": 3, "NATIVE_NOSIG": 2, "TRAP": 2, "ALIAS": 2,
                    "HOSTFN": 2, "HOSTFN_NOSIG": 1, "PATCH": 3, "PATCH_NOSIG": 2}[macro]
            if len(args) != want:
                raise Refused(f"{where}: QZ_{macro} takes {want} arguments, not {len(args)}")
            if macro in ("NATIVE", "NATIVE_FORWARDING", "NATIVE_NOSIG", "TRAP"):
                addr = parse_address(args[0], where, "guest address")
                name = parse_ident(args[1], where)
                sig = parse_signature(args[2], where) if macro in ("NATIVE", "NATIVE_FORWARDING") else None
                if addr in native:
                    kind0, name0, _, _, where0 = native[addr]
                    if (kind0 == "TRAP") != (macro == "TRAP"):
                        raise Refused(f"{where}: guest address 0x{addr:08x} is both implemented and a trap "
                                      f"({where0})")
                    raise Refused(f"{where}: duplicate guest address 0x{addr:08x} (also {name0} at {where0})")
                if macro == "TRAP":
                    if name in trap_names:
                        raise Refused(f"{where}: duplicate trap name {name} (also {trap_names[name]})")
                    trap_names[name] = where
                native[addr] = (macro, name, sig, args[0], where)
            elif macro == "ALIAS":
                addr = parse_address(args[0], where, "guest address")
                parse_ident(args[1], where)
                if addr in aliases:
                    raise Refused(f"{where}: duplicate alias 0x{addr:08x} (also {aliases[addr][1]})")
                aliases[addr] = (args[0], where)
            elif macro in ("HOSTFN", "HOSTFN_NOSIG"):
                name = parse_ident(args[0], where)
                if macro == "HOSTFN":
                    parse_signature(args[1], where)
                if name in hostfns:
                    raise Refused(f"{where}: duplicate host function {name} (also {hostfns[name]})")
                hostfns[name] = where
            else:
                loc = parse_address(args[0], where, "location")
                name = parse_ident(args[1], where)
                if macro == "PATCH":
                    parse_signature(args[2], where)
                if loc in patches:
                    raise Refused(f"{where}: duplicate location 0x{loc:08x} (also {patches[loc][2]})")
                patches[loc] = (name, args[0], where)
    return native, patches, hostfns, aliases


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def c_string(s):
    return "nullptr" if s is None else '"' + s + '"'


def emit_cpp(native, patches, hostfns, aliases):
    out = ["// Generated by tools/gen_bindings.py from the registrations in the sources. Do not edit.",
           '#include "platform/runtime/bindings.h"', ""]
    traps = [(a, v) for a, v in sorted(native.items()) if v[0] == "TRAP"]
    for addr, v in sorted(native.items()):
        if v[0] != "TRAP":
            out.append(f'extern "C" const QzNativeRow qz_native_row_{v[3]};')
    for addr, v in traps:
        out.append(f'extern "C" int {v[1]}(uint64_t, uint64_t, uint64_t, uint64_t);')
        out.append(f'static const QzNativeRow qz_trap_row_{addr:08x} = {{0x{addr:x}, '
                   f'reinterpret_cast<QzFnPtr>(&{v[1]}), "{v[1]}", nullptr}};')
    for name in sorted(hostfns):
        out.append(f'extern "C" const QzHostFnRow qz_hostfn_row_{name};')
    for loc, v in sorted(patches.items()):
        out.append(f'extern "C" const QzPatchRow qz_patch_row_{v[1]};')
    for addr in sorted(aliases):
        out.append(f'extern "C" void FUN_{addr:08X}();')
    out.append("")

    def table(decl, rows, count_name):
        out.append(decl + " = {")
        out.extend(f"    {r}," for r in rows)
        if not rows:
            out.append("    nullptr,")  # a zero-length array is not standard C++
        out.append("};")
        out.append(f"const size_t {count_name} = {len(rows)};")

    native_rows = []
    for addr, v in sorted(native.items()):
        native_rows.append(f"&qz_trap_row_{addr:08x}" if v[0] == "TRAP" else f"&qz_native_row_{v[3]}")
    table("const QzNativeRow* const qzpc_native_table[]", native_rows, "qzpc_native_count")
    alias_rows = [f"{{0x{a:x}, &FUN_{a:08X}}}" for a in sorted(aliases)]
    out.append("const QzAliasRow qzpc_alias_table[] = {")
    out.extend(f"    {r}," for r in alias_rows)
    if not alias_rows:
        out.append("    {0, nullptr},")
    out.append("};")
    out.append(f"const size_t qzpc_alias_count = {len(alias_rows)};")
    table("const QzHostFnRow* const qzpc_hostfn_table[]", [f"&qz_hostfn_row_{n}" for n in sorted(hostfns)],
          "qzpc_hostfn_count")
    table("const QzPatchRow* const qzpc_patch_table[]", [f"&qz_patch_row_{v[1]}" for _, v in sorted(patches.items())],
          "qzpc_patch_count")
    return "\n".join(out) + "\n"


def emit_asm(native, aliases):
    out = ["# Generated by tools/gen_bindings.py from the registrations in the sources. Do not edit.",
           "# Trap stubs: each reports a trap at its guest address with its caller and four argument words.",
           "# Alias stubs: one jump into the body of their guest address.",
           '\t.section .note.GNU-stack,"",@progbits']
    traps = [(a, v[1]) for a, v in sorted(native.items()) if v[0] == "TRAP"]
    if traps:
        out.append('\t.section .rodata.qz_trap_names,"a",@progbits')
        for i, (addr, name) in enumerate(traps):
            out.append(f".Lqz_trap_name_{i}:\n\t.asciz \"{name}\"")
    out.append("\t.text")
    for i, (addr, name) in enumerate(traps):
        out += [f"\t.globl {name}", f"\t.type {name}, @function", "\t.p2align 4", f"{name}:",
                f"\tleaq .Lqz_trap_name_{i}(%rip), %r10", f"\tmovl $0x{addr:x}, %r11d",
                "\tjmp qzpc_trap_stub_common", f"\t.size {name}, .-{name}"]
    for addr in sorted(aliases):
        token = aliases[addr][0]
        name = f"FUN_{addr:08X}"
        out += [f"\t.globl {name}", f"\t.type {name}, @function", "\t.p2align 4", f"{name}:",
                f"\tjmp *qz_alias_target_{token}(%rip)", f"\t.size {name}, .-{name}"]
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    out_cpp, out_asm, roots = argv[1], argv[2], argv[3:]
    try:
        native, patches, hostfns, aliases = gather(roots)
    except Refused as e:
        print(f"gen_bindings: {e}", file=sys.stderr)
        return 1
    write_if_changed(out_cpp, emit_cpp(native, patches, hostfns, aliases))
    write_if_changed(out_asm, emit_asm(native, aliases))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
