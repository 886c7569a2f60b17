#!/usr/bin/env bash
# Builds the viewer and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
exec build/tallyscope "$@"
