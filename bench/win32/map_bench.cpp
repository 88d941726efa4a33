// Cost of one evaluation through GetProcAddress on Windows (under Wine here), beside the plain
// extended-precision evaluation of the same points: bench/posix/map_bench.cpp's point mix and
// figures, without Google Benchmark, which has no Windows build here. Medians (and the fastest)
// of 7 runs taken in turn, so that a machine whose speed drifts treats both sides of a ratio alike.
// A fourth row, where EMPTYCALL.DLL is found, is a GETMAPDIRECTION that computes nothing: the
// cost of the call itself, which every row includes.
// Usage: windows_map_bench.exe [folder of the maps' DLLs] [folder of EMPTYCALL.DLL]
// (by default the build tree's bench\win32 beside the maps' folder)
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
    const std::string empty_folder = argc > 2 ? argv[2] : folder + "\\..\\bench\\win32";
    const auto load_from = [](const std::string &from, const char *name) {
        return LoadLibraryA((from + "\\" + name + ".DLL").c_str());
    };
    const auto load = [&](const char *name) { return load_from(folder, name); };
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
    const HMODULE empty_library = load_from(empty_folder, "EMPTYCALL");
    const auto empty_call =
        empty_library == nullptr
            ? nullptr
            : reinterpret_cast<GETMAPDIRECTION_fn>(find(empty_library, "GETMAPDIRECTION"));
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
    std::vector<double> empty;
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
        if (empty_call != nullptr) {
            empty.push_back(NsPerCall(points, kCalls, [&](const Point &p) {
                float a, b, c;
                empty_call(p.x, p.y, p.z, &a, &b, &c);
                return a;
            }));
        }
    }
    std::printf("%-10s %11s %9s %6s   (median; fastest of 7)\n", "map", "plug-in ns", "plain ns",
                "ratio");
    for (const Row &row : rows) {
        const double plugin = Median(row.plugin), plain = Median(row.plain);
        const double fastest = Fastest(row.plugin), fastest_plain = Fastest(row.plain);
        std::printf("%-10s %11.1f %9.1f %6.3f   %5.1f / %5.1f = %5.3f\n", row.map, plugin, plain,
                    plugin / plain, fastest, fastest_plain, fastest / fastest_plain);
    }
    if (!empty.empty()) {
        // Against RIDGEMAP's plain evaluation: the least its ratio could be.
        const Row &ridge_row = rows[2];
        const double plain = Median(ridge_row.plain), fastest_plain = Fastest(ridge_row.plain);
        std::printf("%-10s %11.1f %9.1f %6.3f   %5.1f / %5.1f = %5.3f\n", "empty call",
                    Median(empty), plain, Median(empty) / plain, Fastest(empty), fastest_plain,
                    Fastest(empty) / fastest_plain);
    }
    return 0;
}
