#!/usr/bin/env bash
# Checks in the fuzzing tree that a target's crash leaves an artifact holding its input, as
# fuzz/run.sh needs to report it: the crash probe (fuzz/crash_probe.cpp, set up as the targets
# are) aborts or faults on every input that is not empty; fuzzed in fork mode, as run.sh fuzzes,
# and in one process, each leaves a crash- file. A call through a guest code address without a
# body traps and goes on, leaving none.
#   fuzz/artifact_test.sh PROBE
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
fail() {
  echo "artifact check: $1" >&2
  [ -f "$2" ] && tail -20 "$2" >&2
  exit 1
}
for mode in abort fault; do
  # Fork mode as run.sh runs it, without letting crashes pass (it ends at the first one), and the
  # fuzzer's plain mode in one process.
  for how in fork plain; do
    out="$work/$mode-$how" corpus="$work/$mode-$how-corpus"
    mkdir -p "$out" "$corpus"
    flags=(-timeout=10 -rss_limit_mb=4096 -max_total_time=600 -artifact_prefix="$out/")
    [ "$how" = fork ] && flags+=(-fork=1)
    VANTREL_CRASH_PROBE=$mode "$probe" "${flags[@]}" "$corpus" 2>"$out.log" &&
      fail "$mode, $how: the run found nothing" "$out.log"
    found=$(ls "$out"/crash-* 2>/dev/null | head -1 || true)
    [ -n "$found" ] || fail "$mode, $how: no crash artifact was written" "$out.log"
    [ -s "$found" ] || fail "$mode, $how: the artifact is empty (the probe fails only on input)" "$out.log"
  done
done
out="$work/unbound"
mkdir -p "$out" "$out-corpus"
VANTREL_CRASH_PROBE=unbound "$probe" -runs=200 -artifact_prefix="$out/" "$out-corpus" 2>"$out.log" ||
  fail "unbound: a call without a body ended the run" "$out.log"
grep -q 'qzpc: TRAP guest function 0x00c8ff00: no body is bound' "$out.log" || fail "unbound: no trap line" "$out.log"
! ls "$out"/crash-* >/dev/null 2>&1 || fail "unbound: a trap was written out as a crash" "$out.log"
echo "artifact check: an abort and a fault each leave their input, in fork mode and in one process"
