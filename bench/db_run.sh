#!/usr/bin/env bash
# Loading and writing a generated 100 000-range cache file (about 115 MB) with the XML
# store, against xmllint --noout reading the same file. Reports medians of 5 runs and
# peak memory; it never fails on a figure.
#   bench/db_run.sh [RANGES]     (default 100000; needs a Release build and xmllint)
set -euo pipefail
cd "$(dirname "$0")/.."
RANGES=${1:-100000}
BENCH=${DB_BENCH:-build/release/bin/db_bench}
TMP=${TMPDIR:-/tmp}
WORK=$(mktemp -d "$TMP/db-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
FILE="$WORK/DbCache.xdb"

[[ -x "$BENCH" ]] || { echo "no $BENCH: build the Release preset first" >&2; exit 1; }
command -v xmllint >/dev/null || { echo "xmllint (libxml2-utils) is needed for the reference" >&2; exit 1; }

echo "generating $RANGES ranges..." >&2
python3 bench/gen_cache.py "$FILE" "$RANGES" 7 20260101
cat "$FILE" >/dev/null # into the page cache
echo "file: $(stat -c %s "$FILE") bytes"

DB_BENCH_FILE="$FILE" "$BENCH" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

# Median wall time (s) and the largest peak RSS (KiB) of 5 runs of a command.
measure() {
    local times=() peak=0 t m
    for _ in 1 2 3 4 5; do
        /usr/bin/time -o "$WORK/time" -f '%e %M' "$@" >/dev/null 2>&1
        read -r t m < "$WORK/time"
        times+=("$t")
        (( m > peak )) && peak=$m
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n 3p | tr '\n' ' '
    echo "s median, peak ${peak} KiB"
}
echo -n "db_bench load only:  "; DB_BENCH_FILE="$FILE" measure "$BENCH" --benchmark_filter=BM_Load
echo -n "xmllint --noout:     "; measure xmllint --noout "$FILE"
