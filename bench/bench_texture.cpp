// Loading a 2048 x 2048 DXT1 texture with its mip chain into a GL texture, the way every mesh's
// texture is loaded when a model is opened (its blocks go to GL as they are); and, one by one, the
// steps of the decoded path, on a 2048 x 2048 DXT5.

#include "bench/bench_inputs.h"
#include "dds/dds_check.h"
#include "dds/texture_decoder.h"
#include "dds/texture_file.h"
#include "dds/texture_scale.h"
#include "render/texture_upload.h"
#include "tests/support/gl_context.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <IL/il.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The texture file's bytes, read once; empty (and the benchmark skipped) when there is none.
const std::vector<std::uint8_t>& textureBytes(benchmark::State& state) {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> read;
        const std::string& path = largeTexturePath();
        if (!path.empty())
            readTextureFile(path, true, read);
        return read;
    }();
    if (bytes.empty())
        state.SkipWithError("cannot write or read the large texture file");
    return bytes;
}

// The texture as the decoder hands it to the upload, decoded once.
const DecodedTexture& decodedTexture(benchmark::State& state) {
    static const DecodedTexture image = [] {
        const std::string& path = largeTexturePath();
        return path.empty() ? DecodedTexture() : decodeTextureFile(path).Image;
    }();
    if (image.Pixels.empty())
        state.SkipWithError("the large texture did not decode");
    return image;
}

bool haveContext(benchmark::State& state) {
    std::string error;
    if (benchContext(error))
        return true;
    state.SkipWithError(error.c_str());
    return false;
}

void deleteTexture(GLuint name) {
    glDeleteTextures(1, &name);
}

// This thread's CPU time, which other work on a busy machine does not stretch.
std::chrono::nanoseconds threadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Each run also times one readTextureFile of the same file outside the measured time, so that
// the counter load_per_read gives the load's cost in units of reading the file, from the same
// moments; load_per_read_cpu is the same ratio of this thread's CPU times.
void BM_LoadTexture(benchmark::State& state) {
    if (!haveContext(state))
        return;
    const std::string& path = largeDxt1TexturePath();
    if (path.empty()) {
        state.SkipWithError("cannot write the DXT1 texture file");
        return;
    }
    Clock::duration loading{}, reading{};
    std::chrono::nanoseconds loadingCpu{}, readingCpu{};
    for (auto _ : state) {
        state.PauseTiming();
        const Clock::time_point readStart = Clock::now();
        const std::chrono::nanoseconds readCpuStart = threadCpuTime();
        {
            std::vector<std::uint8_t> bytes;
            readTextureFile(path, true, bytes);
            benchmark::DoNotOptimize(bytes.data());
        }
        readingCpu += threadCpuTime() - readCpuStart;
        reading += Clock::now() - readStart;
        state.ResumeTiming();

        const Clock::time_point loadStart = Clock::now();
        const std::chrono::nanoseconds loadCpuStart = threadCpuTime();
        std::uint32_t texture = 0;
        const int result = LoadTexture(path, texture);
        loadingCpu += threadCpuTime() - loadCpuStart;
        loading += Clock::now() - loadStart;
        state.PauseTiming();
        if (result != 0) {
            state.SkipWithError("the large texture did not load");
            break;
        }
        // The viewer keeps its textures; here each run would pile up 2.8 MB of them.
        deleteTexture(texture);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(std::filesystem::file_size(path)));
    if (reading.count() > 0)
        state.counters["load_per_read"] = double(loading.count()) / double(reading.count());
    if (readingCpu.count() > 0)
        state.counters["load_per_read_cpu"] =
            double(loadingCpu.count()) / double(readingCpu.count());
}
BENCHMARK(BM_LoadTexture)->Unit(benchmark::kMillisecond);

// The steps of BM_LoadTexture one by one.

