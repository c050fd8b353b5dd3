// The large generated level (makeLargeTestLevel: 1,500 visuals, 2.1 million triangles): loading
// it beside a plain read of its two files, the heap it takes at its peak beside their bytes, and
// one frame looking down at a quarter of it in an offscreen Mesa context.

#include "bench/alloc_counter.h"
#include "bench/bench_inputs.h"
#include "level/level_data.h"
#include "render/level_draw.h"
#include "render/render_state.h"
#include "tests/support/gl_context.h"
#include "tests/support/level_writer.h"
#include "tests/support/temp_dir.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The level's folder, written once on the first call into a temporary folder removed at exit;
// empty when it could not be written.
const std::string& largeLevelFolder() {
    static TempDir dir;
    static const std::string folder = [] {
        const TestLevel level = makeLargeTestLevel();
        return writeTestLevelFolder(dir.path().string(), level) ? dir.path().string()
                                                                : std::string();
    }();
    return folder;
}

// The whole file into buffer, grown to its size when smaller and kept from one read to the
// next, so that a timed read copies out of the page cache into memory already faulted in, as a
// loader that keeps its read buffer would; its size, or -1 on an error.
std::int64_t readWholeFile(const std::string& path, std::vector<char>& buffer) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info;
    if (fstat(fd, &info) != 0) {
        close(fd);
        return -1;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    if (buffer.size() < size)
        buffer.resize(size, 1); // written, so that every page is in before a timed read
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, buffer.data() + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
    return done == size ? static_cast<std::int64_t>(size) : -1;
}

// Both files read, as any loader must at the least, into buffers kept across calls; their
// bytes, or -1.
std::int64_t readLevelFiles() {
    static std::vector<char> levelBuffer, geomBuffer;
    const std::int64_t level = readWholeFile(largeLevelFolder() + "/level", levelBuffer);
    const std::int64_t geom = readWholeFile(largeLevelFolder() + "/level.geom", geomBuffer);
    return level < 0 || geom < 0 ? -1 : level + geom;
}

// Each run also times one plain read of both files outside the measured time: load_per_read is
// the load's cost in units of that floor, from the same moments. The read is warm, as the load
// is from the second run on: the files are in the page cache (read once before the loop, which
// also faults the read buffers in) and the buffers are reused, so the floor is the copy out of
// the page cache and not the first touch of fresh memory. The load is what opening a level
// does short of its textures and GL: the reader, then the binding (draw list, spheres, bounds).
// peak_heap_per_file_bytes: the most heap the load held at once over the files' bytes.
void BM_LoadLevel(benchmark::State& state) {
    if (largeLevelFolder().empty()) {
        state.SkipWithError("cannot write the large level");
        return;
    }
    const std::int64_t bytes = readLevelFiles();
    using Clock = std::chrono::steady_clock;
    Clock::duration loading{}, reading{};
    double loadingCpu = 0, readingCpu = 0; // the thread's CPU seconds, which other work on the
                                           // machine does not stretch
    const auto threadSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    double peakRatio = 0;
    std::uint64_t triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Clock::time_point readStart = Clock::now();
        const double readCpu = threadSeconds();
        readLevelFiles();
        readingCpu += threadSeconds() - readCpu;
        reading += Clock::now() - readStart;
        const std::uint64_t live = liveHeapBytes();
        resetPeakHeapBytes();
        state.ResumeTiming();

        const Clock::time_point loadStart = Clock::now();
        const double loadCpu = threadSeconds();
        {
            const LevelScene scene =
                bindLevelScene(readLevelFolder(largeLevelFolder()), largeLevelFolder(), nullptr,
                               nullptr);
            benchmark::DoNotOptimize(scene.Items.data());
            triangles = scene.DrawnTriangles;
            if (scene.Items.size() != 1400) {
                state.SkipWithError("the large level did not load with 1,400 drawn visuals");
                break;
            }
        }
        loadingCpu += threadSeconds() - loadCpu;
        loading += Clock::now() - loadStart;
        peakRatio = std::max(peakRatio, double(peakHeapBytes() - live) / double(bytes));
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["file_MiB"] = double(bytes) / (1024.0 * 1024.0);
    state.counters["triangles"] = double(triangles);
    state.counters["peak_heap_per_file_bytes"] = peakRatio;
    if (reading.count() > 0)
        state.counters["load_per_read"] = double(loading.count()) / double(reading.count());
    if (readingCpu > 0)
        state.counters["load_per_read_cpu"] = loadingCpu / readingCpu;
}
BENCHMARK(BM_LoadLevel)->Unit(benchmark::kMillisecond);

