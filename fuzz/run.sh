#!/usr/bin/env bash
# Fuzzes one target or all of them for a given time each, or replays them.
#   fuzz/run.sh [TARGET|all] [SECONDS] [extra libFuzzer flags...]
#   fuzz/run.sh --replay [TARGET|all] [extra libFuzzer flags...]
#   fuzz/run.sh --list   (the targets it knows, one a line: those of fuzz/targets.txt)
# Builds the clang fuzzing tree in build-fuzz/ (VANTREL_FUZZ=ON), writes the seed corpora with
# fuzz_seeds, then runs each target over its working corpus (build-fuzz/fuzz/work/TARGET, kept
# between runs), its seeds and the regression corpus fuzz/corpus/TARGET, in libFuzzer's fork
# mode (VANTREL_FUZZ_FORKS children, 1 by default). Inputs that crash or hang are written to
# build-fuzz/fuzz/artifacts/TARGET/ and the session goes on; the script fails at the end when any
# was found, or when a target's fuzzer failed without running (a corpus folder it cannot read). After
# mending, add each input to the seed builder's regression list (fuzz/make_seeds.cpp) and write the
# corpus with `fuzz_seeds regression fuzz/corpus`, so that the test run replays it.
# --replay runs each target once over its seeds and its regression corpus in one process, input
# after input as a session's process runs them, and fails at the first input that fails, its
# report on standard error (the fuzzing tree's ctest runs it for every target).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${VANTREL_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
# The targets, in the one list the build reads too (fuzz/targets.txt: one name a line, # comments).
TARGETS=()
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in '' | '#'*) continue ;; esac
  [[ $line =~ ^[a-z0-9_]+$ ]] || { echo "$ROOT/fuzz/targets.txt: '$line' is not a target's name (one name a line)" >&2; exit 2; }
  TARGETS+=("$line")
done <"$ROOT/fuzz/targets.txt"
if [ "${1:-}" = --list ]; then
  printf '%s\n' "${TARGETS[@]}"
  exit 0
