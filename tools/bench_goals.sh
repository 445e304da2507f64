#!/usr/bin/env bash
# Runs every goal case of bench/README.md's goal table (five repetitions, the median row) and
# prints each ratio beside its goal, with the machine's load before the run.
#   tools/bench_goals.sh [build folder] [cores for taskset, e.g. 13,14]
# Build the benchmark programs first. Exits 1 when a goal is missed or a ratio is missing.
set -uo pipefail

ROOT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${1:-$ROOT_DIR/build}
CORES=${2:-}
PIN=()
[ -n "$CORES" ] && PIN=(taskset -c "$CORES")

# program | filter (the case alone: each goal case takes its ratio in rounds with its peer) |
# row name as printed | counter | goal (at most).
GOALS=(
  "coroutine_bench|^BM_QzCoroPingPong/|BM_QzCoroPingPong/manual_time|x_peer|1.5"
  "registry_bench|^BM_CachedLookupAndCall/|BM_CachedLookupAndCall/manual_time|x_peer|2"
  "registry_bench|^BM_AdapterCall/direct_path/|BM_AdapterCall/direct_path/manual_time|x_peer|2"
  "registry_bench|^BM_RegistryCallManySites/|BM_RegistryCallManySites/manual_time|x_peer|2"
  "sg_stream_bench|^BM_ChunkStreamRead/|BM_ChunkStreamRead/manual_time|x_peer|1.2"
  "script_bench|^BM_ScriptFrame/|BM_ScriptFrame/manual_time|x_peer|2"
  "script_command_bench|^BM_ScriptCommandFrame/|BM_ScriptCommandFrame/manual_time|x_peer|2"
  "gl_present_bench|^BM_Present/frame_raster_fetched:0|BM_Present/frame_raster_fetched:0/min_time:0.500/manual_time|x_peer|1.05"
  "gl_atomic_bench|^BM_CachedAtomics/|BM_CachedAtomics/manual_time|x_peer|1.5"
  "task_bench|^BM_TaskQueries/last_task:1|BM_TaskQueries/last_task:1/manual_time|x_peer|1.2"
  "sg_freelist_bench|^BM_TakeAndGiveBack/full_blocks:1000|BM_TakeAndGiveBack/full_blocks:1000/manual_time|x_peer|1.2"
  "mixer_bench|^BM_Mixer48VoicesOneSecond|BM_Mixer48VoicesOneSecond|real_time_fraction|0.03"
)

echo "load before the run: $(cut -d' ' -f1-3 /proc/loadavg)${CORES:+ (pinned to cores $CORES)}"
printf '%-20s %-62s %-18s %9s %5s %s\n' program row counter median goal held
status=0
for g in "${GOALS[@]}"; do
  IFS='|' read -r program filter row counter goal <<<"$g"
  exe=$BUILD_DIR/bench/$program
  if [ ! -x "$exe" ]; then
    echo "$program: not built in $BUILD_DIR/bench" >&2
    status=1
    continue
  fi
  out=$("${PIN[@]}" "$exe" --benchmark_filter="$filter" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>&1)
  value=$(awk -v name="${row}_median" -v key="$counter" '
    $1 == name { for (i = 2; i <= NF; ++i) if (index($i, key "=") == 1) { v = substr($i, length(key) + 2); sub(/[^0-9.eE+-].*$/, "", v); print v } }' <<<"$out")
  if [ -z "$value" ]; then
    held=missing
    status=1
  elif awk -v v="$value" -v g="$goal" 'BEGIN { exit !(v <= g) }'; then
    held=yes
  else
    held=NO
    status=1
  fi
  printf '%-20s %-62s %-18s %9s %5s %s\n' "$program" "$row" "$counter" "${value:--}" "$goal" "$held"
done
echo "load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
