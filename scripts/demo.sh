#!/usr/bin/env bash
# Sets everything up, starts the simulated workbench with its default scene, and
# runs the example customer-service bot against it through `dunlin serve`; then
# shows what the workbench received.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
max="${1:-0}"   # 0: every conversation that needs an answer
exec build/dunlin-sim -- /bin/sh -c '
  echo "\$ dunlin status"
  build/dunlin status
  echo
  echo "\$ examples/bot.py   (answers the conversations whose buyer spoke last)"
  python3 examples/bot.py --dunlin build/dunlin --max '"$max"'
  echo
  echo "messages the workbench received:"
  build/dunlin-sim ctl --socket "$DUNLIN_DESKTOP" "{\"op\":\"events\"}" |
    python3 -c "
import json, sys
reply = json.load(sys.stdin)
for e in reply.get(\"events\", []):
    if e.get(\"type\") == \"sent\":
        print(\"  %s <- %s\" % (e.get(\"nick\"), e.get(\"text\")))
"
'
