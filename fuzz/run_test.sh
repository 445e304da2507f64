#!/usr/bin/env bash
# Checks fuzz/run.sh over a stand-in build: every target of fuzz/targets/ is a small program, and
# "all" runs every one of them; the first one finds a
# fault and writes a log far longer than a pipe holds, so that the report's early-stopping readers
# make the log's writer die of SIGPIPE; the second fails as libFuzzer does over a corpus folder
# that does not exist, finding nothing. The script must still name the fault and the target that
# did not run, go on with every later target, report each one's progress and fail at the end. The
# same for its replay of every target's seeds and regression corpus in one process, which fuzzes
# nothing.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/fuzz"
touch "$work/build.ninja"
# Every target of fuzz/targets/, whatever the script's list holds: "all" must run each of them.
targets=$(cd "$ROOT/fuzz/targets" && ls -- *_fuzz.cpp | sed 's/_fuzz\.cpp$//')
# The first line without a pipe: head leaving early would kill the writer (SIGPIPE under pipefail).
first=${targets%%$'\n'*}
rest=${targets#*$'\n'}
second=${rest%%$'\n'*}
for t in $targets; do
  if [ "$t" = "$first" ]; then
    cat >"$work/fuzz/${t}_fuzz" <<'EOF'
#!/usr/bin/env bash
for a in "$@"; do case "$a" in -artifact_prefix=*) prefix=${a#-artifact_prefix=} ;; esac; done
echo boom >"${prefix}crash-0123456789abcdef"
for i in $(seq 1 20000); do echo "==42==ERROR: AddressSanitizer: heap-buffer-overflow on address $i"; done >&2
exit 1
EOF
  elif [ "$t" = "$second" ]; then
    cat >"$work/fuzz/${t}_fuzz" <<'EOF'
#!/usr/bin/env bash
echo 'ERROR: The required directory "seeds/missing" does not exist' >&2
exit 1
EOF
  else
    cat >"$work/fuzz/${t}_fuzz" <<'EOF'
#!/usr/bin/env bash
echo "#1234 DONE cov: 10 ft: 20 corp: 3/4b exec/s: 100" >&2
echo "Done 1234 runs in 1 second(s)" >&2
echo "arguments: $*" >&2
EOF
  fi
  chmod +x "$work/fuzz/${t}_fuzz"
done

status=0
VANTREL_FUZZ_BUILD_DIR="$work" VANTREL_FUZZ_NO_BUILD=1 "$ROOT/fuzz/run.sh" all 1 2>"$work/out" || status=$?
fail() {
  echo "run.sh check: $1" >&2
  tail -20 "$work/out" >&2
  exit 1
}
[ "$status" = 1 ] || fail "exit status $status, expected 1"
grep -q "^== $first found faults .*crash-0123456789abcdef" "$work/out" || fail "no 'found faults' line for $first"
grep -q "heap-buffer-overflow" "$work/out" || fail "the fault's report is missing"
grep -q "^== $second did not run: its fuzzer exited with 1" "$work/out" || fail "no 'did not run' line for $second"
grep -q 'required directory "seeds/missing"' "$work/out" || fail "the refusal of $second is not shown"
grep -q "^== $second found faults" "$work/out" && fail "$second, which found nothing, is reported with faults"
for t in $targets; do
  grep -q "^== $t for 1s" "$work/out" || fail "target $t was not run"
done
[ "$(grep -c '^Done 1234 runs' "$work/out")" = "$(($(echo "$targets" | wc -l) - 2))" ] || fail "a target's progress is missing"

status=0
VANTREL_FUZZ_BUILD_DIR="$work" VANTREL_FUZZ_NO_BUILD=1 "$ROOT/fuzz/run.sh" --replay all 2>"$work/out" || status=$?
[ "$status" = 1 ] || fail "replay: exit status $status, expected 1"
grep -q "^== $first found faults .*replay/$first/crash-0123456789abcdef" "$work/out" || fail "replay: no 'found faults' line for $first"
grep -q "^== $second did not run: its fuzzer exited with 1" "$work/out" || fail "replay: no 'did not run' line for $second"
for t in $targets; do
  grep -q "^== $t over its seeds and regression corpus in one process" "$work/out" || fail "replay: target $t was not run"
done
third=$(echo "$rest" | sed -n 2p)
args=$(grep '^arguments: ' "$work/fuzz/replay/$third/log") || fail "replay: $third's log holds no arguments"
[[ " $args " == *" -runs=0 "* && " $args " == *" $work/fuzz/seeds/$third "* ]] ||
  fail "replay: $third did not run over its seeds alone, unfuzzed: $args"
[[ "$args" != *-fork* && "$args" != *"$work/fuzz/work"* ]] || fail "replay: $third was fuzzed or given its working corpus: $args"
echo "run.sh check: $(echo "$targets" | wc -l) targets run and replayed, the fault of $first and the failed start of $second reported"
