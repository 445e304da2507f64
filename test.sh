#!/usr/bin/env bash
# Builds Vantrel and its tests (installing what is missing) and runs every test.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tools/build.sh"
# One test more than the cores: the player runs on the real clock leave a fifth or more of their
# core idle while they wait for frames, and the test beside them takes it up.
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(( $(nproc) + 1 ))" "$@"
