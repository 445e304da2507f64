#!/usr/bin/env bash
# Runs the tests under each of several seeds of gtest's shuffle, and prints which passed under
# which seed. A test that leaves state behind for another fails under some order: run it before
# each stop. CI keeps its one fixed seed.
# usage: tools/seeds.sh [SEED...]   (default 1 2 3 4 5)
#   Every test that shuffles its cases (ctest's label "shuffled": each binary whole, its
#   `<binary>/shuffled` test, the suites that run alone and the tests of the cases run elsewhere),
#   as ctest runs them: the same environment, working folder and cases left out. The output of
#   each seed's run goes to <build>/seeds/seed-N.log.
# usage: tools/seeds.sh --by-hand [SEED...]   (default 1 3)
#   (In every mode a seed may be a range: 6-25 or 6..25 is every seed from 6 to 25.)
#   Every GoogleTest binary of the build's tests/ whole, as a person runs it by hand: from an
#   empty folder of its own, under `xvfb-run -a`, with --gtest_shuffle --gtest_random_seed=N and
#   none of ctest's environment. A run passes when the binary exits with 0, its X server is still
#   there when it ends, nothing is left in its folder or in the TMPDIR and HOME it was given
#   (folders of its own, private to the account as mktemp -d makes them: mode 0700), and nothing
#   appeared while it ran in the build's tests/ folder, where
#   the binary works, but its pictures, logs, sounds, models and text (files at the top) and the
#   runs by hand's shader cache, nor anywhere in the account's own home (but what the machine's
#   other programs write there, listed at HOME_PASSED_OVER), nor an X socket in /tmp/.X11-unix
#   whose server is gone. (A run names what appeared while it ran:
#   what another run at once wrote too.) The output of each run goes to
#   <build>/seeds/by-hand/BINARY-seed-N.log.
#     VANTREL_BY_HAND_BINARIES  the binaries to run (names, space-separated; default every one)
#     VANTREL_BY_HAND_FILTER    a gtest filter given to every binary (e.g. '-X11Display.*')
#     VANTREL_BY_HAND_TIMEOUT   seconds a binary's run may take before it is killed (default 3600)
# usage: tools/seeds.sh --repeat [GTEST_FLAG...]   (default --gtest_repeat=2)
#   Every ctest entry as ctest runs it (the same environment, working folder, fixtures and
#   cases, the player runs and the runs under Xvfb among them), every GoogleTest binary an entry
#   starts under --gtest_repeat=2 and the gtest flags given (--gtest_NAME[=VALUE], e.g.
#   --gtest_repeat=3 --gtest_break_on_failure): they reach the binaries as gtest's own GTEST_NAME
#   variables, so a flag an entry's command line gives itself wins, and a binary's own children
#   (a case run again in a process of its own) take none of them, as with flags on its command
#   line (tests/support/environment_keeper.cpp). Each entry's timeout grows with the repetitions.
#   Prints each entry that failed with the cases that failed in it (and in which repetition, where
#   its output tells); the output goes to <build>/seeds/repeat.log, the entries' own to
#   <build>/seeds/repeat.xml (JUnit).
#     VANTREL_REPEAT_TESTS  a ctest regular expression (-R) of the entries to run (default all)
# usage: tools/seeds.sh --no-aslr [--by-hand | --repeat] [SEED... | GTEST_FLAG...]
#   Any mode with address-space randomisation off for every test and what it starts, as
#   `setarch -R` runs a program (by hand: the binary and its children; the other modes: ctest and
#   every entry), so that a case that passes only where the kernel moves the program's, the
#   libraries' and the stacks' addresses fails. The output goes under <build>/seeds/no-aslr/.
# Every mode:
#   VANTREL_BUILD_DIR   the build folder (default build/ in the clone); it is built first
#   VANTREL_SEEDS_JOBS  tests (binaries, by hand) run at once (default the cores, at most 8)
# Exit status 1 when any failed.
set -euo pipefail

ROOT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
by_hand=0
repeat=0
no_aslr=0
while [ $# -gt 0 ]; do
  case "$1" in
    --by-hand) by_hand=1 ;;
    --repeat) repeat=1 ;;
    --no-aslr) no_aslr=1 ;;
    *) break ;;
  esac
  shift
