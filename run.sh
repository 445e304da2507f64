#!/usr/bin/env bash
# Builds the program alone (installing what is missing) and runs it with the given arguments;
# ./test.sh builds the tests and the rest.
set -euo pipefail
BUILD_TARGET=vantrel
source "$(dirname "${BASH_SOURCE[0]}")/tools/build.sh"
exec "$BUILD_DIR/src/vantrel" "$@"
