// Cost of one evaluation through dlsym, beside the plain extended-precision evaluation of the
// same points, and throughput with several threads on one block.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "globalmem.h"
#include "plugin.h"
#include "point_mix.h"
#include "reference_maps.h"

namespace {

using bench::Point;
using bench::Points;

const maphost::Plugin &Load(const char *module) {
    static const maphost::Plugin swirl(DZ_BIN_DIR "/SWIRLMAP.so");
    static const maphost::Plugin chequer(DZ_BIN_DIR "/CHEQUER.so");
    static const maphost::Plugin ridge(DZ_BIN_DIR "/RIDGEMAP.so");
    return module[0] == 'S' ? swirl : module[0] == 'C' ? chequer : ridge;
}

// One block per colour map, shared by every thread, freed when the run ends.
std::uint16_t Block(const char *module) {
    static const std::uint16_t swirl = Load("SWIRLMAP").initparameter();
    static const std::uint16_t chequer = Load("CHEQUER").initparameter();
    return module[0] == 'S' ? swirl : chequer;
}

// GETMAPCOLOR of `plugin` on `handle`, once per iteration, over the point mix.
void EvaluateColours(benchmark::State &state, const maphost::Plugin &plugin, std::uint16_t handle) {
    const auto &points = Points();
    std::size_t i = 0;
    float r, g, b;
    for (auto _ : state) {
        const Point &p = points[i++ & 4095];
        plugin.getmapcolor(handle, p.x, p.y, p.z, &r, &g, &b);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(b);
    }
    state.SetItemsProcessed(state.iterations());
}

void ColourThroughPlugin(benchmark::State &state, const char *module) {
    EvaluateColours(state, Load(module), Block(module));
}

// What an editor does to the block while the host renders: one whole-block write every 10 ms,
// here through this program's own copy of the block layer, as another program would.
class EditorLikeWriter {
  public:
    explicit EditorLikeWriter(std::uint16_t handle)
        : thread_([this, handle] {
              float values[6];
              for (int round = 0; !stop_.load(); ++round) {
                  for (float &v : values) v = static_cast<float>(round % 256) / 255.0f;
                  if (void *block = GlobalLock(handle)) {
                      std::memcpy(block, values, sizeof values);
                      GlobalUnlock(handle);
                      writes_.fetch_add(1);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          }) {}
    ~EditorLikeWriter() {
        stop_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<long> writes_{0};
    std::thread thread_;
};

void ColourWhileAnEditorWrites(benchmark::State &state) {
    static EditorLikeWriter writer(Block("CHEQUER"));
    ColourThroughPlugin(state, "CHEQUER");
}

// The same with a block of each thread's own, no editor: what sharing one block costs.
void ColourOnOwnBlocks(benchmark::State &state) {
    const maphost::Plugin &plugin = Load("CHEQUER");
    const std::uint16_t handle = plugin.initparameter();
    EvaluateColours(state, plugin, handle);
    plugin.donelibrary(handle);
}

// What the machine itself gives with more threads, nothing shared: register arithmetic that
// waits on its own results (one chain of multiply-adds), and twelve independent chains, which
// keep a core's floating-point units busy. Where two of a VM's cores are one physical core's
// two threads, or a busy host lowers its clock, only the first scales freely.
constexpr double kFactor = 1.0000001, kTerm = 1e-9;

void MachineArithmeticWaiting(benchmark::State &state) {
    double a = 1;
    for (auto _ : state) {
        for (int k = 0; k < 12 * 8; ++k) {
            a = a * kFactor + kTerm;
            asm volatile("" : "+x"(a));  // keeps the chain in a register and in the loop
        }
    }
    benchmark::DoNotOptimize(a);
    state.SetItemsProcessed(state.iterations());
}

void MachineArithmeticBusy(benchmark::State &state) {
    double a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8, i = 9, j = 10, k = 11, l = 12;
    for (auto _ : state) {
        for (int n = 0; n < 8; ++n) {
            a = a * kFactor + kTerm, b = b * kFactor + kTerm, c = c * kFactor + kTerm;
            d = d * kFactor + kTerm, e = e * kFactor + kTerm, f = f * kFactor + kTerm;
            g = g * kFactor + kTerm, h = h * kFactor + kTerm, i = i * kFactor + kTerm;
            j = j * kFactor + kTerm, k = k * kFactor + kTerm, l = l * kFactor + kTerm;
            asm volatile(""
                         : "+x"(a), "+x"(b), "+x"(c), "+x"(d), "+x"(e), "+x"(f), "+x"(g), "+x"(h),
                           "+x"(i), "+x"(j), "+x"(k), "+x"(l));
        }
    }
    benchmark::DoNotOptimize(a + b + c + d + e + f + g + h + i + j + k + l);
    state.SetItemsProcessed(state.iterations());
}

void ColourReference(benchmark::State &state, int (*map)(float, float, float)) {
    const auto &points = Points();
    std::size_t i = 0;
    for (auto _ : state) {
        const Point &p = points[i++ & 4095];
        benchmark::DoNotOptimize(map(p.x, p.y, p.z));
    }
    state.SetItemsProcessed(state.iterations());
}

void DirectionThroughPlugin(benchmark::State &state) {
    const maphost::Plugin &plugin = Load("RIDGEMAP");
    const auto &points = Points();
    std::size_t i = 0;
    float a, b, c;
    for (auto _ : state) {
        const Point &p = points[i++ & 4095];
        plugin.getmapdirection(p.x, p.y, p.z, &a, &b, &c);
        benchmark::DoNotOptimize(a);
    }
    state.SetItemsProcessed(state.iterations());
}

void DirectionReference(benchmark::State &state) {
    const auto &points = Points();
    std::size_t i = 0;
    for (auto _ : state) {
        const Point &p = points[i++ & 4095];
        benchmark::DoNotOptimize(reference::RidgeFirst(p.x, p.z));
    }
    state.SetItemsProcessed(state.iterations());
}

// Beside the median, the fastest repetition: on a machine that other work shares, a pause can
// only make a repetition slower, so the fastest is the nearest to what a call itself costs.
double Fastest(const std::vector<double> &times) {
    return *std::min_element(times.begin(), times.end());
}

}  // namespace

BENCHMARK_CAPTURE(ColourThroughPlugin, SWIRLMAP, "SWIRLMAP")->ComputeStatistics("fastest", Fastest);
BENCHMARK_CAPTURE(ColourReference, SWIRLMAP, reference::Swirl)
    ->ComputeStatistics("fastest", Fastest);
BENCHMARK_CAPTURE(ColourThroughPlugin, CHEQUER, "CHEQUER")->ComputeStatistics("fastest", Fastest);
BENCHMARK_CAPTURE(ColourReference, CHEQUER, reference::Chequer)
    ->ComputeStatistics("fastest", Fastest);
BENCHMARK(DirectionThroughPlugin)->ComputeStatistics("fastest", Fastest);
BENCHMARK(DirectionReference)->ComputeStatistics("fastest", Fastest);
BENCHMARK(ColourWhileAnEditorWrites)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(ColourOnOwnBlocks)->Threads(8)->UseRealTime();
BENCHMARK(MachineArithmeticWaiting)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(MachineArithmeticBusy)->Threads(1)->Threads(8)->UseRealTime();

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Block("SWIRLMAP");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Load("SWIRLMAP").donelibrary(Block("SWIRLMAP"));
    Load("CHEQUER").donelibrary(Block("CHEQUER"));
    return 0;
}
