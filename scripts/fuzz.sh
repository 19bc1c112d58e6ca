#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
# Usage: scripts/fuzz.sh [seconds-per-target] [target...]
#        scripts/fuzz.sh --build   (builds the targets, runs none)
# A target's seeds are fuzz/seeds/<name>/ and its dictionary fuzz/<name>.dict
# (both optional; <name> is the target without "_fuzz"). What a run finds is
# kept in build-fuzz/corpus/<target>/; an input that fails is written to
# build-fuzz/artifacts/ and the script ends with status 1 after naming it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
# shellcheck disable=SC2086  # DUNLIN_FUZZ_CMAKE_ARGS: more cmake arguments (CI: -DDUNLIN_WERROR=ON)
scripts/setup.sh build-fuzz -DDUNLIN_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo ${DUNLIN_FUZZ_CMAKE_ARGS:-}
[ "$seconds" = --build ] && exit 0
targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in build-fuzz/fuzz/*_fuzz; do targets+=("$(basename "$f")"); done
fi
mkdir -p build-fuzz/artifacts build-fuzz/logs
# DUNLIN_FUZZ_JOBS: how many targets run at once (each on one core; CI: the cores).
at_once="${DUNLIN_FUZZ_JOBS:-1}"
for t in "${targets[@]}"; do
  name="${t%_fuzz}"
  corpus="build-fuzz/corpus/$t"
  mkdir -p "$corpus"
  args=(-max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096
        -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$t-")
  [ -f "fuzz/$name.dict" ] && args+=(-dict="fuzz/$name.dict")
  dirs=("$corpus")
  [ -d "fuzz/seeds/$name" ] && dirs+=("fuzz/seeds/$name")
  log="build-fuzz/logs/$t.log"
  while (($(jobs -rp | wc -l) >= at_once)); do sleep 1; done
  echo "fuzz: $t for ${seconds}s" >&2
  rm -f "$log.status"
  ( st=0; "build-fuzz/fuzz/$t" "${args[@]}" "${dirs[@]}" >"$log" 2>&1 || st=$?; echo "$st" >"$log.status" ) &
done
wait
failed=()
for t in "${targets[@]}"; do
  log="build-fuzz/logs/$t.log"
  if [ "$(cat "$log.status" 2>/dev/null)" = 0 ]; then
    echo "fuzz: $t" >&2
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$log" | sed 's/^/  /' >&2 || true
  else
    echo "fuzz: $t FAILED; the end of $log:" >&2
    tail -n 60 "$log" >&2
    failed+=("$t")
  fi
done
if ((${#failed[@]})); then
  echo "fuzz: failing inputs for ${failed[*]} are in build-fuzz/artifacts/" >&2
  exit 1
fi
