// The benchmarks' entry point: Google Benchmark's own, with the GL renderer that the frame and
// texture figures come from added to the report's header.

#include "bench/bench_inputs.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <string>

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::string error;
    if (benchContext(error)) {
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        benchmark::AddCustomContext("gl_renderer", renderer ? renderer : "unknown");
        benchmark::AddCustomContext("gl_version", version ? version : "unknown");
    } else {
        benchmark::AddCustomContext("gl_renderer", "none: " + error);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
