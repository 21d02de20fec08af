#!/usr/bin/env bash
# A cold bulk investigation against six fake registries on 127.0.0.1 (ARIN, RIPE, APNIC,
# LACNIC, AFRINIC and the Japanese registry; tests/support/FakeRegistries.h), timed: how
# close the run comes to keeping every registry busy at its own pace. Each registry answers
# after a fixed delay, with the real replies of tests/fixtures/whois and their referrals
# (ARIN to the holder, APNIC to whois.nic.ad.jp for Japanese blocks, whose contact handles
# are then asked); each starts with the same pacing in a prepared DbSrvLst.xdb, so that
# runs compare. The IP list is generated with a fixed seed: SIZE addresses, about 40 % APNIC
# (a quarter of them Japanese blocks), 30 % RIPE, 20 % ARIN, 5 % LACNIC, 5 % AFRINIC, over
# 40 first octets, about three in ten in a /24 named before; the cache starts empty.
#   bench/registries_run.sh [--mode one-at-a-time|parallel|both] [SIZE] [DELAY_MS] [PACING_MS]
#   (defaults: one-at-a-time, 2000 addresses, 150 ms answer delay, Delay 500 ms; a Release
#   build with registry_bench and quellar-cli)
# A one-at-a-time run takes about 0.6 s per address (SIZE 2000: about 20 minutes), the
# parallel run about 0.2 s.
#
# Figures, one line each:
#   wall                       the run of quellar-cli investigate, start to end
#   exchanges HOST             the exchanges (connections) that registry served, with how
#                              many were contact handles, and its ideal: those exchanges
#                              one after the other, each its answer delay plus the pause
#                              the query executor leaves before it on average (none before
#                              the first; Delay x factor + ResponseGap, factor 1.5 for
#                              handles, with the executor's jitter of at least 300 ms either
#                              way, a negative pause being none; Delay lowered by 100 ms
#                              every 50 successes, as the executor does)
#   busiest server             for the registry of the largest ideal: when its first query
#                              came and its last answer left, and how long it sat idle
#                              beyond its mean pace (the distances between its queries
#                              less their means, added up)
#   ideal (largest)            the largest ideal of one registry: the least a run that keeps
#                              every registry busy can take
#   sum over servers           the ideals added: what asking one server at a time approaches
#   wall/ideal, wall/sum       the run against both
# The load of the machine (uptime) is printed before and after each run.
#
# --mode parallel times the run that keeps several addresses in flight, quellar-cli's
# default. --mode one-at-a-time passes --one-at-a-time to `quellar-cli investigate` (an
# older quellar-cli without that option has only the one-at-a-time run: nothing is
# passed). --mode both runs the two in turn; the exchanges of each registry should be the
# same in both, but for the exchanges the parallel run's summary counts as made in vain.
# REGISTRY_BENCH_WORK=DIR keeps each run's folder (settings, list, report, rows) under DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
MODE=one-at-a-time
if [[ "${1:-}" == "--mode" ]]; then
    MODE=${2:?--mode needs one-at-a-time, parallel or both}
    shift 2
fi
SIZE=${1:-2000}
DELAY=${2:-150}
PACING=${3:-500}
BENCH=${REGISTRY_BENCH:-build/release/bin/registry_bench}
CLI=${QUELLAR_CLI:-build/release/bin/quellar-cli}
for tool in "$BENCH" "$CLI"; do
    [[ -x "$tool" ]] || { echo "no $tool: build the Release preset first" >&2; exit 1; }
done
case "$MODE" in
one-at-a-time | parallel) MODES=("$MODE") ;;
both) MODES=(one-at-a-time parallel) ;;
*) echo "--mode is one-at-a-time, parallel or both" >&2; exit 2 ;;
esac

# The one-at-a-time run is asked for by its option once the parallel run exists.
# (The help is read whole first: grep -q leaving early would break the pipe under pipefail.)
HAS_ONE_AT_A_TIME=0
HELP=$("$CLI" --help 2>&1 || true)
if [[ $HELP == *--one-at-a-time* ]]; then
    HAS_ONE_AT_A_TIME=1
fi

for mode in "${MODES[@]}"; do
    args=(--size "$SIZE" --delay "$DELAY" --pacing "$PACING" --cli "$CLI" --mode "$mode")
    if [[ $mode == one-at-a-time && $HAS_ONE_AT_A_TIME == 1 ]]; then
        args+=(--one-at-a-time)
    fi
    if [[ $mode == parallel && $HAS_ONE_AT_A_TIME == 0 ]]; then
        echo "note: this quellar-cli has no parallel run yet; its one run is timed" >&2
    fi
    if [[ -n ${REGISTRY_BENCH_WORK:-} ]]; then
        args+=(--work "$REGISTRY_BENCH_WORK/$mode")
    fi
    echo "load before: $(uptime)"
    status=0
    "$BENCH" "${args[@]}" || status=$?
    echo "load after: $(uptime)"
    [[ $status == 0 ]] || echo "registry_bench: the run ended with status $status" >&2
done
