#!/usr/bin/env bash
# Runs the host library's many-points benchmark and prints, per map, ns per point of a C loop
# over the export and of one dz_host_colours (dz_host_directions) call over 10^6 points, and
# their ratio. Repetitions are interleaved at random, so that a machine whose speed drifts
# treats both sides of a ratio alike.
# Usage: bench/posix/run_host_points_bench.sh [build dir]   (a Release build)
set -euo pipefail
build=${1:-build}
json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$build/bin/host_points_bench" --benchmark_repetitions=21 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$json"
python3 - "$json" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
def ns(name):
    return runs[name + "_median"]["ns_per_point"] * 1e9
print(f"{'map':10} {'C loop ns/point':>16} {'library ns/point':>17} {'ratio':>6}")
for loop, library, label in [
        ("ColoursExportLoop/SWIRLMAP", "ColoursHostLibrary/SWIRLMAP", "SWIRLMAP"),
        ("ColoursExportLoop/CHEQUER", "ColoursHostLibrary/CHEQUER", "CHEQUER"),
        ("DirectionsExportLoop", "DirectionsHostLibrary", "RIDGEMAP")]:
    print(f"{label:10} {ns(loop):16.2f} {ns(library):17.2f} {ns(library) / ns(loop):6.3f}")
PY
