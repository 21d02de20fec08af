#!/usr/bin/env bash
# Opening a generated 100 000-range cache (about 115 MB) against a bare pugixml parse of the
# same file with the store's flags and against xmllint --noout, and one quellar-cli lookup
# answered from that cache. Every command runs once per round, the rounds in turn
# (A B C A B C ...), so that a change of the machine's load hits all alike; the script
# prints the medians, their ratios and each command's peak memory. It never fails on a
# figure.
#   bench/cache_run.sh [RANGES] [ROUNDS]     (default 100000 and 7; a Release build, xmllint)
# Optional builds from before a change, timed in the same turns and compared:
#   BEFORE_BENCH=path/to/cache_bench BEFORE_CLI=path/to/quellar-cli bench/cache_run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
RANGES=${1:-100000}
ROUNDS=${2:-7}
BENCH=${CACHE_BENCH:-build/release/bin/cache_bench}
CLI=${QUELLAR_CLI:-build/release/bin/quellar-cli}
BEFORE_BENCH=${BEFORE_BENCH:-}
BEFORE_CLI=${BEFORE_CLI:-}
TMP=${TMPDIR:-/tmp}
WORK=$(mktemp -d "$TMP/cache-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
FILE="$WORK/DbCache.xdb"

for tool in "$BENCH" "$CLI"; do
    [[ -x "$tool" ]] || { echo "no $tool: build the Release preset first" >&2; exit 1; }
done
command -v xmllint >/dev/null || { echo "xmllint (libxml2-utils) is needed for the reference" >&2; exit 1; }

echo "generating $RANGES ranges..." >&2
python3 bench/gen_cache.py "$FILE" "$RANGES" 7 20261216 # the bench's fixed today
cat "$FILE" >/dev/null # into the page cache
echo "file: $(stat -c %s "$FILE") bytes; $ROUNDS rounds"

# A lookup answered from the cache records the address and saves the cache: each program
# works on its own copy, one new address of a cached /24 per round, so every timed run
# is a cache hit that changes the file, as in a script that looks up many addresses.
ADDRESSES=()
while read -r start; do
    IFS=. read -r a b c _ <<<"$start"
    ADDRESSES+=("$((10#$a)).$((10#$b)).$((10#$c)).77")
done < <(grep -ao '<IP[0-9.]*\.000-[0-9.]*\.255>' "$FILE" | head -n $((ROUNDS + 1)) |
         sed 's/^<IP\([0-9.]*\)-.*/\1/')
setup_cli() { # label: a folder with settings and a copy of the cache
    mkdir -p "$WORK/$1"
    cp "$FILE" "$WORK/$1/DbCache.xdb"
    printf '[Settings]\r\nAutoSelect=0\r\nUseCache=1\r\n[Servers]\r\n1=whois.ripe.net\r\n[Connect]\r\nwhois.ripe.net=127.0.0.1:9\r\n' \
        >"$WORK/$1/Quellar.INI"
}
lookup() { # program label address
    "$1" --ini "$WORK/$2/Quellar.INI" --today 2026/12/16 lookup --cache "$3"
}

# label -> wall times (s), largest peak RSS (KiB)
declare -A TIMES PEAK
LABELS=()
run() { # label command...
    local label=$1 t m
    shift
    [[ -n ${TIMES[$label]+x} ]] || LABELS+=("$label")
    /usr/bin/time -o "$WORK/time" -f '%e %M' "$@" >"$WORK/out" 2>&1 || {
        echo "$label failed:" >&2; cat "$WORK/out" >&2; }
    read -r t m < <(tail -n 1 "$WORK/time")
    TIMES[$label]+="$t "
    (( m > ${PEAK[$label]:-0} )) && PEAK[$label]=$m
    return 0
}

setup_cli after
lookup "$CLI" after "${ADDRESSES[0]}" >/dev/null # the first run after a change of the file
if [[ -n $BEFORE_CLI ]]; then
    setup_cli before
    lookup "$BEFORE_CLI" before "${ADDRESSES[0]}" >/dev/null
fi
for ((r = 1; r <= ROUNDS; ++r)); do
    CACHE_BENCH_FILE="$FILE" run open "$BENCH" --benchmark_filter='^BM_Open/'
    CACHE_BENCH_FILE="$FILE" run bare_parse "$BENCH" --benchmark_filter='^BM_BareParse/'
    run xmllint xmllint --noout "$FILE"
    [[ -z $BEFORE_BENCH ]] || CACHE_BENCH_FILE="$FILE" run open_before "$BEFORE_BENCH" --benchmark_filter='^BM_Open/'
    run lookup_hit "$CLI" --ini "$WORK/after/Quellar.INI" --today 2026/12/16 lookup --cache \
        "${ADDRESSES[r]}"
    [[ -z $BEFORE_CLI ]] || run lookup_hit_before "$BEFORE_CLI" --ini "$WORK/before/Quellar.INI" \
        --today 2026/12/16 lookup --cache "${ADDRESSES[r]}"
done

median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
declare -A MED
for label in "${LABELS[@]}"; do
    MED[$label]=$(median "${TIMES[$label]}")
    printf '%-18s median %6s s  peak %7s KiB  runs: %s\n' "$label" "${MED[$label]}" \
        "${PEAK[$label]}" "${TIMES[$label]}"
done
ratio() { # label numerator denominator
    [[ -n ${MED[$2]:-} && -n ${MED[$3]:-} ]] || return 0
    echo "$1: $(python3 -c "print(round(${MED[$2]} / max(${MED[$3]}, 0.001), 3))")" \
         "(peak $(python3 -c "print(round(${PEAK[$2]} / ${PEAK[$3]}, 2))")x)"
}
ratio "open / bare parse" open bare_parse
ratio "open / xmllint" open xmllint
ratio "open / open before" open open_before
ratio "lookup hit / lookup hit before" lookup_hit lookup_hit_before
ratio "lookup hit / open" lookup_hit open
if [[ -n $BEFORE_CLI ]]; then
    cmp -s "$WORK/after/DbCache.xdb" "$WORK/before/DbCache.xdb" &&
        echo "cache files after the lookups: identical" ||
        echo "cache files after the lookups: DIFFERENT"
fi
