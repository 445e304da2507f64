#!/bin/sh
# Runs a test binary as a person runs it by hand: from an empty folder, with a player's home whose
# settings file asks for a 16:9 picture, and none of the testing environment ctest gives. Fails
# when the binary fails or leaves anything in the folder it ran in.
# usage: run_by_hand.sh BINARY [ARG...]   (the player's home and the folder are made in $HOME,
# the test's own home)
set -eu
work=$HOME/by-hand
rm -rf "$work"
mkdir -p "$work/home/.local/share/Vantrel/DuskmereVell" "$work/run"
printf '[video]\naspect = 16:9\n' > "$work/home/.local/share/Vantrel/DuskmereVell/vantrel.ini"
cd "$work/run"
rc=0
env -u VANTREL_TESTING_ENVIRONMENT -u QZPC_SAVE_DIR -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$work/home" "$@" || rc=$?
left=$(ls -A "$work/run")
if [ -n "$left" ]; then
  echo "run_by_hand: $1 left in the folder it ran in: $left" >&2
  rc=1
fi
rm -rf "$work"
exit $rc
