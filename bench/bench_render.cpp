// One frame of the large two-mesh model, each mesh under a 2048 x 2048 texture, in an offscreen
// Mesa context, and the heap allocations that a frame makes once the model is loaded.

#include "bench/alloc_counter.h"
#include "bench/bench_inputs.h"
#include "input/camera_state.h"
#include "render/ogf_model.h"
#include "model/texture_loader.h"
#include "render/frame.h"
#include "render/render_state.h"
#include "render/texture_upload.h"
#include "tests/support/gl_context.h"
#include "viewer/viewer_state.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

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
    DroppedMessages messages;
    viewer.Model = std::make_unique<TOGFModel>();
    viewer.Model->LoadFromFile(largeModelPath(), "", textures, messages);
    viewer.ModelShown = true;
    if (viewer.Model->MeshCount != 2 || viewer.Model->Materials[1].Texture == 0) {
        state.SkipWithError("the large model or its texture did not load");
        return;
    }
    const RenderStateOptions options = startRenderState(kBenchViewSide, kBenchViewSide, false);
    // The first frame after a load lets the driver settle its state; the steady frames follow.
    RenderFrame(*context, viewer.ModelShown, viewer.Model.get(), camera, options);

    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocationCount();
        RenderFrame(*context, viewer.ModelShown, viewer.Model.get(), camera, options);
        allocations += allocationCount() - before;
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    state.counters["triangles"] =
        double(viewer.Model->Materials[0].IndexCount + viewer.Model->Materials[1].IndexCount) / 3.0;
    // The textures stay in the context like the viewer's; delete them so that the repeated runs
    // of this benchmark do not pile them up.
    for (const TMaterial& mesh : viewer.Model->Materials) {
        const GLuint name = mesh.Texture;
        glDeleteTextures(1, &name);
    }
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond);

} // namespace
