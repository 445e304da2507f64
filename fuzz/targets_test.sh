#!/usr/bin/env bash
# Checks that the fuzz targets' one list (fuzz/targets.txt) is whole, since the normal build never
# builds the fuzzing tree: fuzz/run.sh knows every source in fuzz/targets/ and no name without
# one, each once; the plain driver (the build's list) and the README's table name the same
# targets; and run.sh refuses "all" in a tree whose folder holds a target its list leaves out, and
# a list line that is no name, rather than fuzzing without a word.
#   fuzz/targets_test.sh [FUZZ_REPLAY]
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
driver=${1:-}
fail() {
  echo "fuzz targets check: $*" >&2
  exit 1
}
# The names of a list, space-separated, for a message.
names() { tr '\n' ' ' <<<"$1" | sed 's/ *$//'; }
# Compares the sorted names $2 that $1 gives with the sources.
same_as_sources() {
  local what=$1 got=$2 missing extra dups
  dups=$(uniq -d <<<"$got")
  [ -z "$dups" ] || fail "$what names a target more than once: $(names "$dups")"
  missing=$(comm -23 <(echo "$sources") <(echo "$got"))
  [ -z "$missing" ] || fail "$what does not know these targets of fuzz/targets/: $(names "$missing") (fuzz/targets.txt lists the targets)"
  extra=$(comm -13 <(echo "$sources") <(echo "$got"))
  [ -z "$extra" ] || fail "$what names targets without a source in fuzz/targets/: $(names "$extra")"
}

sources=$(cd "$ROOT/fuzz/targets" && ls -- *_fuzz.cpp | sed 's/_fuzz\.cpp$//' | sort)
[ -n "$sources" ] || fail "no targets in $ROOT/fuzz/targets"
listed=$("$ROOT/fuzz/run.sh" --list) || fail "fuzz/run.sh --list failed"
same_as_sources "fuzz/run.sh" "$(sort <<<"$listed")"

if [ -n "$driver" ]; then
  # The driver's usage lists its targets, two spaces in; it exits with 2 then.
  usage=$("$driver" 2>&1) && fail "the plain driver without arguments exited with 0"
  same_as_sources "the plain driver $driver" "$(sed -n 's/^  \([a-z0-9_]*\)$/\1/p' <<<"$usage" | sort)"
fi

same_as_sources "the table of fuzz/README.md" \
  "$(sed -nE 's/^\| `([a-z0-9_]+)` \|.*/\1/p' "$ROOT/fuzz/README.md" | sort)"

# A stand-in tree: the script and the list, a source for each listed target and one more.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/fuzz/targets" "$work/build"
cp "$ROOT/fuzz/run.sh" "$ROOT/fuzz/targets.txt" "$work/fuzz/"
for t in $listed unlisted_one; do : >"$work/fuzz/targets/${t}_fuzz.cpp"; done
status=0
VANTREL_FUZZ_NO_BUILD=1 VANTREL_FUZZ_BUILD_DIR="$work/build" bash "$work/fuzz/run.sh" all 1 >"$work/out" 2>&1 || status=$?
[ "$status" = 2 ] || fail "run.sh all with a target its list leaves out exited with $status, not 2: $(tail -3 "$work/out")"
grep -q "fuzz/targets.txt does not list: unlisted_one" "$work/out" || fail "run.sh all does not name the target its list leaves out: $(tail -3 "$work/out")"
grep -q '^== ' "$work/out" && fail "run.sh all started fuzzing with a target left out of its list"
printf 'elf_loader\nnot a name\n' >"$work/fuzz/targets.txt"
status=0
bash "$work/fuzz/run.sh" --list >"$work/out" 2>&1 || status=$?
[ "$status" = 2 ] && grep -q "targets.txt: 'not a name' is not a target's name" "$work/out" ||
  fail "run.sh --list over a list line that is no name exited with $status: $(tail -3 "$work/out")"
echo "fuzz targets check: run.sh, ${driver:+the plain driver, }the README and fuzz/targets/ name the same $(wc -l <<<"$sources") targets"
