#!/usr/bin/env bash
# Sets everything up, builds, and runs the whole test suite.
# Usage: scripts/test.sh [cmake args...]   (CI passes -DDUNLIN_WERROR=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build "$@"
ctest --test-dir build --output-on-failure -j "$(nproc)"
