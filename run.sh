#!/usr/bin/env bash
# Builds Vantrel (installing what is missing) and runs it with the given arguments.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tools/build.sh"
exec "$BUILD_DIR/src/vantrel" "$@"
