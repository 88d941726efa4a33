// maphost's picture: computing (RenderSphere, with 1 thread and with every core) and encoding
// (PngOutput::Commit, the PNG written to a file in /tmp) apart, at 1024 and 4096 pixels.
// SWIRLMAP on its default block.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "plugin.h"
#include "png_output.h"
#include "render.h"
#include "system.h"

namespace {

// The function-local static loads the plug-in on the first call and keeps it for both benchmarks.
// Each calls this before its timed loop, so loading is never timed.
const maphost::Plugin &Swirlmap() {
    static const maphost::Plugin plugin(DZ_BIN_DIR "/SWIRLMAP.so");
    return plugin;
}

// Threads 0: every core.
void Compute(benchmark::State &state) {
    const maphost::Plugin &plugin = Swirlmap();
    const maphost::MapInstance instance(plugin);
    const int size = static_cast<int>(state.range(0));
    const int threads =
        state.range(1) == 0 ? maphost::AvailableCores() : static_cast<int>(state.range(1));
    for (auto _ : state) {
        // The image is made and destroyed inside the loop, so each iteration also pays for
        // releasing its pixels.
        maphost::Image image = maphost::RenderSphere(plugin, instance.handle(), size, threads, {});
        benchmark::DoNotOptimize(image.rgba.data());
    }
    // Reports the resolved number, since the benchmark's own name shows only the argument 0.
    state.counters["threads"] = threads;
}
// Four runs, each size with each thread argument. Wall-clock time is used because the main
// thread's CPU time would leave out work done on other threads.
BENCHMARK(Compute)
    ->ArgsProduct({{1024, 4096}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void Encode(benchmark::State &state) {
    const maphost::Plugin &plugin = Swirlmap();
    const maphost::MapInstance instance(plugin);
    const int size = static_cast<int>(state.range(0));
    // Rendered once, before the loop, so that only the encoding is timed.
    const maphost::Image image =
        maphost::RenderSphere(plugin, instance.handle(), size, maphost::AvailableCores(), {});
    // The process id keeps two simultaneous runs from writing the same file.
    const std::string path = "/tmp/dz-render-bench-" + std::to_string(getpid()) + ".png";
    for (auto _ : state) {
        maphost::PngOutput output(path);
        output.Commit(image);
    }
    // Must come before the remove: file_size throws if the file is gone.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(Encode)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
