#!/usr/bin/env bash
# Whole-run benchmark of tavrine-cli on a generated Shift_JIS mail log, against ripgrep
# finding the same address pattern. The commands run in turns (rg, then each tavrine-cli
# case, round after round), so that a change of the machine's load falls on all of them
# alike; it prints the ratios of the medians and each command's peak memory. It never
# fails on a figure.
#   bench/tavrine_run.sh [SIZE_MB] [ROUNDS]     (default 200 and 7; Release build and rg)
# TAVRINE_CLI names the program (default build/release/bin/tavrine-cli); TAVRINE_BASE may
# name a second one (an older build), which then takes its turns beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
SIZE=${1:-200}
ROUNDS=${2:-7}
CLI=${TAVRINE_CLI:-build/release/bin/tavrine-cli}
BASE=${TAVRINE_BASE:-}
TMP=${TMPDIR:-/tmp}
WORK=$(mktemp -d "$TMP/tavrine-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
LOG="$WORK/maillog.txt"

[[ -x "$CLI" ]] || { echo "no $CLI: build the Release preset first" >&2; exit 1; }
[[ -z "$BASE" || -x "$BASE" ]] || { echo "no $BASE" >&2; exit 1; }
command -v rg >/dev/null || { echo "rg (ripgrep) is needed for the reference time" >&2; exit 1; }

echo "generating ${SIZE} MB mail log..." >&2
python3 bench/gen_maillog.py "$LOG" "$SIZE"
cat "$LOG" >/dev/null # into the page cache

export LOG WORK CLI BASE ROUNDS
python3 - <<'PY'
import os, statistics, subprocess, time

log, work, rounds = os.environ["LOG"], os.environ["WORK"], int(os.environ["ROUNDS"])
size = os.path.getsize(log)
ADDR = r"[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+"
DATE = "[0-9]+ (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4}"
cases = [("no conditions, level 0", "", "", "0"),
         ("'^Received:' + date, level 1", "^Received:", DATE, "1"),
         ("'^Received:' + date, level 2", "^Received:", DATE, "2")]
programs = [("", os.environ["CLI"])]
if os.environ["BASE"]:
    programs.append((" [base]", os.environ["BASE"]))

commands = [("rg -aoN ADDRESS", ["rg", "-aoN", ADDR, log])]
for n, (label, line, date, level) in enumerate(cases):
    for tag, cli in programs:
        commands.append((label + tag,
                         [cli, "--ini", f"{work}/{n}{tag.strip()}.INI", "--line-condition", line,
                          "--date-condition", date, "--level", level, log,
                          f"{work}/{n}{tag.strip()}.csv"]))

def run(argv):
    """Wall seconds and peak resident set (bytes) of one run of argv."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    if status != 0:
        raise SystemExit(f"{argv[0]} failed ({status})")
    return seconds, usage.ru_maxrss * 1024

times = {label: [] for label, _ in commands}
peaks = {label: 0 for label, _ in commands}
for r in range(rounds):
    for label, argv in commands:
        seconds, peak = run(argv)
        times[label].append(seconds)
        peaks[label] = max(peaks[label], peak)
    print(f"round {r + 1} of {rounds}: " +
          ", ".join(f"{times[l][-1]:.2f}" for l, _ in commands), flush=True)

if os.environ["BASE"]:
    for n in range(len(cases)):
        same = open(f"{work}/{n}.csv", "rb").read() == open(f"{work}/{n}[base].csv", "rb").read()
        print(f"{cases[n][0]}: same IP list as the base: {'yes' if same else 'NO'}")

rg = statistics.median(times[commands[0][0]])
print(f"input: {size / 1048576:.1f} MB, {rounds} rounds in turns")
for label, _ in commands:
    m = statistics.median(times[label])
    print(f"{label:38s} median {m:7.3f} s  {m / rg:5.2f}x rg  "
          f"peak {peaks[label] / 1048576:6.0f} MB ({peaks[label] / size:.2f}x input)")
PY
