#!/usr/bin/env bash
# Tavrine's window against tavrine-cli on a generated Shift_JIS mail log, both with the
# same conditions, interleaved (window, command line, window, ...), under one Xvfb
# display. Reports each run and the ratios of the medians; it never fails on a figure.
#   bench/tavrine_window_run.sh [SIZE_MB] [ROUNDS]     (default 200 and 3; Release build)
set -euo pipefail
cd "$(dirname "$0")/.."
SIZE=${1:-200}
ROUNDS=${2:-3}
BIN=${TAVRINE_BIN:-build/release/bin}
TMP=${TMPDIR:-/tmp}
WORK=$(mktemp -d "$TMP/tavrine-window-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
LOG="$WORK/maillog.txt"

for p in tavrine-cli tavrine_window_bench; do
    [[ -x "$BIN/$p" ]] || { echo "no $BIN/$p: build the Release preset first" >&2; exit 1; }
done
command -v xvfb-run >/dev/null || { echo "xvfb-run is needed" >&2; exit 1; }

echo "generating ${SIZE} MB mail log..." >&2
python3 bench/gen_maillog.py "$LOG" "$SIZE"
cat "$LOG" >/dev/null # into the page cache

DATE='[0-9]+ (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4}'
export LOG WORK BIN DATE ROUNDS
xvfb-run -a -s "-screen 0 1280x1024x24" python3 - <<'PY'
import os, statistics, subprocess, time
B, W, L, D = os.environ["BIN"], os.environ["WORK"], os.environ["LOG"], os.environ["DATE"]
cases = [("no conditions, level 0", "", "", "0"),
         ("'^Received: from' + date, level 1", "^Received: from", D, "1")]
for label, line, date, level in cases:
    window, whole, cli = [], [], []
    for r in range(int(os.environ["ROUNDS"])):
        t = time.perf_counter()
        out = subprocess.run([f"{B}/tavrine_window_bench", f"{W}/w.INI", L, f"{W}/w.csv",
                              line, date, level], capture_output=True, text=True, check=True)
        whole.append(time.perf_counter() - t)
        seconds, rows = out.stdout.split()
        window.append(float(seconds))
        t = time.perf_counter()
        subprocess.run([f"{B}/tavrine-cli", "--ini", f"{W}/c.INI", "--line-condition", line,
                        "--date-condition", date, "--level", level, L, f"{W}/c.csv"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        cli.append(time.perf_counter() - t)
        print(f"{label}: round {r + 1}: window run {window[-1]:.2f} s (process {whole[-1]:.2f} s, "
              f"{rows} rows), tavrine-cli {cli[-1]:.2f} s", flush=True)
    same = open(f"{W}/w.csv", "rb").read() == open(f"{W}/c.csv", "rb").read()
    m = statistics.median
    print(f"{label}: window run / cli = {m(window) / m(cli):.2f}x, window process / cli = "
          f"{m(whole) / m(cli):.2f}x; same IP list: {'yes' if same else 'NO'}")
PY
