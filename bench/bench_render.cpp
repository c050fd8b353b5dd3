// One frame of the large two-mesh model, each mesh under a 2048 x 2048 texture, in an offscreen
// Mesa context, and the heap allocations that a frame makes once the model is loaded.

#include "bench/alloc_counter.h"
#include "bench/bench_inputs.h"
#include "input/camera_state.h"
#include "scene/ogf_model.h"
#include "dds/texture_decoder.h"
#include "render/frame.h"
#include "render/render_state.h"
#include "render/texture_upload.h"
#include "tests/support/gl_context.h"
#include "tests/support/skeletal_model.h"
#include "tests/support/temp_dir.h"
#include "viewer/viewer_core.h"
#include "viewer/viewer_state.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>

namespace {

// Every mesh gets the large DXT5 texture, whatever it names.
class LargeTexture : public TextureProvider {
public:
    void setRoot(const std::string&) override {}
    std::uint32_t meshTexture(const std::string&) override {
        std::uint32_t texture = 0;
        return LoadTexture(largeTexturePath(), texture) == 0 ? texture : 0;
    }
};

void BM_RenderFrame(benchmark::State& state) {
    std::string error;
    GlContext* context = benchContext(error);
    if (!context) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (largeModelPath().empty() || largeTexturePath().empty()) {
        state.SkipWithError("cannot write the large model or texture file");
        return;
    }
    CameraState camera;
    ViewerState viewer;
    LargeTexture textures;
    viewer.Document = std::make_unique<TOGFModel>();
    viewer.model()->LoadFromFile(largeModelPath(), "", textures);
    viewer.ModelShown = true;
    if (viewer.model()->MeshCount != 2 || viewer.model()->Materials[1].Texture == 0) {
        state.SkipWithError("the large model or its texture did not load");
        return;
    }
    const RenderStateOptions options = startRenderState(kBenchViewSide, kBenchViewSide, false);
    // The first frame after a load lets the driver settle its state; the steady frames follow.
    RenderFrame(*context, viewer.ModelShown, viewer.model(), camera, options);

    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocationCount();
        RenderFrame(*context, viewer.ModelShown, viewer.model(), camera, options);
        allocations += allocationCount() - before;
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    state.counters["triangles"] =
        double(viewer.model()->Materials[0].IndexCount + viewer.model()->Materials[1].IndexCount) / 3.0;
    // The textures stay in the context like the viewer's; delete them so that the repeated runs
    // of this benchmark do not pile them up.
    for (const TMaterial& mesh : viewer.model()->Materials) {
        const GLuint name = mesh.Texture;
        glDeleteTextures(1, &name);
    }
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// A frame of the viewer while a motion plays: the idle loop's step of time, the pose and the
// skinning, then the frame with the skeleton drawn over the model; the heap allocations of a
// frame once the motion has started (allocs_per_frame, which must stay 0).
void BM_PlayFrame(benchmark::State& state) {
    std::string error;
    GlContext* context = benchContext(error);
    if (!context) {
        state.SkipWithError(error.c_str());
        return;
    }
    TempDir dir;
    const std::string path = dir.file("arm.ogf");
    {
        const std::vector<std::uint8_t> bytes = armModel();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    DroppedMessages messages;
    ViewerCore core(messages);
    core.startRendering(kBenchViewSide, kBenchViewSide, false);
    core.openFile(path);
    if (core.Animator.motions().empty()) {
        state.SkipWithError("the arm's motions did not load");
        core.endRendering();
        return;
    }
    core.Animator.ShowBones = true;
    core.Animator.choose(0);
    core.Animator.Playing = true;
    core.setLighting(true);
    core.advanceAnimation(1.0 / 60);
    core.renderFrame(*context);

    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocationCount();
        core.advanceAnimation(1.0 / 60);
        core.renderFrame(*context);
        allocations += allocationCount() - before;
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    core.setLighting(false);
    core.endRendering();
}
BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMillisecond);

} // namespace
