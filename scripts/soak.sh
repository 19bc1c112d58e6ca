#!/usr/bin/env bash
# Builds, then runs a long serve session against the simulator (scripts/soak.py):
# 200,000 mixed requests by default, every answer checked in order, resident
# memory sampled every 20,000. Usage: scripts/soak.sh [soak.py options]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
exec python3 scripts/soak.py --dunlin build/dunlin --sim build/dunlin-sim "$@"
