#!/usr/bin/env bash
# Builds and runs every benchmark of the project (bench/*) at a size that keeps
# the whole report to a few minutes, then prints one table: each figure beside
# the reference measured in the same run, and the aim it is held to.
# Usage: scripts/bench-report.sh [build-dir]
# Each program's own output is kept in <build-dir>/bench-report/.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
scripts/setup.sh "$build"
out="$build/bench-report"
rm -rf "$out"
mkdir -p "$out"

# Report-sized runs; a program not named here runs with its defaults.
declare -A size=(
  [bench_host]="200000"
  [bench_remote]="5000 50"
  [bench_render]="10"
  [bench_reply]="3"
  [bench_vision_blocks]="40"
  [bench_vision_recognition]="--runs 10"
  [bench_bands]="--runs 5 --cycles 300"
  [bench_scale]="5 5"
)

# Benchmarks start dunlin processes, which share their user's capture lock;
# the test suite's process tests take turns through this file, and so do we.
exec 9>>"/tmp/dunlin-tests-$(id -u).serial"
flock 9

start=$SECONDS
for src in bench/*.cpp; do
  name="bench_$(basename "$src" .cpp)"
  prog="$build/bench/$name"
  if [ ! -x "$prog" ]; then
    echo 127 >"$out/$name.rc"
    echo "bench-report: $name was not built" >&2
    continue
  fi
  t=$SECONDS
  if ldd "$prog" | grep -q libbenchmark; then
    set +e
    "$prog" --benchmark_min_time=0.2 --benchmark_format=json >"$out/$name.json" 2>"$out/$name.err"
    rc=$?
    set -e
  else
    set +e
    # shellcheck disable=SC2086
    "$prog" ${size[$name]:-} >"$out/$name.txt" 2>"$out/$name.err"
    rc=$?
    set -e
  fi
  echo "$rc" >"$out/$name.rc"
  echo "bench-report: $name: $((SECONDS - t)) s$([ "$rc" = 0 ] || echo ", FAILED with status $rc")" >&2
done
echo "bench-report: all programs in $((SECONDS - start)) s on $(nproc) cores" >&2

python3 - "$out" <<'PY'
import glob, json, os, re, sys

out = sys.argv[1]
rows = []  # (program, figure, value, reference, aim, met)
failed = False


def number(v, unit):
    if unit in ("lines/s",):
        return "%.0f %s" % (v, unit)
    if abs(v) >= 1000:
        return "%.0f %s" % (v, unit)
    return "%.3g %s" % (v, unit)


def judge(value, aim, ref):
    m = re.fullmatch(r"(<=|>=|<|>)([0-9.eE+-]+)(x?)", aim)
    if not m:
        return "-"
    op, bound, rel = m.group(1), float(m.group(2)), m.group(3)
    if rel:
        if ref is None:
            return "-"
        bound *= ref
    ok = {"<": value < bound, "<=": value <= bound, ">": value > bound, ">=": value >= bound}[op]
    return "yes" if ok else "NO"


def aim_text(aim):
    m = re.fullmatch(r"(<=|>=|<|>)([0-9.eE+-]+)(x?)", aim)
    if not m:
        return aim or "-"
    return "%s %s%s" % (m.group(1), m.group(2), " x ref" if m.group(3) else "")


for rc_file in sorted(glob.glob(os.path.join(out, "*.rc"))):
    prog = os.path.basename(rc_file)[:-3]
    rc = open(rc_file).read().strip()
    if rc != "0":
        failed = True
        rows.append((prog, "FAILED with status %s (see %s/%s.err)" % (rc, out, prog), "", "", "", ""))
        continue
    text_path = os.path.join(out, prog + ".txt")
    json_path = os.path.join(out, prog + ".json")
    found = 0
    if os.path.exists(json_path):
        try:
            report = json.load(open(json_path))
        except ValueError:
            report = {"benchmarks": []}
        for b in report.get("benchmarks", []):
            extra = []
            for k, v in b.items():
                if k in ("name", "run_name", "run_type", "repetitions", "repetition_index",
                         "threads", "iterations", "real_time", "cpu_time", "time_unit",
                         "family_index", "per_family_instance_index", "aggregate_name"):
                    continue
                if isinstance(v, (int, float)):
                    extra.append("%s %.4g" % (k, v))
                elif k == "label":
                    extra.append(str(v))
            name = b["name"] + (" (" + ", ".join(extra) + ")" if extra else "")
            rows.append((prog, name, number(b["real_time"], b["time_unit"]), "-", "-", "-"))
            found += 1
    if os.path.exists(text_path):
        for line in open(text_path, errors="replace"):
            if not line.startswith("figure\t"):
                continue
            f = line.rstrip("\n").split("\t")
            if len(f) < 7:
                continue
            _, what, value, unit, ref_name, ref_value, aim = f[:7]
            value = float(value)
            ref = float(ref_value) if ref_name else None
            reference = "%s: %s" % (ref_name, number(ref, unit)) if ref_name else "-"
            rows.append((prog, what, number(value, unit), reference, aim_text(aim),
                         judge(value, aim, ref)))
            found += 1
    if not found:
        rows.append((prog, "no figures (see %s/%s.txt)" % (out, prog), "", "", "", ""))

head = ("program", "figure", "value", "reference, same run", "aim", "met")
widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
widths[1] = min(widths[1], 64)
widths[3] = min(widths[3], 56)


def cut(s, w):
    return s if len(s) <= w else s[: w - 1] + "~"


def show(r):
    print("  ".join(cut(c, w).ljust(w) for c, w in zip(r, widths)).rstrip())


show(head)
show(tuple("-" * w for w in widths))
for r in rows:
    show(r)
missed = sum(1 for r in rows if r[5] == "NO")
print()
print("%d figures; %d aims met, %d missed" % (len(rows), sum(1 for r in rows if r[5] == "yes"), missed))
sys.exit(1 if failed else 0)
PY
