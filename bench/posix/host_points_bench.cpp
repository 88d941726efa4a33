// Many points in one call of the host library (dz_host_colours, dz_host_directions) beside a C
// loop over the export dlsym gives (export_loop.c), on the same 10^6 points of the map
// benchmarks' mix in the same run: the time per point of each. bench/posix/run_host_points_bench.sh
// prints the ratio.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <dozidadad/host.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "export_loop.h"
#include "point_mix.h"

namespace {

constexpr std::size_t kCount = 1'000'000;

// The point mix, repeated to 10^6 points, packed x, y, z.
const std::vector<float> &Coordinates() {
    static const std::vector<float> xyz = [] {
        std::vector<float> packed;
        packed.reserve(3 * kCount);
        for (std::size_t i = 0; i < kCount; ++i) {
            const bench::Point &p = bench::Points()[i % bench::Points().size()];
            packed.insert(packed.end(), {p.x, p.y, p.z});
        }
        return packed;
    }();
    return xyz;
}

// Each map opened once through the library, with a block, and once more with dlopen, for the
// loop over its export; the same plug-in file.
struct Opened {
    dz_host_map *map = nullptr;
    std::uint16_t handle = 0;
    void *library = nullptr;
};
const Opened &Open(const char *module) {
    static Opened opened[3];
    const int k = module[0] == 'S' ? 0 : module[0] == 'C' ? 1 : 2;
    if (opened[k].map == nullptr) {
        opened[k].map = dz_host_open((std::string(DZ_BIN_DIR "/") + module + ".so").c_str());
        if (opened[k].map == nullptr || dz_host_block_new(opened[k].map, &opened[k].handle))
            std::fprintf(stderr, "%s\n", dz_host_error()), std::exit(1);
        opened[k].library = dlopen(dz_host_map_path(opened[k].map), RTLD_NOW | RTLD_LOCAL);
    }
    return opened[k];
}

void Report(benchmark::State &state) {
    state.SetItemsProcessed(state.iterations() * kCount);
    state.counters["ns_per_point"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kCount),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ColoursExportLoop(benchmark::State &state, const char *module) {
    const Opened &o = Open(module);
    const auto colour = reinterpret_cast<GETMAPCOLOR_fn>(dlsym(o.library, "GETMAPCOLOR"));
    std::vector<float> rgb(3 * kCount);
    for (auto _ : state) {
        ColoursByExport(colour, o.handle, Coordinates().data(), rgb.data(), kCount);
        benchmark::DoNotOptimize(rgb.data());
    }
    Report(state);
}

void ColoursHostLibrary(benchmark::State &state, const char *module) {
    const Opened &o = Open(module);
    std::vector<float> rgb(3 * kCount);
    for (auto _ : state) {
        if (dz_host_colours(o.map, o.handle, Coordinates().data(), rgb.data(), kCount) !=
            DZ_HOST_OK)
            state.SkipWithError(dz_host_error());
        benchmark::DoNotOptimize(rgb.data());
    }
    Report(state);
}

void DirectionsExportLoop(benchmark::State &state) {
    const Opened &o = Open("RIDGEMAP");
    const auto direction =
        reinterpret_cast<GETMAPDIRECTION_fn>(dlsym(o.library, "GETMAPDIRECTION"));
    std::vector<float> out(3 * kCount);
    for (auto _ : state) {
        DirectionsByExport(direction, Coordinates().data(), out.data(), kCount);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state);
}

void DirectionsHostLibrary(benchmark::State &state) {
    const Opened &o = Open("RIDGEMAP");
    std::vector<float> out(3 * kCount);
    for (auto _ : state) {
        if (dz_host_directions(o.map, Coordinates().data(), out.data(), kCount) != DZ_HOST_OK)
            state.SkipWithError(dz_host_error());
        benchmark::DoNotOptimize(out.data());
    }
    Report(state);
}

BENCHMARK_CAPTURE(ColoursExportLoop, SWIRLMAP, "SWIRLMAP")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColoursHostLibrary, SWIRLMAP, "SWIRLMAP")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColoursExportLoop, CHEQUER, "CHEQUER")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColoursHostLibrary, CHEQUER, "CHEQUER")->Unit(benchmark::kMillisecond);
BENCHMARK(DirectionsExportLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectionsHostLibrary)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
