// A whole `moxtrel --render` process beside another viewer's whole process drawing the same
// geometry into a PNG of the same size: f3d (VTK), under the same Mesa. Skipped where
// /usr/bin/f3d is absent, where MOXTREL_EXECUTABLE does not name the program, or where there is
// no display for f3d (it draws through a window; run under xvfb-run). Both programs run in turn
// in each iteration, so that a change in the machine's load moves both alike.
//   BM_RenderGridProcessPerF3d: the fit grid (2 x 255 x 255 vertices) as .ogf, `--render --fit`
//     at 601 x 601, against the same vertices and triangles as a binary PLY in f3d.
//   BM_RenderLevelProcessPerF3d: the generated level at 800 x 600, against the .glb that
//     `moxtrel --export` writes of it, in f3d.
// render_per_f3d is the ratio of the wall times, render_per_f3d_cpu of the CPU times (user +
// system of every thread, from wait4); under 1 Moxtrel is the faster.

#include "bench/bench_inputs.h"
#include "ogf/ogf_parse.h"
#include "tests/support/level_writer.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kF3d = "/usr/bin/f3d";

struct ProcessTimes {
    std::chrono::nanoseconds Wall{};
    std::chrono::nanoseconds Cpu{};
};

// Runs argv (argv[0] a path) with its output thrown away; adds its times when it exits with 0.
bool runTimed(const std::vector<std::string>& arguments, ProcessTimes& times) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return false;
    times.Wall += std::chrono::steady_clock::now() - start;
    times.Cpu += std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    return true;
}

// The drawn triangles of every mesh of an .ogf as one binary PLY: the same positions, the same
// triangles in the same order.
bool writePlyOfModel(const std::string& model, const std::string& ply) {
    const OgfModelData data = parseOgfFile(model);
    if (!data.ok())
        return false;
    std::size_t vertices = 0;
    std::size_t triangles = 0;
    for (const OgfMesh& mesh : data.Meshes) {
        vertices += static_cast<std::size_t>(mesh.VertexCount);
        triangles += static_cast<std::size_t>(mesh.DrawnCount) / 3;
    }
    std::ofstream out(ply, std::ios::binary);
    out << "ply\nformat binary_little_endian 1.0\nelement vertex " << vertices
        << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << triangles
        << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (const OgfMesh& mesh : data.Meshes)
        out.write(reinterpret_cast<const char*>(mesh.Positions.data()),
                  static_cast<std::streamsize>(sizeof(float) * 3 * mesh.VertexCount));
    std::int32_t base = 0;
    for (const OgfMesh& mesh : data.Meshes) {
        const std::uint16_t* drawn = mesh.Indices.data() + mesh.DrawnFirst;
        for (std::int32_t t = 0; t + 2 < mesh.DrawnCount; t += 3) {
            const char three = 3;
            out.write(&three, 1);
            for (int corner = 0; corner < 3; ++corner) {
                const std::int32_t index = base + drawn[t + corner];
                out.write(reinterpret_cast<const char*>(&index), sizeof index);
            }
        }
        base += mesh.VertexCount;
    }
    return bool(out);
}

// Why the comparison cannot run here, or empty.
std::string missingTools() {
    const char* executable = std::getenv("MOXTREL_EXECUTABLE");
    if (!executable || !*executable)
        return "MOXTREL_EXECUTABLE does not name the moxtrel executable";
    if (access(kF3d, X_OK) != 0)
        return "no f3d at /usr/bin/f3d";
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        return "f3d needs a display (run under xvfb-run)";
    return {};
}

void compare(benchmark::State& state, const std::vector<std::string>& ours,
             const std::vector<std::string>& theirs) {
    ProcessTimes moxtrel;
    ProcessTimes f3d;
    for (auto _ : state) {
        if (!runTimed(ours, moxtrel)) {
            state.SkipWithError("moxtrel --render failed");
            return;
        }
        if (!runTimed(theirs, f3d)) {
            state.SkipWithError("f3d failed");
            return;
        }
    }
    const auto ms = [&](std::chrono::nanoseconds t) {
        return std::chrono::duration<double, std::milli>(t).count() / double(state.iterations());
    };
    state.counters["moxtrel_ms"] = ms(moxtrel.Wall);
    state.counters["f3d_ms"] = ms(f3d.Wall);
    state.counters["moxtrel_cpu_ms"] = ms(moxtrel.Cpu);
    state.counters["f3d_cpu_ms"] = ms(f3d.Cpu);
    if (f3d.Wall.count() > 0)
        state.counters["render_per_f3d"] = double(moxtrel.Wall.count()) / double(f3d.Wall.count());
    if (f3d.Cpu.count() > 0)
        state.counters["render_per_f3d_cpu"] =
            double(moxtrel.Cpu.count()) / double(f3d.Cpu.count());
}

void BM_RenderGridProcessPerF3d(benchmark::State& state) {
    const std::string missing = missingTools();
    if (!missing.empty()) {
        state.SkipWithError(missing.c_str());
        return;
    }
    static TempDir dir;
    const std::string& model = fitGridModelPath();
    const std::string ply = (dir.path() / "fit_grid.ply").string();
    if (model.empty() || !writePlyOfModel(model, ply)) {
        state.SkipWithError("cannot write the grid");
        return;
    }
    const std::string png = (dir.path() / "grid.png").string();
    compare(state,
            {std::getenv("MOXTREL_EXECUTABLE"), "--render", model, "-o", png, "--fit", "--size",
             "601x601"},
            {kF3d, "--dry-run", "--output=" + png, "--resolution=601,601", ply});
}
BENCHMARK(BM_RenderGridProcessPerF3d)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderLevelProcessPerF3d(benchmark::State& state) {
    const std::string missing = missingTools();
    if (!missing.empty()) {
        state.SkipWithError(missing.c_str());
        return;
    }
    static TempDir dir;
    const char* executable = std::getenv("MOXTREL_EXECUTABLE");
    static const bool written = writeTestLevelFolder(dir.path().string(), makeLargeTestLevel());
    const std::string level = (dir.path() / "level").string();
    const std::string glb = (dir.path() / "level.glb").string();
    ProcessTimes unused;
    if (!written || !runTimed({executable, "--export", level, "-o", glb}, unused)) {
        state.SkipWithError("cannot write the level or its .glb");
        return;
    }
    const std::string png = (dir.path() / "level.png").string();
    compare(state,
            {executable, "--render", level, "-o", png, "--size", "800x600"},
            {kF3d, "--dry-run", "--output=" + png, "--resolution=800,600", glb});
}
BENCHMARK(BM_RenderLevelProcessPerF3d)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
