#!/usr/bin/env bash
# Sets everything up and shows dunlin at work.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
bin=build/dunlin
echo "\$ dunlin status"
"$bin" status
echo
echo "\$ dunlin serve   (three requests)"
printf '%s\n' '{"cmd":"status","id":1}' '{"cmd":"snapshot","id":2}' 'not json' | "$bin" serve
