#!/usr/bin/env bash
# Runs the map benchmark and prints ns per call beside the plain evaluation and their ratio (the
# median of 15 repetitions, and the fastest, which is what a call costs where other work shares
# the machine and only ever slows a repetition down), and
# the calls per second with 1, 2, 4 and 8 threads on one block while an editor-like writer
# rewrites it every 10 ms (beside 8 threads on blocks of their own, and what the machine gives
# 8 threads of plain arithmetic), and how long loading each plug-in takes. Repetitions are
# interleaved at random, so that a machine whose speed drifts treats both sides of a ratio
# alike.
# Usage: bench/posix/run_map_bench.sh [build dir]   (a Release build)
set -euo pipefail
build=${1:-build}
json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$build/bin/map_bench" --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$json"
python3 - "$json" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") in ("median", "fastest")}
def ns(name, statistic="median"):
    return runs[f"{name}_{statistic}"]["real_time"]
print(f"{'map':10} {'plug-in ns':>11} {'plain ns':>9} {'ratio':>6}   (median; fastest of 15)")
for plugin, plain, label in [
        ("ColourThroughPlugin/SWIRLMAP", "ColourReference/SWIRLMAP", "SWIRLMAP"),
        ("ColourThroughPlugin/CHEQUER", "ColourReference/CHEQUER", "CHEQUER"),
        ("DirectionThroughPlugin", "DirectionReference", "RIDGEMAP")]:
    fast = ns(plugin, "fastest") / ns(plain, "fastest")
    print(f"{label:10} {ns(plugin):11.1f} {ns(plain):9.1f} {ns(plugin) / ns(plain):6.3f}   "
          f"{ns(plugin, 'fastest'):5.1f} / {ns(plain, 'fastest'):5.1f} = {fast:5.3f}")
print()
one = None
for threads in (1, 2, 4, 8):
    b = runs[f"ColourWhileAnEditorWrites/real_time/threads:{threads}_median"]
    rate = b["items_per_second"]
    one = one or rate
    print(f"CHEQUER, {threads} thread(s) on one block, an editor writing every 10 ms: "
          f"{rate / 1e6:7.1f} M calls/s ({rate / one:.2f}x)")
own = runs["ColourOnOwnBlocks/real_time/threads:8_median"]["items_per_second"]
print(f"CHEQUER, 8 threads each on a block of its own, no editor:        "
      f"{own / 1e6:7.1f} M calls/s ({own / one:.2f}x)")
for name, what in (("Waiting", "waiting on its results"), ("Busy", "keeping the core busy")):
    rate = [runs[f"MachineArithmetic{name}/real_time/threads:{n}_median"]["items_per_second"]
            for n in (1, 8)]
    print(f"The machine, register arithmetic {what}: {rate[1] / rate[0]:.2f}x with 8 threads")
PY

# dlopen of each plug-in in a fresh process, step tables included: median of 11.
for map in SWIRLMAP CHEQUER RIDGEMAP; do
    for _ in $(seq 11); do "$build/bin/plugin_load" "$build/bin/$map.so"; done |
        sort -n | sed -n 6p | xargs printf "%-9s dlopen: %s ms (median of 11 fresh processes)\n" "$map"
done
