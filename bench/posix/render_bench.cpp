// maphost's picture: computing (RenderSphere, with 1 thread and with every core) and encoding
// (PngOutput::Commit, the PNG written to a file in /tmp) apart, at 1024 and 4096 pixels.
// SWIRLMAP on its default block.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "open_map.h"
#include "png_output.h"
#include "render.h"
#include "system.h"

namespace {

const maphost::OpenMap &Swirlmap() {
    static const maphost::OpenMap map(DZ_BIN_DIR "/SWIRLMAP.so");
    return map;
}

// Threads 0: every core.
void Compute(benchmark::State &state) {
    const maphost::OpenMap &map = Swirlmap();
    const maphost::MapBlock block(map);
    const int size = static_cast<int>(state.range(0));
    const int threads =
        state.range(1) == 0 ? maphost::AvailableCores() : static_cast<int>(state.range(1));
    for (auto _ : state) {
        maphost::Image image = maphost::RenderSphere(map.get(), block.handle(), size, threads, {});
        benchmark::DoNotOptimize(image.rgba.data());
    }
    state.counters["threads"] = threads;
}
BENCHMARK(Compute)
    ->ArgsProduct({{1024, 4096}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void Encode(benchmark::State &state) {
    const maphost::OpenMap &map = Swirlmap();
    const maphost::MapBlock block(map);
    const int size = static_cast<int>(state.range(0));
    const maphost::Image image =
        maphost::RenderSphere(map.get(), block.handle(), size, maphost::AvailableCores(), {});
    const std::string path = "/tmp/dz-render-bench-" + std::to_string(getpid()) + ".png";
    for (auto _ : state) {
        maphost::PngOutput output(path);
        output.Commit(image);
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(Encode)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