// The triangles of the scene that lie at least partly inside the view of the current matrices:
// a triangle all of whose corners lie outside one clip plane is out.
std::uint64_t visibleTriangles(const LevelScene& scene) {
    GLdouble model[16], projection[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    std::uint64_t visible = 0;
    for (const LevelDrawItem& item : scene.Items) {
        const float* positions = item.Buffer->Positions.data() + 3 * std::size_t{item.VertexOffset};
        for (std::uint32_t t = 0; t + 2 < item.IndexCount; t += 3) {
            unsigned outside[6] = {0, 0, 0, 0, 0, 0};
            for (int corner = 0; corner < 3; ++corner) {
                const float* p = positions + 3 * std::size_t{item.Indices[t + corner]};
                double w[4] = {p[0], p[1], p[2], 1};
                if (item.Transform) {
                    const float* m = item.Transform;
                    for (int c = 0; c < 3; ++c)
                        w[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
                }
                double eye[4], clip[4];
                for (int r = 0; r < 4; ++r)
                    eye[r] = model[r] * w[0] + model[4 + r] * w[1] + model[8 + r] * w[2] +
                             model[12 + r] * w[3];
                for (int r = 0; r < 4; ++r)
                    clip[r] = projection[r] * eye[0] + projection[4 + r] * eye[1] +
                              projection[8 + r] * eye[2] + projection[12 + r] * eye[3];
                for (int axis = 0; axis < 3; ++axis) {
                    outside[2 * axis] += clip[axis] < -clip[3] ? 1 : 0;
                    outside[2 * axis + 1] += clip[axis] > clip[3] ? 1 : 0;
                }
            }
            bool in = true;
            for (unsigned count : outside)
                in = in && count < 3;
            visible += in ? 1 : 0;
        }
    }
    return visible;
}

// One frame looking straight down at a quarter of the level (the view spans half its side each
// way), lightmaps on, no textures. drawn_per_visible: the triangles drawn over those that lie in
// the view; allocs_per_frame must stay 0.
void BM_RenderLevelFrame(benchmark::State& state) {
    std::string error;
    GlContext* context = benchContext(error);
    if (!context) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (largeLevelFolder().empty()) {
        state.SkipWithError("cannot write the large level");
        return;
    }
    const LevelScene scene =
        bindLevelScene(readLevelFolder(largeLevelFolder()), largeLevelFolder(), nullptr, nullptr);
    RenderStateOptions options = startRenderState(kBenchViewSide, kBenchViewSide, false);
    options.FieldOfView = 60;
    SetupRenderState(options);
    const double quarter = kLargeLevelSide / 4.0;
    // Half the view's width at the ground is a quarter of the level's side.
    const double height = quarter / std::tan(30.0 * 3.14159265358979 / 180.0);
    const auto frame = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        gluLookAt(-quarter, height, -quarter, -quarter, 0, -quarter, 0, 0, -1);
        const LevelFrameStats stats = drawLevel(scene, options, true);
        glFinish();
        return stats;
    };
    const LevelFrameStats first = frame();
    const std::uint64_t visible = visibleTriangles(scene);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocationCount();
        benchmark::DoNotOptimize(frame());
        allocations += allocationCount() - before;
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    state.counters["drawn_triangles"] = double(first.Triangles);
    state.counters["visible_triangles"] = double(visible);
    state.counters["level_triangles"] = double(scene.DrawnTriangles);
    state.counters["drawn_per_visible"] = visible ? double(first.Triangles) / double(visible) : 0;
}
BENCHMARK(BM_RenderLevelFrame)->Unit(benchmark::kMillisecond);

} // namespace
