// --export of the 20-texture model as the command line runs it, minus the process start: the
// model read through the viewer core, its 20 textures (2048 x 2048 DXT1) decoded and encoded as
// PNG, the .glb written. Each run also times the --render of the same model beside it (the same
// texture folder, a 601 x 601 PNG), so that export_per_render gives the export's cost in units
// of drawing the model's picture, from the same moments (goal: at most 3), and
// export_per_render_cpu the same ratio of the process's CPU times, every thread counted.

#include "bench/bench_inputs.h"
#include "cli/export.h"
#include "cli/options.h"
#include "cli/render.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

namespace {

// The CPU time of the whole process: the export's encoder threads and Mesa's own threads count.
std::chrono::nanoseconds processCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void BM_ExportModel(benchmark::State& state) {
    const TexturedModelInput& input = twentyTextureModel();
    if (input.Model.empty()) {
        state.SkipWithError("cannot write the 20-texture model");
        return;
    }
    using Clock = std::chrono::steady_clock;
    const std::string folder = std::filesystem::temp_directory_path().string();
    const std::string picture = folder + "/moxtrel-bench-export.png";
    const std::string exported = folder + "/moxtrel-bench-export.glb";
    const CliOptions render =
        parseCommandLine({"--render", input.Model, "-o", picture, "--textures", input.TextureFolder});
    const CliOptions exporting = parseCommandLine(
        {"--export", input.Model, "-o", exported, "--textures", input.TextureFolder});
    Clock::duration exporting_time{}, rendering{};
    std::chrono::nanoseconds exportingCpu{}, renderingCpu{};
    std::int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ostringstream renderErr;
        const Clock::time_point renderStart = Clock::now();
        const std::chrono::nanoseconds renderCpuStart = processCpuTime();
        const int rendered = runRender(render, "", renderErr);
        renderingCpu += processCpuTime() - renderCpuStart;
        rendering += Clock::now() - renderStart;
        if (rendered != 0) {
            state.SkipWithError(("--render failed: " + renderErr.str()).c_str());
            break;
        }
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        const std::chrono::nanoseconds cpuStart = processCpuTime();
        std::ostringstream err;
        const int status = runExport(exporting, "", err);
        exportingCpu += processCpuTime() - cpuStart;
        exporting_time += Clock::now() - start;
        if (status != 0) {
            state.SkipWithError(("--export failed: " + err.str()).c_str());
            break;
        }
        state.PauseTiming();
        bytes = static_cast<std::int64_t>(std::filesystem::file_size(exported));
        state.ResumeTiming();
    }
    if (rendering.count() > 0)
        state.counters["export_per_render"] =
            double(exporting_time.count()) / double(rendering.count());
    if (renderingCpu.count() > 0)
        state.counters["export_per_render_cpu"] =
            double(exportingCpu.count()) / double(renderingCpu.count());
    state.counters["glb_MiB"] = double(bytes) / (1024.0 * 1024.0);
    std::remove(picture.c_str());
    std::remove(exported.c_str());
}
BENCHMARK(BM_ExportModel)->Unit(benchmark::kMillisecond);

// The same two commands as whole processes, the executable MOXTREL_EXECUTABLE names (an app
// build's app/moxtrel; skipped without it): one --render and one --export a run, each timed by
// the wall clock and by the child's CPU time (user + system, every thread) from wait4.
// export_per_render and export_per_render_cpu are the ratios of the two.
bool runProcess(const char* executable, const std::vector<std::string>& arguments,
                std::chrono::nanoseconds& wall, std::chrono::nanoseconds& cpu) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(executable)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(executable, argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return false;
    wall += std::chrono::steady_clock::now() - start;
    cpu += std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    return true;
}

void BM_ExportModelProcess(benchmark::State& state) {
    const char* executable = std::getenv("MOXTREL_EXECUTABLE");
    if (!executable || !*executable) {
        state.SkipWithError("MOXTREL_EXECUTABLE does not name the moxtrel executable");
        return;
    }
    const TexturedModelInput& input = twentyTextureModel();
    if (input.Model.empty()) {
        state.SkipWithError("cannot write the 20-texture model");
        return;
    }
    const std::string folder = std::filesystem::temp_directory_path().string();
    const std::string picture = folder + "/moxtrel-bench-export-process.png";
    const std::string exported = folder + "/moxtrel-bench-export-process.glb";
    std::chrono::nanoseconds renderWall{}, renderCpu{}, exportWall{}, exportCpu{};
    for (auto _ : state) {
        state.PauseTiming();
        const bool rendered =
            runProcess(executable,
                       {"--render", input.Model, "-o", picture, "--textures", input.TextureFolder},
                       renderWall, renderCpu);
        state.ResumeTiming();
        if (!rendered ||
            !runProcess(executable,
                        {"--export", input.Model, "-o", exported, "--textures", input.TextureFolder},
                        exportWall, exportCpu)) {
            state.SkipWithError("moxtrel --render or --export did not run or failed");
            break;
        }
    }
    if (renderWall.count() > 0)
        state.counters["export_per_render"] = double(exportWall.count()) / double(renderWall.count());
    if (renderCpu.count() > 0)
        state.counters["export_per_render_cpu"] =
            double(exportCpu.count()) / double(renderCpu.count());
    std::remove(picture.c_str());
    std::remove(exported.c_str());
}
BENCHMARK(BM_ExportModelProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
