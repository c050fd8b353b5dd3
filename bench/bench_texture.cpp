// Loading a 2048 x 2048 DXT5 texture with its mip chain into a GL texture, the way every mesh's
// texture is loaded when a model is opened.

#include "bench/bench_inputs.h"
#include "model/texture_loader.h"
#include "render/texture_upload.h"
#include "tests/support/gl_context.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

void BM_LoadTexture(benchmark::State& state) {
    std::string error;
    if (!benchContext(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string& path = largeTexturePath();
    if (path.empty()) {
        state.SkipWithError("cannot write the large texture file");
        return;
    }
    for (auto _ : state) {
        std::uint32_t texture = 0;
        const int result = LoadTexture(path, texture);
        state.PauseTiming();
        if (result != 0) {
            state.SkipWithError("the large texture did not load");
            break;
        }
        // The viewer keeps its textures; here each run would pile up 16 MB of them.
        const GLuint name = texture;
        glDeleteTextures(1, &name);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_LoadTexture)->Unit(benchmark::kMillisecond);

} // namespace
