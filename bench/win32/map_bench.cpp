// Cost of one evaluation through GetProcAddress on Windows (under Wine here), beside the plain
// extended-precision evaluation of the same points: bench/posix/map_bench.cpp's point mix and
// figures, without Google Benchmark, which has no Windows build here. Medians (and the fastest)
// of 7 runs taken in turn, so that a machine whose speed drifts treats both sides of a ratio alike.
// Usage: windows_map_bench.exe [folder of the DLLs]
#include <dozidadad/mapplugin.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "point_mix.h"
#include "reference_maps.h"

namespace {

using bench::Point;

volatile float g_sink;

// Nanoseconds per call of `one` over `calls` calls cycling through the points.
template <class One>
double NsPerCall(const std::vector<Point> &points, long calls, One one) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i) g_sink = one(points[static_cast<std::size_t>(i) & 4095]);
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / static_cast<double>(calls);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The fastest run: where other work shares the machine, it can only slow a run down.
double Fastest(const std::vector<double> &v) {
    return *std::min_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char **argv) {
    const std::string folder = argc > 1 ? argv[1] : "bin";
    const auto load = [&](const char *name) {
        return LoadLibraryA((folder + "\\" + name + ".DLL").c_str());
    };
    HMODULE swirl = load("SWIRLMAP"), chequer = load("CHEQUER"), ridge = load("RIDGEMAP");
    if (swirl == nullptr || chequer == nullptr || ridge == nullptr) {
        std::fprintf(stderr, "windows_map_bench: cannot load the DLLs from %s\n", folder.c_str());
        return 1;
    }
    const auto find = [](HMODULE m, const char *name) {
        return reinterpret_cast<void *>(GetProcAddress(m, name));
    };
    const auto swirl_colour = reinterpret_cast<GETMAPCOLOR_fn>(find(swirl, "GETMAPCOLOR"));
    const auto chequer_colour = reinterpret_cast<GETMAPCOLOR_fn>(find(chequer, "GETMAPCOLOR"));
    const auto direction = reinterpret_cast<GETMAPDIRECTION_fn>(find(ridge, "GETMAPDIRECTION"));
    const std::uint16_t swirl_block =
        reinterpret_cast<INITPARAMETER_fn>(find(swirl, "INITPARAMETER"))();
    const std::uint16_t chequer_block =
        reinterpret_cast<INITPARAMETER_fn>(find(chequer, "INITPARAMETER"))();
    const auto &points = bench::Points();
    constexpr long kCalls = 2'000'000;

    struct Row {
        const char *map;
        std::vector<double> plugin, plain;
    } rows[3] = {{"SWIRLMAP", {}, {}}, {"CHEQUER", {}, {}}, {"RIDGEMAP", {}, {}}};
    for (int repetition = 0; repetition < 7; ++repetition) {
        rows[0].plugin.push_back(NsPerCall(points, kCalls, [&](const Point &p) {
            float r, g, b;
            swirl_colour(swirl_block, p.x, p.y, p.z, &r, &g, &b);
            return r + b;
        }));
        rows[0].plain.push_back(NsPerCall(points, kCalls / 10, [](const Point &p) {
            return static_cast<float>(reference::Swirl(p.x, p.y, p.z));
        }));
        rows[1].plugin.push_back(NsPerCall(points, kCalls, [&](const Point &p) {
            float r, g, b;
            chequer_colour(chequer_block, p.x, p.y, p.z, &r, &g, &b);
            return r + b;
        }));
        rows[1].plain.push_back(NsPerCall(points, kCalls / 10, [](const Point &p) {
            return static_cast<float>(reference::Chequer(p.x, p.y, p.z));
        }));
        rows[2].plugin.push_back(NsPerCall(points, kCalls, [&](const Point &p) {
            float a, b, c;
            direction(p.x, p.y, p.z, &a, &b, &c);
            return a;
        }));
        rows[2].plain.push_back(NsPerCall(
            points, kCalls / 10, [](const Point &p) { return reference::RidgeFirst(p.x, p.z); }));
    }
    std::printf("%-10s %11s %9s %6s   (median; fastest of 7)\n", "map", "plug-in ns", "plain ns",
                "ratio");
    for (const Row &row : rows) {
        const double plugin = Median(row.plugin), plain = Median(row.plain);
        const double fastest = Fastest(row.plugin), fastest_plain = Fastest(row.plain);
        std::printf("%-10s %11.1f %9.1f %6.3f   %5.1f / %5.1f = %5.3f\n", row.map, plugin, plain,
                    plugin / plain, fastest, fastest_plain, fastest / fastest_plain);
    }
    return 0;
}
