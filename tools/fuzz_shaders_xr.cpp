// libFuzzer target for the shaders.xr reader: whatever the bytes, it stays inside them, and every
// blender it keeps gives a draw state inside its ranges.

#include "gamedata/shader_class.h"
#include "gamedata/shader_library.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly size bytes, so that a read past the end is the sanitizer's finding.
    const std::vector<std::uint8_t> bytes(data, data + size);
    const ShaderLibrary library = ShaderLibrary::parse(bytes.data(), bytes.size());
    for (const auto& [name, blender] : library.blenders()) {
        const ShaderDraw draw = classifyShader(name, &library);
        if (draw.AlphaRef < 0 || draw.AlphaRef > 255)
            __builtin_trap();
    }
    return 0;
}
