#!/usr/bin/env bash
# Opening and saving a generated 100 000-range cache (about 115 MB) with the WHOIS cache
# database, against xmllint --noout reading the same file: medians of 5 runs and peak
# memory. Also FindRange and AddRange on the open cache. It never fails on a figure.
#   bench/cache_run.sh [RANGES]     (default 100000; needs a Release build and xmllint)
set -euo pipefail
cd "$(dirname "$0")/.."
RANGES=${1:-100000}
BENCH=${CACHE_BENCH:-build/release/bin/cache_bench}
TMP=${TMPDIR:-/tmp}
WORK=$(mktemp -d "$TMP/cache-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
FILE="$WORK/DbCache.xdb"

[[ -x "$BENCH" ]] || { echo "no $BENCH: build the Release preset first" >&2; exit 1; }
command -v xmllint >/dev/null || { echo "xmllint (libxml2-utils) is needed for the reference" >&2; exit 1; }

echo "generating $RANGES ranges..." >&2
python3 bench/gen_cache.py "$FILE" "$RANGES" 7 20261216 # the bench's fixed today
cat "$FILE" >/dev/null # into the page cache
echo "file: $(stat -c %s "$FILE") bytes"

# 5 runs of each, taken in turns so that a change of machine load hits both alike:
# median wall time (s) and the largest peak RSS (KiB) of each.
declare -A TIMES PEAK
run() { # label command...
    local label=$1 t m
    shift
    /usr/bin/time -o "$WORK/time" -f '%e %M' "$@" >/dev/null 2>&1
    read -r t m < "$WORK/time"
    TIMES[$label]+="$t "
    (( m > ${PEAK[$label]:-0} )) && PEAK[$label]=$m
    return 0
}
for _ in 1 2 3 4 5; do
    CACHE_BENCH_FILE="$FILE" run open "$BENCH" --benchmark_filter=BM_Open
    run xmllint xmllint --noout "$FILE"
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | sed -n 3p; }
open_s=$(median "${TIMES[open]}")
xml_s=$(median "${TIMES[xmllint]}")
echo "cache_bench open (process): ${open_s} s median of: ${TIMES[open]}; peak ${PEAK[open]} KiB"
echo "xmllint --noout:            ${xml_s} s median of: ${TIMES[xmllint]}; peak ${PEAK[xmllint]} KiB"
echo "open / xmllint: $(python3 -c "print(round($open_s / $xml_s, 2))")"

CACHE_BENCH_FILE="$FILE" "$BENCH" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
