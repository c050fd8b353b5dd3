// Fit to Model on a large grid, beside the frame that draws it: what --render --fit adds to a
// thumbnail.

#include "bench/bench_inputs.h"
#include "input/camera_state.h"
#include "tests/support/gl_context.h"
#include "viewer/viewer_core.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Each run fits the camera of a newly opened model (timed) and then draws one frame of the grid
// under it (timed apart, outside the measured time), so that fit_per_render gives the fit's cost
// in frames of the same model, from the same moments. Goal: at most 0.1.
void BM_FitCamera(benchmark::State& state) {
    std::string error;
    GlContext* context = benchContext(error);
    if (!context) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (fitGridModelPath().empty()) {
        state.SkipWithError("cannot write the grid model");
        return;
    }
    DroppedMessages messages;
    ViewerCore core(messages);
    core.startRendering(kBenchViewSide, kBenchViewSide, false);
    core.openFile(fitGridModelPath());
    if (!core.Viewer.ModelShown || core.Viewer.Model->MeshCount != 2) {
        state.SkipWithError("the grid model did not load");
        core.endRendering();
        return;
    }
    const CameraState opened = core.Camera;
    core.fitToModel();
    core.renderFrame(*context); // the driver settles its state on the first frame

    using Clock = std::chrono::steady_clock;
    Clock::duration fitting{}, drawing{};
    for (auto _ : state) {
        core.Camera = opened;
        const Clock::time_point fitStart = Clock::now();
        benchmark::DoNotOptimize(core.fitToModel());
        fitting += Clock::now() - fitStart;
        state.PauseTiming();
        const Clock::time_point drawStart = Clock::now();
        core.renderFrame(*context);
        drawing += Clock::now() - drawStart;
        state.ResumeTiming();
    }
    long long triangles = 0;
    long long vertices = 0;
    for (const TMaterial& mesh : core.Viewer.Model->Materials) {
        triangles += mesh.IndexCount / 3;
        vertices += mesh.VertexCount;
    }
    state.counters["fit_per_render"] =
        drawing.count() > 0 ? double(fitting.count()) / double(drawing.count()) : 0.0;
    state.counters["vertices"] = double(vertices);
    state.counters["triangles"] = double(triangles);
    core.endRendering();
}
BENCHMARK(BM_FitCamera)->Unit(benchmark::kMillisecond);

} // namespace
