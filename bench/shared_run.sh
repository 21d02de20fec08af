#!/usr/bin/env bash
# The shared cache on a PostgreSQL server of this machine (durable settings) against a
# cache file of the same content, with quellar-cli:
#   - the start of a bulk run: seconds to its first row (one address, answered from the
#     cache), which for the file includes opening it whole;
#   - a bulk run of ADDRESSES addresses all answered from the cache: once while each
#     address is new (every lookup records it), then again on the same day (nothing
#     changes), as lookups per second;
#   - the blacklist of the whole cache, whose bytes must be the same.
# Commands run in turns (file, shared, file, shared ...); medians are printed with their
# ratios. It never fails on a figure.
#   bench/shared_run.sh [RANGES] [ROUNDS] [ADDRESSES]   (defaults 100000, 5, 100000)
set -euo pipefail
cd "$(dirname "$0")/.."
RANGES=${1:-100000}
ROUNDS=${2:-5}
COUNT=${3:-100000}
CLI=${QUELLAR_CLI:-build/release/bin/quellar-cli}
SERVER=${SHARED_CACHE_SERVER:-build/release/bin/shared_cache_server}
for tool in "$CLI" "$SERVER"; do
    [[ -x "$tool" ]] || { echo "no $tool: build the Release preset first" >&2; exit 1; }
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/shared-bench.XXXXXX")
coproc PG { "$SERVER"; }
trap 'exec {PG[1]}>&-; wait "$PG_PID" 2>/dev/null; rm -rf "$WORK"' EXIT
read -r URI <&"${PG[0]}"
TODAY=2026/12/16

echo "generating $RANGES ranges..." >&2
python3 bench/gen_cache.py "$WORK/source.xdb" "$RANGES" 7 20261216
echo "cache file: $(stat -c %s "$WORK/source.xdb") bytes; $ROUNDS rounds; load $(cut -d' ' -f1 /proc/loadavg)"
for side in file shared; do
    mkdir -p "$WORK/$side"
    location=$WORK/file/DbCache.xdb
    [[ $side == shared ]] && location=$URI
    printf '[Settings]\r\nAutoSelect=1\r\nUseCache=1\r\nBlackList=1\r\nParallel=0\r\n[Files]\r\nDbFileName=%s\r\n[Servers]\r\n1=whois.ripe.net\r\n[Connect]\r\nwhois.ripe.net=127.0.0.1:9\r\n' \
        "$location" >"$WORK/$side/Quellar.INI"
done
cli() { "$CLI" --ini "$WORK/$1/Quellar.INI" --today "$TODAY" "${@:2}"; }
start=$(date +%s.%N)
cli shared db import "$WORK/source.xdb" >/dev/null
echo "import into the shared cache: $(python3 -c "print(round($(date +%s.%N) - $start, 1))") s"
# The file holds what the server holds: the generator repeats some ranges, which a shared
# cache keeps once.
cli shared db export "$WORK/file/DbCache.xdb"
echo "ranges: $(grep -ao '<IP[0-9.]*-[0-9.]*>' "$WORK/file/DbCache.xdb" | wc -l)"

# Addresses inside the cached /24 ranges, spread over all of them.
python3 - "$WORK/source.xdb" "$COUNT" "$WORK" <<'PY'
import re, sys
data = open(sys.argv[1], 'rb').read()
starts = [m.group(1).decode() for m in re.finditer(rb'<IP([0-9.]+)\.000-[0-9.]+\.255>', data)]
count, work = int(sys.argv[2]), sys.argv[3]
def addr(i):
    a, b, c = (int(x) for x in starts[i % len(starts)].split('.'))
    return "%d.%d.%d.%d" % (a, b, c, 1 + (i // len(starts)) % 250)
open(work + '/one.txt', 'w').write(addr(0) + '\r\n')
open(work + '/all.txt', 'w').write(''.join(addr(i) + '\r\n' for i in range(count)))
PY

declare -A TIMES
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
timed() { # label command...: the wall seconds go to TIMES[label]
    local label=$1 s
    shift
    s=$(date +%s.%N)
    "$@" >/dev/null 2>"$WORK/err" || { echo "$label failed:" >&2; cat "$WORK/err" >&2; }
    TIMES[$label]+="$(python3 -c "print(round($(date +%s.%N) - $s, 4))") "
}
first_row() { # side
    read -r first _ code < <(python3 bench/first_row.py "$CLI" --ini "$WORK/$1/Quellar.INI" \
        --today "$TODAY" investigate "$WORK/one.txt")
    [[ $code == 0 ]] || echo "first row on $1: exit $code" >&2
    TIMES[first_$1]+="$first "
}

for side in file shared; do # every address new: each lookup records it
    timed "bulk_new_$side" cli "$side" investigate --report - "$WORK/all.txt"
done
for ((r = 1; r <= ROUNDS; ++r)); do
    for side in file shared; do
        first_row "$side"
        timed "bulk_again_$side" cli "$side" investigate --report - "$WORK/all.txt"
        timed "blacklist_$side" cli "$side" blacklist "$WORK/$side/IPRANGE.TXT"
    done
done
cmp -s "$WORK/file/IPRANGE.TXT" "$WORK/shared/IPRANGE.TXT" &&
    echo "blacklists: identical ($(stat -c %s "$WORK/file/IPRANGE.TXT") bytes)" ||
    echo "blacklists: DIFFERENT"

for label in first_file first_shared bulk_new_file bulk_new_shared bulk_again_file \
             bulk_again_shared blacklist_file blacklist_shared; do
    printf '%-18s median %8s s  runs: %s\n' "$label" "$(median "${TIMES[$label]}")" "${TIMES[$label]}"
done
rate() { python3 -c "print(round($COUNT / $(median "${TIMES[$1]}")))"; }
echo "lookups/s, every address new: file $(rate bulk_new_file), shared $(rate bulk_new_shared)"
echo "lookups/s, again the same day: file $(rate bulk_again_file), shared $(rate bulk_again_shared)"
ratio() { python3 -c "print(round($(median "${TIMES[$1]}") / $(median "${TIMES[$2]}"), 3))"; }
echo "first row shared / file: $(ratio first_shared first_file)"
echo "blacklist shared / file: $(ratio blacklist_shared blacklist_file)"
