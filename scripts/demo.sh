#!/usr/bin/env bash
# Sets everything up, starts the simulated workbench with its default scene, and
# runs the example customer-service bot against it through `dunlin serve`; then
# shows what the workbench received.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
max="${1:-0}"   # 0: every conversation that needs an answer
# Each run starts a new simulated workbench: its replies are journalled apart
# from the user's own journal and from earlier runs, whose deliveries went to
# a workbench that is gone (a key found there would be answered as sent).
journal_dir=$(mktemp -d)
trap 'rm -rf "$journal_dir"' EXIT
export DUNLIN_JOURNAL="$journal_dir/journal.sqlite"
build/dunlin-sim -- /bin/sh -c '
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