fi
REPLAY=0
if [ "${1:-}" = --replay ]; then
  REPLAY=1
  shift
  WHICH=${1:-all}
  shift $(( $# > 0 ? 1 : 0 ))
else
  WHICH=${1:-all}
  SECONDS_EACH=${2:-60}
  shift $(( $# > 2 ? 2 : $# ))
fi

if [ "$WHICH" = all ]; then
  # "all" is every source in fuzz/targets/: one the list leaves out would go unfuzzed without a word.
  unlisted=()
  for src in "$ROOT"/fuzz/targets/*_fuzz.cpp; do
    t=$(basename "$src" _fuzz.cpp)
    [[ " ${TARGETS[*]} " == *" $t "* ]] || unlisted+=("$t")
  done
  if [ ${#unlisted[@]} -gt 0 ]; then
    echo "fuzz/targets/ has targets that fuzz/targets.txt does not list: ${unlisted[*]} (add them there)" >&2
    exit 2
  fi
  set_targets=("${TARGETS[@]}")
else
  set_targets=("$WHICH")
fi
for t in "${set_targets[@]}"; do
  [[ " ${TARGETS[*]} " == *" $t "* ]] || { echo "unknown target $t (known: ${TARGETS[*]})" >&2; exit 2; }
done

# VANTREL_FUZZ_NO_BUILD=1 runs what is built (several sessions side by side share one build), and
# then needs neither clang nor cmake.
if [ "${VANTREL_FUZZ_NO_BUILD:-0}" != 1 ]; then
  # clang and libFuzzer are needed here only, so the fuzzing tree brings them itself (the normal
  # build does not need them).
  have_fuzzer() {
    command -v "${CXX:-clang++}" >/dev/null && ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1
  }
  if ! have_fuzzer && command -v apt-get >/dev/null; then
    sudo=; [ "$(id -u)" = 0 ] || sudo=sudo
    echo "Installing clang with its libFuzzer runtime (clang-14, libclang-rt-14-dev)" >&2
    $sudo apt-get install -y clang-14 libclang-rt-14-dev >&2 || true
    command -v clang++ >/dev/null || export CC=clang-14 CXX=clang++-14
  fi
  if ! have_fuzzer; then
    echo "The fuzzers need clang with its libFuzzer runtime: apt-get install clang-14 libclang-rt-14-dev" >&2
    exit 1
  fi
  if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="${CC:-clang}" \
      -DCMAKE_CXX_COMPILER="${CXX:-clang++}" -DVANTREL_FUZZ=ON -DVANTREL_TESTS=OFF >&2
  fi
  cmake --build "$BUILD" -j "${VANTREL_FUZZ_JOBS:-4}" --target fuzz_seeds "${set_targets[@]/%/_fuzz}" >&2
  "$BUILD/fuzz/fuzz_seeds" seeds "$BUILD/fuzz/seeds"
fi

# The reports read the log through pipelines whose readers stop early (grep -m, tail) or find
# nothing; under `set -euo pipefail` a writer's SIGPIPE (exit 141) or an empty grep would end the
# script before it says what was found and skip every later target, so a report never fails.
report_faults() {
  grep -v '^qzpc: \|^jqpc: \|^replay' "$1" | grep -A30 -m3 'ERROR\|==[0-9]*==\|deadly\|timeout' | tail -60
}
report_progress() {
  grep -E '^(#[0-9]+|INFO: fuzzed for|Done)' "$1" | tail -2
}

# The seconds one input of a target may run before it counts as a hang.
input_limit() {
  # A script of the command targets may loop without yielding until the interpreter's bound of
  # 10,000,000 instructions stops it (as the console would loop for ever); over commands that fail
  # and print their lines that takes up to about 15 s under the sanitizers, so they get longer.
  # Mend: script_roads runs such a script twice over (its two roads), 14 to 16 s, and was
  # reported as timing out at 10 s.
  case "$1" in
    scr_commands | scr_all_commands | scr_battle_ai | script_roads) echo 60 ;;
    *) echo 10 ;;
  esac
}

status=0
for t in "${set_targets[@]}"; do
  if [ "$REPLAY" = 1 ]; then
    # -runs=0: the corpus folders' inputs, each run once, nothing fuzzed and nothing written to
    # them; the first input that fails ends the process.
    art="$BUILD/fuzz/replay/$t"
    dirs=("$BUILD/fuzz/seeds/$t")
    flags=(-runs=0)
    echo "== $t over its seeds and regression corpus in one process" >&2
  else
    # Fork mode: each input batch runs in a child, so an input that crashes, hangs or runs out of
    # memory is written out as an artifact and the session goes on with the next batch.
    work="$BUILD/fuzz/work/$t" art="$BUILD/fuzz/artifacts/$t"
    mkdir -p "$work"
    dirs=("$work" "$BUILD/fuzz/seeds/$t")
    flags=(-fork="${VANTREL_FUZZ_FORKS:-1}" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1
           -max_total_time="$SECONDS_EACH")
    echo "== $t for ${SECONDS_EACH}s" >&2
  fi
  mkdir -p "$art"
  [ -d "$ROOT/fuzz/corpus/$t" ] && dirs+=("$ROOT/fuzz/corpus/$t")
  started="$art/.started"
  touch "$started"
  # The parsers' refusal lines go to a log beside the artifacts, with the fuzzer's own report.
  code=0
  "$BUILD/fuzz/${t}_fuzz" "${flags[@]}" -timeout="$(input_limit "$t")" -rss_limit_mb=4096 -artifact_prefix="$art/" \
    "$@" "${dirs[@]}" 2>"$art/log" || code=$?
  found=$(find "$art" -maxdepth 1 -newer "$started" \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | sort || true)
  if [ -n "$found" ]; then
    report_faults "$art/log" >&2 || true
    echo "== $t found faults (replay one with $BUILD/fuzz/${t}_fuzz FILE for its whole report): $found" >&2
    status=1
  elif [ "$code" != 0 ]; then
    # The faults found are let pass above, so a failure with none is a session that never ran
    # (a corpus folder missing, a flag refused, a program that does not start).
    tail -5 "$art/log" >&2 || true
    echo "== $t did not run: its fuzzer exited with $code and found nothing (its log: $art/log)" >&2
    status=1
  else
    report_progress "$art/log" >&2 || true
  fi
done
exit $status