// 1. The file into memory.
void BM_TextureReadFile(benchmark::State& state) {
    if (textureBytes(state).empty())
        return;
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes;
        readTextureFile(largeTexturePath(), true, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_TextureReadFile)->Unit(benchmark::kMillisecond);

// 2. The whole decode of the file held in memory: the header checks, the pixels out of the
// file, turned upside down into the decoder's own buffer (no scaling at this size).
void BM_TextureDecode(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = textureBytes(state);
    if (bytes.empty())
        return;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::uint8_t> file = bytes;
        state.ResumeTiming();
        TextureDecodeResult result = decodeDdsBytes(std::move(file));
        benchmark::DoNotOptimize(result.Image.Pixels.data());
        state.PauseTiming();
        if (result.Status != ReadStatus::Ok) {
            state.SkipWithError("the large texture did not decode");
            break;
        }
        result = TextureDecodeResult(); // freed outside the measured time
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TextureDecode)->Unit(benchmark::kMillisecond);

// 2'. The same file decoded for a largest side of 1024: decoded four rows at a time and halved
// on the way, as a texture over the largest side is.
void BM_TextureDecodeHalved(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = textureBytes(state);
    if (bytes.empty())
        return;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::uint8_t> file = bytes;
        state.ResumeTiming();
        TextureDecodeResult result = decodeDdsBytes(std::move(file), kBenchTextureSide / 2);
        benchmark::DoNotOptimize(result.Image.Pixels.data());
        state.PauseTiming();
        if (result.Status != ReadStatus::Ok) {
            state.SkipWithError("the large texture did not decode");
            break;
        }
        result = TextureDecodeResult();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TextureDecodeHalved)->Unit(benchmark::kMillisecond);

// 2a. The image library's part of it alone: the DDS reader and its DXT5 decompression into an
// image of its own, then the image given back.
void BM_TextureDecodeLibrary(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = textureBytes(state);
    if (bytes.empty())
        return;
    initTextureDecoder();
    std::vector<std::uint8_t> file = bytes;
    DdsImageInfo info;
    if (checkDdsFile(file.data(), file.size(), info) != DdsCheck::Ok) {
        state.SkipWithError("the large texture is refused");
        return;
    }
    narrowDdsForDecode(file.data(), info);
    for (auto _ : state) {
        ILuint image = 0;
        ilGenImages(1, &image);
        ilBindImage(image);
        const ILboolean loaded = ilLoadL(IL_DDS, file.data(), ILuint(file.size()));
        benchmark::DoNotOptimize(ilGetData());
        ilBindImage(0);
        ilDeleteImages(1, &image);
        if (!loaded) {
            state.SkipWithError("the image library did not load the large texture");
            break;
        }
    }
}
BENCHMARK(BM_TextureDecodeLibrary)->Unit(benchmark::kMillisecond);

// 2b. The copy out of the library's image: 2048 rows of 8 KiB in reverse order into a new
// buffer.
void BM_TextureCopyOut(benchmark::State& state) {
    const DecodedTexture& image = decodedTexture(state);
    if (image.Pixels.empty())
        return;
    const std::size_t row = std::size_t(image.Width) * std::size_t(image.BytesPerPixel);
    for (auto _ : state) {
        std::vector<std::uint8_t> out(image.Pixels.size());
        for (int y = 0; y < image.Height; ++y)
            std::memcpy(out.data() + std::size_t(y) * row,
                        image.Pixels.data() + std::size_t(image.Height - 1 - y) * row, row);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_TextureCopyOut)->Unit(benchmark::kMillisecond);

// 2c. Halving a 4096 x 4096 RGBA image to 2048 x 2048, as the decoder does for a texture over
// the largest side (here a texture 2 x 2 times this one).
void BM_TextureScaleHalf(benchmark::State& state) {
    const DecodedTexture& image = decodedTexture(state);
    if (image.Pixels.empty())
        return;
    const int side = 2 * image.Width;
    std::vector<std::uint8_t> large(std::size_t(side) * std::size_t(side) * 4);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = image.Pixels[i % image.Pixels.size()];
    for (auto _ : state) {
        std::vector<std::uint8_t> out =
            scaleImage(large.data(), side, side, 4, side / 2, side / 2, true);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_TextureScaleHalf)->Unit(benchmark::kMillisecond);

// 3. The upload as a whole: the texture object, its mip chain built and every level given to GL.
void BM_TextureUpload(benchmark::State& state) {
    if (!haveContext(state))
        return;
    const DecodedTexture& image = decodedTexture(state);
    if (image.Pixels.empty())
        return;
    for (auto _ : state) {
        const std::uint32_t texture = uploadTexture(image);
        state.PauseTiming();
        deleteTexture(texture);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TextureUpload)->Unit(benchmark::kMillisecond);

// 3'. The mip chain alone, without GL: levels 1 to 11 of the decoded texture, each from the one
// above, in one buffer of level 1's size, as the upload builds them.
void BM_TextureBuildMipChain(benchmark::State& state) {
    const DecodedTexture& image = decodedTexture(state);
    if (image.Pixels.empty())
        return;
    for (auto _ : state) {
        std::vector<std::uint8_t> level(image.Pixels.size() / 4);
        halveMipmapLevel(image.Pixels.data(), image.Width, image.Height, image.BytesPerPixel,
                         level.data());
        for (int width = image.Width / 2, height = image.Height / 2; width > 1 || height > 1;
             width = std::max(1, width / 2), height = std::max(1, height / 2))
            halveMipmapLevel(level.data(), width, height, image.BytesPerPixel, level.data());
        benchmark::DoNotOptimize(level.data());
    }
}
BENCHMARK(BM_TextureBuildMipChain)->Unit(benchmark::kMillisecond);

// The mip chain of the decoded texture as GLU builds it, read back from GL; level 0 first.
struct MipChain {
    std::vector<std::vector<std::uint8_t>> Levels;
    std::vector<std::pair<int, int>> Sizes;
};

const MipChain& gluChain(benchmark::State& state) {
    static const MipChain chain = [] {
        MipChain made;
        std::string error;
        if (!benchContext(error))
            return made;
        const std::string& path = largeTexturePath();
        const DecodedTexture image =
            path.empty() ? DecodedTexture() : decodeTextureFile(path).Image;
        if (image.Pixels.empty())
            return made;
        const GLenum format = image.BytesPerPixel == 4 ? GL_RGBA : GL_RGB;
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gluBuild2DMipmaps(GL_TEXTURE_2D, GLint(format), image.Width, image.Height, format,
                          GL_UNSIGNED_BYTE, image.Pixels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        for (int level = 0, w = image.Width, h = image.Height;; ++level) {
            std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h) *
                                             std::size_t(image.BytesPerPixel));
            glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, pixels.data());
            made.Levels.push_back(std::move(pixels));
            made.Sizes.emplace_back(w, h);
            if (w == 1 && h == 1)
                break;
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glDeleteTextures(1, &texture);
        return made;
    }();
    if (chain.Levels.empty())
        state.SkipWithError("no GL context or no decoded texture");
    return chain;
}

// 3a. gluBuild2DMipmaps alone: GLU's halving of each level and its glTexImage2D calls.
void BM_TextureGluBuild2DMipmaps(benchmark::State& state) {
    if (!haveContext(state))
        return;
    const DecodedTexture& image = decodedTexture(state);
    if (image.Pixels.empty())
        return;
    const GLenum format = image.BytesPerPixel == 4 ? GL_RGBA : GL_RGB;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        gluBuild2DMipmaps(GL_TEXTURE_2D, GLint(format), image.Width, image.Height, format,
                          GL_UNSIGNED_BYTE, image.Pixels.data());
        state.PauseTiming();
        deleteTexture(texture);
        state.ResumeTiming();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}
BENCHMARK(BM_TextureGluBuild2DMipmaps)->Unit(benchmark::kMillisecond);

// 3b. GL's part of the upload alone: glTexImage2D for each of the 12 levels, already built.
void BM_TextureUploadLevels(benchmark::State& state) {
    if (!haveContext(state))
        return;
    const MipChain& chain = gluChain(state);
    if (chain.Levels.empty())
        return;
    const GLenum format =
        chain.Levels[0].size() == std::size_t(chain.Sizes[0].first) * chain.Sizes[0].second * 4
            ? GL_RGBA
            : GL_RGB;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        for (std::size_t level = 0; level < chain.Levels.size(); ++level)
            glTexImage2D(GL_TEXTURE_2D, GLint(level), GLint(format), chain.Sizes[level].first,
                         chain.Sizes[level].second, 0, format, GL_UNSIGNED_BYTE,
                         chain.Levels[level].data());
        state.PauseTiming();
        deleteTexture(texture);
        state.ResumeTiming();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}
BENCHMARK(BM_TextureUploadLevels)->Unit(benchmark::kMillisecond);

// 3c. GL's part for level 0 alone.
void BM_TextureUploadLevel0(benchmark::State& state) {
    if (!haveContext(state))
        return;
    const MipChain& chain = gluChain(state);
    if (chain.Levels.empty())
        return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, chain.Sizes[0].first, chain.Sizes[0].second, 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, chain.Levels[0].data());
        state.PauseTiming();
        deleteTexture(texture);
        state.ResumeTiming();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}
BENCHMARK(BM_TextureUploadLevel0)->Unit(benchmark::kMillisecond);

// The peak memory of a whole process: moxtrel --render of a textured model, the executable
// named by MOXTREL_EXECUTABLE (an app build's app/moxtrel), run once a run. peak_rss_MiB is
// the child's maximum resident set size as wait4 reports it, the figure /usr/bin/time -v prints
// as "Maximum resident set size"; decoded_MiB is the size of the textures' decoded pixels and
// model_file_MiB that of the .ogf.
void runRenderProcess(benchmark::State& state, const TexturedModelInput& input) {
    const char* executable = std::getenv("MOXTREL_EXECUTABLE");
    if (!executable || !*executable) {
        state.SkipWithError("MOXTREL_EXECUTABLE does not name the moxtrel executable");
        return;
    }
    if (input.Model.empty()) {
        state.SkipWithError("cannot write the textured model");
        return;
    }
    const std::string output =
        (std::filesystem::path(input.Model).parent_path() / "render.png").string();
    double peakKiB = 0;
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execl(executable, executable, "--render", input.Model.c_str(), "-o", output.c_str(),
                  "--textures", input.TextureFolder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        struct rusage usage {};
        if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("moxtrel --render did not run or failed");
            break;
        }
        peakKiB = std::max(peakKiB, double(usage.ru_maxrss));
    }
    constexpr double kMiB = 1024.0 * 1024.0;
    state.counters["peak_rss_MiB"] = peakKiB / 1024.0;
    state.counters["decoded_MiB"] = double(input.DecodedBytes) / kMiB;
    state.counters["model_file_MiB"] = double(std::filesystem::file_size(input.Model)) / kMiB;
    state.counters["texture_files_MiB"] = double(input.FileBytes) / kMiB;
}

void BM_RenderPeakMemoryTwoTextures(benchmark::State& state) {
    runRenderProcess(state, twoTextureModel());
}
BENCHMARK(BM_RenderPeakMemoryTwoTextures)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_RenderPeakMemoryHugeTexture(benchmark::State& state) {
    runRenderProcess(state, hugeTextureModel());
}
BENCHMARK(BM_RenderPeakMemoryHugeTexture)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_RenderPeakMemoryTwentyTextures(benchmark::State& state) {
    runRenderProcess(state, twentyTextureModel());
}
BENCHMARK(BM_RenderPeakMemoryTwentyTextures)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Textures over the largest side whose sides are not powers of two: 13000 x 13000 DXT1 and
// 12000 x 11000 A4R4G4B4, each brought down to 8192 x 8192 as it is decoded.
void BM_RenderPeakMemoryOddDxt1(benchmark::State& state) {
    runRenderProcess(state, hugeOddTextureModel(true));
}
BENCHMARK(BM_RenderPeakMemoryOddDxt1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_RenderPeakMemoryOddA4r4g4b4(benchmark::State& state) {
    runRenderProcess(state, hugeOddTextureModel(false));
}
BENCHMARK(BM_RenderPeakMemoryOddA4r4g4b4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