done
[ $((by_hand + repeat)) -le 1 ] || { echo "seeds.sh: --by-hand and --repeat are modes of their own; give one" >&2; exit 2; }
# The prefix that starts a program with address-space randomisation off (and all it starts, which
# inherits the personality), once it is seen to take effect here: a container may refuse it.
aslr_off=()
if [ $no_aslr -eq 1 ]; then
  aslr_off=(setarch "$(uname -m)" -R)
  personality=$("${aslr_off[@]}" cat /proc/self/personality 2> /dev/null || true)
  if ! [[ $personality =~ ^[0-9a-fA-F]+$ ]] || [ $((0x$personality & 0x0040000)) -eq 0 ]; then
    echo "seeds.sh: --no-aslr: '${aslr_off[*]}' cannot switch address-space randomisation off here" >&2
    exit 2
  fi
fi
aslr_note=
[ $no_aslr -eq 0 ] || aslr_note=" with ASLR off"
if [ $repeat -eq 1 ]; then
  # The flags as gtest's variables: --gtest_NAME=VALUE is GTEST_NAME=VALUE, a bare one is 1.
  repetitions=2
  gtest_vars=()
  for f in "$@"; do
    [[ $f =~ ^--gtest_([a-z_]+)(=(.*))?$ ]] || { echo "seeds.sh: --repeat takes gtest flags (--gtest_NAME[=VALUE]), not '$f'" >&2; exit 2; }
    name=${BASH_REMATCH[1]^^}
    if [ -n "${BASH_REMATCH[2]}" ]; then value=${BASH_REMATCH[3]}; else value=1; fi
    if [ "$name" = REPEAT ]; then repetitions=$value; else gtest_vars+=("GTEST_$name=$value"); fi
  done
  [[ $repetitions =~ ^[1-9][0-9]*$ ]] || { echo "seeds.sh: --gtest_repeat takes a count, not '$repetitions'" >&2; exit 2; }
  gtest_vars=("GTEST_REPEAT=$repetitions" "${gtest_vars[@]}")
  set --
