// Runs the .ogf reader on arbitrary bytes. Beyond the sanitizers' own checks, it stops at once
// when a model could send the draw past its arrays.
#include "input/camera_state.h"
#include "model/byte_source.h"
#include "model/ogf_model.h"
#include "model/texture_provider.h"
#include "platform/message_sink.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class AnyTexture : public TextureProvider {
public:
    int loadMeshTexture(const std::string&, const std::string& fileName,
                        std::uint32_t& texture) override {
        texture = static_cast<std::uint32_t>(fileName.size());
        return fileName.size() % 2 == 0 ? 0 : 1;
    }
};

class NoMessages : public MessageSink {
public:
    void showError(const std::string&) override {}
    void showPlain(const std::string&, const std::string&) override {}
};

void requireDrawable(const TOGFModel& model) {
    if (model.MeshCount < 0 || model.MeshCount > 2) {
        std::abort();
    }
    for (std::int32_t m = 0; m < model.MeshCount; ++m) {
        const TMaterial& mesh = model.Materials[static_cast<std::size_t>(m)];
        if (mesh.VertexCount < 0 || mesh.IndexCount < 0 ||
            mesh.Vertices.size() != static_cast<std::size_t>(mesh.VertexCount) + 1 ||
            mesh.Indices.size() != static_cast<std::size_t>(mesh.IndexCount) + 1) {
            std::abort();
        }
        for (std::uint32_t index : mesh.Indices) {
            if (index > static_cast<std::uint32_t>(mesh.VertexCount)) {
                std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    AnyTexture textures;
    NoMessages messages;
    TOGFModel model;
    MemoryByteSource source(data, size);
    model.LoadFromSource(source, "textures", textures, messages);
    requireDrawable(model);
    return 0;
}
