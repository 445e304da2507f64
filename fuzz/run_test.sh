#!/usr/bin/env bash
# Checks fuzz/run.sh over a stand-in build: every target is a small program; the first one finds a
# fault and writes a log far longer than a pipe holds, so that the report's early-stopping readers
# make the log's writer die of SIGPIPE; the second fails as libFuzzer does over a corpus folder
# that does not exist, finding nothing. The script must still name the fault and the target that
# did not run, go on with every later target, report each one's progress and fail at the end.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/fuzz"
touch "$work/build.ninja"
targets=$(sed -n '/^TARGETS=(/,/)/p' "$ROOT/fuzz/run.sh" | tr -d '()' | sed 's/^TARGETS=//' | tr -s ' \n' '\n' | grep -v '^$')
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
echo "run.sh check: $(echo "$targets" | wc -l) targets run, the fault of $first and the failed start of $second reported"
