#!/usr/bin/env bash
# Fuzzes one target or all of them for a given time each.
#   fuzz/run.sh [TARGET|all] [SECONDS] [extra libFuzzer flags...]
# Builds the clang fuzzing tree in build-fuzz/ (VANTREL_FUZZ=ON), writes the seed corpora with
# fuzz_seeds, then runs each target over its working corpus (build-fuzz/fuzz/work/TARGET, kept
# between runs), its seeds and the regression corpus fuzz/corpus/TARGET. Inputs that crash or
# hang are written to build-fuzz/fuzz/artifacts/TARGET/; after mending, copy them into
# fuzz/corpus/TARGET/ so that the test run replays them.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${VANTREL_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
TARGETS=(elf_loader iso9660 cvm afs pak settings scanf strtod dtoa save_image script sg_stream tmx save_container save_card
         save_index lzari release_answer report_settings item_table ps_model sg_image sg_material sg_geometry sg_clump sg_world frame_path sg_userdata btl_table sg_hanim)
WHICH=${1:-all}
SECONDS_EACH=${2:-60}
shift $(( $# > 2 ? 2 : $# ))

if [ "$WHICH" = all ]; then set_targets=("${TARGETS[@]}"); else set_targets=("$WHICH"); fi
for t in "${set_targets[@]}"; do
  [[ " ${TARGETS[*]} " == *" $t "* ]] || { echo "unknown target $t (known: ${TARGETS[*]})" >&2; exit 2; }
done

if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  echo "The fuzzers need clang with its libFuzzer runtime: apt-get install clang libclang-rt-dev" >&2
  exit 1
fi
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DVANTREL_FUZZ=ON -DVANTREL_TESTS=OFF >&2
fi
cmake --build "$BUILD" -j "${VANTREL_FUZZ_JOBS:-4}" --target fuzz_seeds "${set_targets[@]/%/_fuzz}" >&2
"$BUILD/fuzz/fuzz_seeds" seeds "$BUILD/fuzz/seeds"

status=0
for t in "${set_targets[@]}"; do
  work="$BUILD/fuzz/work/$t" art="$BUILD/fuzz/artifacts/$t"
  mkdir -p "$work" "$art"
  dirs=("$work" "$BUILD/fuzz/seeds/$t")
  [ -d "$ROOT/fuzz/corpus/$t" ] && dirs+=("$ROOT/fuzz/corpus/$t")
  echo "== $t for ${SECONDS_EACH}s" >&2
  # The parsers' refusal lines go to a log beside the artifacts, with the fuzzer's own report.
  if ! "$BUILD/fuzz/${t}_fuzz" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=4096 \
       -artifact_prefix="$art/" "$@" "${dirs[@]}" 2>"$art/log"; then
    grep -v '^qzpc: \|^jqpc: \|^replay' "$art/log" | tail -40 >&2
    echo "== $t found a fault: see $art/" >&2
    status=1
  else
    grep -E '^(#[0-9]+|Done)' "$art/log" | tail -2 >&2
  fi
done
exit $status
