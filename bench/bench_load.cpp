// Loading the large two-mesh model from the page cache, beside the floor that memory sets: a
// plain read() of the same file into a buffer.

#include "bench/alloc_counter.h"
#include "bench/bench_inputs.h"
#include "input/camera_state.h"
#include "scene/ogf_model.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole file into a fresh buffer, as any loader must at the least; its size, or -1 on an
// error.
std::int64_t readWholeFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info;
    if (fstat(fd, &info) != 0) {
        close(fd);
        return -1;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    std::unique_ptr<char[]> buffer(new char[size]);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, buffer.get() + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    benchmark::DoNotOptimize(buffer.get());
    benchmark::ClobberMemory();
    return done == size ? static_cast<std::int64_t>(size) : -1;
}

// The model's file, read once so that the timed runs find it in the page cache; its size, or
// -1 with the benchmark skipped.
std::int64_t warmModelFile(benchmark::State& state) {
    const std::string& path = largeModelPath();
    const std::int64_t size = path.empty() ? -1 : readWholeFile(path);
    if (size < 0)
        state.SkipWithError("cannot write or read the large model file");
    return size;
}

void BM_ReadFile(benchmark::State& state) {
    const std::int64_t size = warmModelFile(state);
    if (size < 0)
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(readWholeFile(largeModelPath()));
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);

// Each run also times one plain read() outside the measured time, so that the counter
// load_per_read gives the loader's cost in units of the memory floor, from the same moments.
void BM_LoadModel(benchmark::State& state) {
    const std::int64_t size = warmModelFile(state);
    if (size < 0)
        return;
    using Clock = std::chrono::steady_clock;
    std::uint64_t allocations = 0;
    Clock::duration loading{}, reading{};
    for (auto _ : state) {
        state.PauseTiming();
        const Clock::time_point readStart = Clock::now();
        readWholeFile(largeModelPath());
        reading += Clock::now() - readStart;
        state.ResumeTiming();

        const Clock::time_point loadStart = Clock::now();
        const std::uint64_t before = allocationCount();
        {
            const OgfModelData model = parseOgfFile(largeModelPath());
            benchmark::DoNotOptimize(model.Meshes.data());
            if (model.Meshes.size() != 2) {
                state.SkipWithError("the large model did not load with two meshes");
                break;
            }
        }
        allocations += allocationCount() - before;
        loading += Clock::now() - loadStart;
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["allocs_per_load"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    if (reading.count() > 0)
        state.counters["load_per_read"] = double(loading.count()) / double(reading.count());
}
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond);

} // namespace
