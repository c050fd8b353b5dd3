// Fit to Model on a large grid, beside the frame that draws it: what --render --fit adds to a
// thumbnail.

#include "bench/bench_inputs.h"
#include "input/camera_state.h"
#include "tests/support/gl_context.h"
#include "viewer/viewer_core.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace {

// Each run fits the camera of a newly opened model (timed) and then draws one frame of the grid
// under it (timed apart, outside the measured time), so that fit_per_render gives the fit's cost
// in frames of the same model, from the same moments: the median fit over the median frame of
// the run's own iterations (each repetition its own), so that a frame held up by other work on
// the machine does not move it. fit_ms and frame_ms are those medians. Goal: at most 0.1.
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
    if (!core.Viewer.ModelShown || core.Viewer.model()->MeshCount != 2) {
        state.SkipWithError("the grid model did not load");
        core.endRendering();
        return;
    }
    const CameraState opened = core.Camera;
    core.fitToModel();
    core.renderFrame(*context); // the driver settles its state on the first frame

    using Clock = std::chrono::steady_clock;
    std::vector<double> fitting, drawing; // milliseconds, one an iteration
    for (auto _ : state) {
        core.Camera = opened;
        const Clock::time_point fitStart = Clock::now();
        benchmark::DoNotOptimize(core.fitToModel());
        const Clock::time_point fitEnd = Clock::now();
        state.PauseTiming();
        fitting.push_back(std::chrono::duration<double, std::milli>(fitEnd - fitStart).count());
        const Clock::time_point drawStart = Clock::now();
        core.renderFrame(*context);
        drawing.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - drawStart).count());
        state.ResumeTiming();
    }
    const auto median = [](std::vector<double>& values) {
        if (values.empty())
            return 0.0;
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::nth_element(values.begin(), middle, values.end());
        return *middle;
    };
    const double fitMs = median(fitting);
    const double frameMs = median(drawing);
    long long triangles = 0;
    long long vertices = 0;
    for (const TMaterial& mesh : core.Viewer.model()->Materials) {
        triangles += mesh.IndexCount / 3;
        vertices += mesh.VertexCount;
    }
    state.counters["fit_per_render"] = frameMs > 0.0 ? fitMs / frameMs : 0.0;
    state.counters["fit_ms"] = fitMs;
    state.counters["frame_ms"] = frameMs;
    state.counters["vertices"] = double(vertices);
    state.counters["triangles"] = double(triangles);
    core.endRendering();
}
BENCHMARK(BM_FitCamera)->Unit(benchmark::kMillisecond);

} // namespace
