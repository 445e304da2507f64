#!/usr/bin/env bash
# Runs every test that shuffles its cases (ctest's label "shuffled": each binary whole, its
# `<binary>/shuffled` test, the suites that run alone and the tests of the cases run elsewhere, as
# ctest runs them: the same environment, working folder and cases left out) under each of several
# seeds, and prints which passed under which seed. A test that leaves state behind for another
# fails under some order: run it before each stop. CI keeps its one fixed seed.
# usage: tools/seeds.sh [SEED...]   (default 1 2 3 4 5)
#   VANTREL_BUILD_DIR   the build folder (default build/ in the clone); it is built first
#   VANTREL_SEEDS_JOBS  tests run at once (default the cores, at most 8)
# The output of each seed's run goes to <build>/seeds/seed-N.log. Exit status 1 when any failed.
set -euo pipefail

ROOT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=(1 2 3 4 5)
for s in "${seeds[@]}"; do
  [[ $s =~ ^[0-9]+$ ]] || { echo "seeds.sh: a seed is a number, not '$s'" >&2; exit 2; }
done
cores=$(nproc)
JOBS=${VANTREL_SEEDS_JOBS:-$((cores < 8 ? cores : 8))}

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$JOBS}
source "$ROOT_DIR/tools/build.sh"
LOG_DIR=$BUILD_DIR/seeds
mkdir -p "$LOG_DIR"

declare -A result
binaries=()
failed=0
for s in "${seeds[@]}"; do
  log=$LOG_DIR/seed-$s.log
  echo "seeds.sh: seed $s ($JOBS at once), output in $log" >&2
  # ctest reads the seed when it lists the tests (cmake/GTestSuites.cmake).
  VANTREL_TEST_SEED=$s ctest --test-dir "$BUILD_DIR" -L '^shuffled$' -j "$JOBS" --output-on-failure \
    > "$log" 2>&1 || true
  seen=0
  # "  3/31 Test  #7: pad_tests/shuffled ......   Passed    9.81 sec" (or ***Failed, Timeout...);
  # the fixture that makes the runs' homes is no test of its own here.
  while IFS=$'\t' read -r name state; do
    [[ $name != vantrel_test_homes* ]] || continue
    seen=$((seen + 1))
    bin=${name%/shuffled}
    [ -n "${result[$bin,any]:-}" ] || { binaries+=("$bin"); result[$bin,any]=1; }
    if [[ $state == Passed* ]]; then
      result[$bin,$s]=pass
    else
      result[$bin,$s]=FAIL
      failed=1
    fi
  done < <(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.*[* ]*([A-Za-z].*)$/\1\t\2/p' "$log")
  if [ "$seen" -eq 0 ]; then
    echo "seeds.sh: seed $s ran no shuffled test; see $log" >&2
    tail -n 20 "$log" >&2
    failed=1
  fi
done

mapfile -t binaries < <(printf '%s\n' "${binaries[@]}" | sort)
width=6
for b in "${binaries[@]}"; do [ ${#b} -le $width ] || width=${#b}; done
printf "%-${width}s" "test"
for s in "${seeds[@]}"; do printf "  %-6s" "seed $s"; done
printf "\n"
for b in "${binaries[@]}"; do
  printf "%-${width}s" "$b"
  for s in "${seeds[@]}"; do
    r=${result[$b,$s]:-none}
    [ "$r" != none ] || failed=1
    printf "  %-6s" "$r"
  done
  printf "\n"
done
if [ "$failed" -ne 0 ]; then
  echo "seeds.sh: some shuffled runs failed (their output is in $LOG_DIR)" >&2
  exit 1
fi
echo "seeds.sh: every shuffled test passed under every seed" >&2