fi
seeds=()
for s in "$@"; do
  if [[ $s =~ ^([0-9]+)(-|\.\.)([0-9]+)$ ]]; then
    [ $((10#${BASH_REMATCH[1]})) -le $((10#${BASH_REMATCH[3]})) ] ||
      { echo "seeds.sh: a range of seeds goes up, not '$s'" >&2; exit 2; }
    seeds+=($(seq $((10#${BASH_REMATCH[1]})) $((10#${BASH_REMATCH[3]}))))
  elif [[ $s =~ ^[0-9]+$ ]]; then
    seeds+=("$s")
  else
    echo "seeds.sh: a seed is a number or a range of them (6-25, 6..25), not '$s'" >&2
    exit 2
  fi
done
if [ ${#seeds[@]} -eq 0 ]; then
  if [ $by_hand -eq 1 ]; then seeds=(1 3); else seeds=(1 2 3 4 5); fi
fi
cores=$(nproc)
JOBS=${VANTREL_SEEDS_JOBS:-$((cores < 8 ? cores : 8))}

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$JOBS}
source "$ROOT_DIR/tools/build.sh"
LOG_DIR=$BUILD_DIR/seeds
[ $no_aslr -eq 0 ] || LOG_DIR=$BUILD_DIR/seeds/no-aslr
mkdir -p "$LOG_DIR"

declare -A result
binaries=()
failed=0

# Notes RESULT (pass or FAIL) of test BIN under seed S.
note() {
  local bin=$1 s=$2 r=$3
  [ -n "${result[$bin,any]:-}" ] || { binaries+=("$bin"); result[$bin,any]=1; }
  result[$bin,$s]=$r
  [ "$r" = pass ] || failed=1
}

# What a run by hand may write in the build's tests/ folder, where the binary works (its keeper
# goes there, tests/support/environment_keeper.cpp): files at its top named after tests for a
# person to look at or listen to (pictures, logs, sounds, models, text), and the runs by hand's
# own shader cache. Anything else it makes or changes there is left behind.
BY_HAND_OUTPUTS='[^/]+\.(png|log|wav|ply|txt)'
BY_HAND_CACHE=shader-cache-by-hand
# The account's own home, from the password database (a run's HOME is its own, and so is the one
# each binary gives itself: Mesa, without a cache folder named, goes to this one).
ACCOUNT_HOME=$(getent passwd "$(id -u)" | cut -d: -f6)
# What the machine's other programs write in that home while the binaries run, never a test, is
# passed over (paths inside the home; a folder with all in it): the compiler's cache (ccache's
# default folders, and its configured one where it lies in the home), the toolchains' and package
# managers' own trees, the shells' and tools' histories, git's and ssh's own files, and the folder
# of the assistant that drives a development session. Everything else a run adds or changes there
# is left behind.
HOME_PASSED_OVER=(.cache/ccache .ccache .config/ccache .pyenv .rustup .cargo .npm .ssh .gitconfig .claude
                  .bash_history .python_history .lesshst .viminfo .wget-hsts)
if command -v ccache > /dev/null; then
  ccache_dir=$(ccache --get-config cache_dir 2> /dev/null || true)
  [[ $ccache_dir != "$ACCOUNT_HOME"/* ]] || HOME_PASSED_OVER+=("${ccache_dir#"$ACCOUNT_HOME"/}")
fi
home_prune=()
for p in "${HOME_PASSED_OVER[@]}"; do home_prune+=(-path "$ACCOUNT_HOME/$p" -prune -o); done

# The X servers' sockets in /tmp/.X11-unix whose server is gone: nothing answers there (a server
# that picks its own number, -displayfd, writes no lock file to tell by).
stale_x_sockets() {
  python3 - <<'PY'
import glob, socket
for path in sorted(glob.glob("/tmp/.X11-unix/X*")):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.connect(path)
    except ConnectionRefusedError:
        print(path.rsplit("/", 1)[1])
    except OSError:
        pass
    finally:
        s.close()
PY
}

# The paths find printed ("PATHt", t its type), space-separated, those inside a folder named
# before them left out (a folder is named with a slash: it and what is inside).
outermost() {
  awk '{ t = substr($0, length($0)); p = substr($0, 1, length($0) - 1)
         for (i = 1; i <= n; i++) if (index(p, kept[i] "/") == 1) next
         if (t == "d") kept[++n] = p
         printf "%s%s ", p, (t == "d" ? "/" : "") }' | head -c 2000
}

# One binary's run by hand under seed S in the empty folder DIR (its TMPDIR and HOME beside it);
# the verdict goes to DIR.result: "pass", or "FAIL" and why.
by_hand_run() {
  local bin=$1 s=$2 dir=$3 log=$4 n=$5
  local tmp=$dir.tmp home=$dir.home stamp=$dir.start filter=()
  rm -rf "$dir" "$tmp" "$home"
  mkdir -p "$dir"
  # Private, as mktemp -d makes a temporary folder and as a home is: a case that fails only where
  # others cannot reach its folders must fail here too.
  mkdir -m 0700 "$tmp" "$home"
  [ -z "${VANTREL_BY_HAND_FILTER:-}" ] || filter=("--gtest_filter=$VANTREL_BY_HAND_FILTER")
  local stale_before
  stale_before=$(stale_x_sockets)
  touch "$stamp"
  local rc=0
  # The server's lock file names its process: it must still run when the binary ends. (xvfb-run -a
  # looks for a free display from -n, each run from a number of its own, so runs started at once
  # rarely meet; when they do, it tries the next.)
  (cd "$dir" && HOME=$home TMPDIR=$tmp timeout -k 30 "${VANTREL_BY_HAND_TIMEOUT:-3600}" xvfb-run -a -n "$n" sh -c '
      "$@"; rc=$?
      lock=/tmp/.X${DISPLAY#:}-lock
      if ! { [ -f "$lock" ] && kill -0 "$(tr -d " " < "$lock")" 2>/dev/null; }; then
        echo "seeds.sh: the X server of $DISPLAY was gone when the binary ended" >&2
        [ $rc -ne 0 ] || rc=70
      fi
      exit $rc' sh "${aslr_off[@]}" "$BUILD_DIR/tests/$bin" --gtest_shuffle "--gtest_random_seed=$s" "${filter[@]}") \
    > "$log" 2>&1 || rc=$?
  local why=() written
  [ $rc -eq 0 ] || why+=("exit $rc")
  [ -z "$(ls -A "$dir")" ] || why+=("left in its folder: $(ls -A "$dir" | tr '\n' ' ')")
  [ -z "$(ls -A "$tmp")" ] || why+=("left in its TMPDIR: $(ls -A "$tmp" | tr '\n' ' ')")
  [ -z "$(ls -A "$home")" ] || why+=("left in its HOME: $(ls -A "$home" | tr '\n' ' ')")
  # (What another run at the same time wrote is named too: the run names what appeared while it ran.
  # A file such a run renames or removes while find looks is passed over, not an error that would
  # end this check without its verdict.)
  written=$(cd "$BUILD_DIR/tests" && find . -ignore_readdir_race -regextype posix-extended -mindepth 1 -newer "$stamp" \
              ! \( -type f -regex "\./$BY_HAND_OUTPUTS" \) ! -path "./$BY_HAND_CACHE" ! -path "./$BY_HAND_CACHE/*" \
              -printf '%P%y\n' | outermost)
  [ -z "$written" ] || why+=("written in the build's tests/ folder while it ran: $written")
  if [ -d "$ACCOUNT_HOME" ] && [ "$ACCOUNT_HOME" != / ]; then
    written=$(find "$ACCOUNT_HOME" -ignore_readdir_race -mindepth 1 "${home_prune[@]}" -newer "$stamp" \
                -printf '%P%y\n' 2> /dev/null | outermost)
    [ -z "$written" ] || why+=("written in $ACCOUNT_HOME while it ran: $written")
  fi
  written=$(comm -13 <(echo "$stale_before") <(stale_x_sockets) | tr '\n' ' ')
  [ -z "${written// /}" ] || why+=("X sockets left in /tmp/.X11-unix, their servers gone: $written")
  if [ ${#why[@]} -eq 0 ]; then
    echo pass > "$dir.result"
  else
    printf 'FAIL %s\n' "${why[*]}" > "$dir.result"
  fi
}

if [ $repeat -eq 1 ]; then
  log=$LOG_DIR/repeat.log
  xml=$LOG_DIR/repeat.xml
  rm -f "$xml"
  echo "seeds.sh: every entry under ${gtest_vars[*]}$aslr_note ($JOBS at once), output in $log" >&2
  # ctest reads GTEST_REPEAT when it lists the tests, for their timeouts (cmake/TestEnvironment.cmake).
  env "${gtest_vars[@]}" "${aslr_off[@]}" ctest --test-dir "$BUILD_DIR" ${VANTREL_REPEAT_TESTS:+-R "$VANTREL_REPEAT_TESTS"} -j "$JOBS" \
    --output-on-failure --output-junit "$xml" > "$log" 2>&1 || true
  if [ ! -s "$xml" ]; then
    echo "seeds.sh: the repeated run wrote no results; see $log" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
  # Each entry's verdict, and for a failed one the cases gtest named failed ("[  FAILED  ] S.C (n ms)")
  # with the repetition it was in ("Repeating all tests (iteration N)"; a brief run does not say).
  python3 - "$xml" <<'PY' || failed=1
import re, sys, xml.etree.ElementTree as ET
cases = ET.parse(sys.argv[1]).getroot().iter("testcase")
ran = bad = 0
for case in cases:
    name = case.get("name")
    if name.startswith("vantrel_test_homes"):
        continue
    ran += 1
    if case.get("status") != "fail" and case.find("failure") is None:
        continue
    bad += 1
    out = "".join(e.text or "" for e in case.iter("system-out"))
    iteration, failed = 1, {}
    for line in out.splitlines():
        m = re.match(r"Repeating all tests \(iteration (\d+)\)", line)
        if m:
            iteration = int(m.group(1))
        m = re.match(r"\[  FAILED  \] (\S+) \(\d+ ms\)", line)
        if m:
            failed.setdefault(m.group(1), set()).add(iteration)
    print(f"FAIL  {name}")
    for c, its in sorted(failed.items()):
        print(f"        {c}  (repetition {', '.join(map(str, sorted(its)))})")
    if not failed:
        print("        (no case named failed: the entry's timeout, exit code or output)")
print(f"seeds.sh: {ran - bad} of {ran} entries passed")
sys.exit(1 if bad or not ran else 0)
PY
  if [ "$failed" -ne 0 ]; then
    echo "seeds.sh: some entries failed under ${gtest_vars[*]}$aslr_note (their output is in $log)" >&2
    exit 1
  fi
  echo "seeds.sh: every entry passed under ${gtest_vars[*]}$aslr_note" >&2
  exit 0
elif [ $by_hand -eq 1 ]; then
  # The GoogleTest binaries are those ctest lists the cases of (cmake/Vantrel.cmake).
  wanted=(${VANTREL_BY_HAND_BINARIES:-})
  if [ ${#wanted[@]} -eq 0 ]; then
    mapfile -t wanted < <(sed -nE 's|^set\(VANTREL_SUITES_EXE \[==\[.*/([^/]+)\]==\]\)$|\1|p' "$BUILD_DIR"/tests/*_include.cmake | sort)
  fi
  # The largest first: the longest runs start early.
  mapfile -t wanted < <(cd "$BUILD_DIR/tests" && ls -S "${wanted[@]}")
  HAND_DIR=$LOG_DIR/by-hand
  rm -rf "$HAND_DIR"
  mkdir -p "$HAND_DIR"
  echo "seeds.sh: ${#wanted[@]} binaries by hand under seeds ${seeds[*]}$aslr_note ($JOBS at once), output in $HAND_DIR" >&2
  i=0
  for bin in "${wanted[@]}"; do
    for s in "${seeds[@]}"; do
      while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
      by_hand_run "$bin" "$s" "$HAND_DIR/$bin-seed-$s" "$HAND_DIR/$bin-seed-$s.log" $((300 + 10 * (i % 50))) &
      i=$((i + 1))
    done
  done
  wait
  for bin in "${wanted[@]}"; do
    for s in "${seeds[@]}"; do
      verdict=$(cat "$HAND_DIR/$bin-seed-$s.result" 2>/dev/null || echo "FAIL no verdict")
      if [ "$verdict" = pass ]; then
        note "$bin" "$s" pass
        rm -rf "$HAND_DIR/$bin-seed-$s" "$HAND_DIR/$bin-seed-$s.tmp" "$HAND_DIR/$bin-seed-$s.home" "$HAND_DIR/$bin-seed-$s.start"
      else
        note "$bin" "$s" FAIL
        echo "seeds.sh: $bin, seed $s: ${verdict#FAIL } (see $HAND_DIR/$bin-seed-$s.log)" >&2
      fi
    done
  done
else
  for s in "${seeds[@]}"; do
    log=$LOG_DIR/seed-$s.log
    echo "seeds.sh: seed $s$aslr_note ($JOBS at once), output in $log" >&2
    # ctest reads the seed when it lists the tests (cmake/GTestSuites.cmake).
    VANTREL_TEST_SEED=$s "${aslr_off[@]}" ctest --test-dir "$BUILD_DIR" -L '^shuffled$' -j "$JOBS" --output-on-failure \
      > "$log" 2>&1 || true
    seen=0
    # "  3/31 Test  #7: pad_tests/shuffled ......   Passed    9.81 sec" (or ***Failed, Timeout...);
    # the fixture that makes the runs' homes is no test of its own here.
    while IFS=$'\t' read -r name state; do
      [[ $name != vantrel_test_homes* ]] || continue
      seen=$((seen + 1))
      if [[ $state == Passed* ]]; then note "${name%/shuffled}" "$s" pass; else note "${name%/shuffled}" "$s" FAIL; fi
    done < <(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.*[* ]*([A-Za-z].*)$/\1\t\2/p' "$log")
    if [ "$seen" -eq 0 ]; then
      echo "seeds.sh: seed $s ran no shuffled test; see $log" >&2
      tail -n 20 "$log" >&2
      failed=1
    fi
  done
fi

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
what="shuffled"
[ $by_hand -eq 0 ] || what="by-hand"
if [ "$failed" -ne 0 ]; then
  echo "seeds.sh: some $what runs$aslr_note failed (their output is in $LOG_DIR)" >&2
  exit 1
fi
echo "seeds.sh: every $what run passed under every seed$aslr_note" >&2
