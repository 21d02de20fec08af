#!/usr/bin/env bash
# Whole-run benchmark of tavrine-cli on a generated Shift_JIS mail log, against ripgrep
# finding the same address pattern. Reports medians of 5 runs and peak memory; it never
# fails on a figure.
#   bench/tavrine_run.sh [SIZE_MB]     (default 200; needs a Release build and rg)
set -euo pipefail
cd "$(dirname "$0")/.."
SIZE=${1:-200}
CLI=${TAVRINE_CLI:-build/release/bin/tavrine-cli}
TMP=${TMPDIR:-/tmp}
WORK=$(mktemp -d "$TMP/tavrine-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
LOG="$WORK/maillog.txt"

[[ -x "$CLI" ]] || { echo "no $CLI: build the Release preset first" >&2; exit 1; }
command -v rg >/dev/null || { echo "rg (ripgrep) is needed for the reference time" >&2; exit 1; }

echo "generating ${SIZE} MB mail log..." >&2
python3 bench/gen_maillog.py "$LOG" "$SIZE"
cat "$LOG" >/dev/null # into the page cache
BYTES=$(stat -c %s "$LOG")

ADDR='[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+'
DATE='[0-9]+ (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4}'
RG=(rg -aoN "$ADDR" "$LOG")
A=("$CLI" --ini "$WORK/A.INI" --line-condition '' --date-condition '' --level 0 "$LOG" "$WORK/a.csv")
B=("$CLI" --ini "$WORK/B.INI" --line-condition '^Received: from' --date-condition "$DATE" --level 1 "$LOG" "$WORK/b.csv")

# Median wall time of 5 runs, in seconds.
median() {
    python3 - "$@" <<'PY'
import subprocess, sys, time
times = []
for _ in range(5):
    t = time.perf_counter()
    subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append(time.perf_counter() - t)
print(sorted(times)[2])
PY
}

# Peak resident set of one run, in kB.
peak() {
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}

if command -v hyperfine >/dev/null; then
    hyperfine -N -w 1 -r 5 --export-json "$WORK/h.json" \
        -n rg "${RG[*]@Q}" -n a "${A[*]@Q}" -n b "${B[*]@Q}" >&2 || true
    read -r RG_T A_T B_T < <(python3 -c '
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
print(r["rg"], r["a"], r["b"])' "$WORK/h.json")
else
    RG_T=$(median "${RG[@]}")
    A_T=$(median "${A[@]}")
    B_T=$(median "${B[@]}")
fi

if [[ -x /usr/bin/time ]]; then
    RG_M=$(peak "${RG[@]}")
    A_M=$(peak "${A[@]}")
    B_M=$(peak "${B[@]}")
else
    RG_M=? A_M=? B_M=?
fi

python3 - "$BYTES" "$RG_T" "$A_T" "$B_T" "$RG_M" "$A_M" "$B_M" <<'PY'
import sys
size, rg, a, b = int(sys.argv[1]), *map(float, sys.argv[2:5])
mem = sys.argv[5:8]
def m(x):
    return "?" if x == "?" else "%.0f MB (%.2fx input)" % (int(x) / 1024, int(x) * 1024 / size)
print("input: %.1f MB" % (size / 1048576))
print("rg -aoN ADDRESS        median %.3f s  peak %s" % (rg, m(mem[0])))
print("(a) no conditions       median %.3f s  %.2fx rg  peak %s" % (a, a / rg, m(mem[1])))
print("(b) relay level 1, dates median %.3f s  %.2fx rg  peak %s" % (b, b / rg, m(mem[2])))
PY
