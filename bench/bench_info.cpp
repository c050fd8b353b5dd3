// The --info command on the large model as the command line runs it, minus the process start:
// options parsed, the file checked, the model read through the viewer core, the report written.

#include "bench/bench_inputs.h"
#include "cli/info.h"
#include "cli/options.h"
#include "scene/ogf_model.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>

namespace {

// Each run also times one TOGFModel::LoadFromFile outside the measured time, so that the counter
// info_per_load gives the command's cost in units of the bare load, from the same moments.
void BM_InfoCommand(benchmark::State& state) {
    const std::string& path = largeModelPath();
    if (path.empty()) {
        state.SkipWithError("cannot write the large model file");
        return;
    }
    using Clock = std::chrono::steady_clock;
    NoTextures textures;
    Clock::duration command{}, loading{};
    for (auto _ : state) {
        state.PauseTiming();
        const Clock::time_point loadStart = Clock::now();
        {
            TOGFModel model;
            model.LoadFromFile(path, "", textures);
            benchmark::DoNotOptimize(model.Materials[0].Vertices.data());
        }
        loading += Clock::now() - loadStart;
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        const CliOptions options = parseCommandLine({"--info", path, "--json"});
        std::ostringstream out;
        std::ostringstream err;
        const int status = runInfo(options, "", out, err);
        benchmark::DoNotOptimize(out.str().data());
        command += Clock::now() - start;
        if (status != 0) {
            state.SkipWithError("--info of the large model failed");
            break;
        }
    }
    if (loading.count() > 0)
        state.counters["info_per_load"] = double(command.count()) / double(loading.count());
}
BENCHMARK(BM_InfoCommand)->Unit(benchmark::kMillisecond);

} // namespace
