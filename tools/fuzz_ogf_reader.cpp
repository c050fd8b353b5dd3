// Runs the .ogf reader on arbitrary bytes, and on a built-in model with the bytes written over
// its sizes and counts. Beyond the sanitizers' own checks, it stops at once when a model could
// send the draw past its arrays.
//
// The built-in model has four children: a progressive mesh with three slide windows, a plain
// mesh, a group holding a progressive mesh and a group of one mesh, and a mesh of a static
// format. Input that starts with the byte 'P' is taken as patches to it: each 6 bytes are an
// offset (2 bytes, wrapped to its size) and a 32-bit value written there, so that child sizes,
// window counts and offsets, vertex and index counts and the like are broken one at a time.
#include "io/byte_source.h"
#include "ogf/ogf_parse.h"
#include "scene/ogf_model.h"
#include "scene/texture_provider.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class AnyTexture : public TextureProvider {
public:
    void setRoot(const std::string&) override {}
    std::uint32_t meshTexture(const std::string& textureName) override {
        return textureName.size() % 2 == 0 ? static_cast<std::uint32_t>(textureName.size()) : 0;
    }
};

// What the parse promises of every mesh it keeps.
void requireConsistent(const OgfModelData& data) {
    if (data.Meshes.size() > static_cast<std::size_t>(kMaxOgfMeshBlocks)) {
        std::abort();
    }
    for (const OgfMesh& mesh : data.Meshes) {
        const auto vertices = static_cast<std::size_t>(mesh.VertexCount);
        const auto links = static_cast<std::size_t>(mesh.LinkCount);
        if (mesh.VertexCount < 0 || mesh.Positions.size() != vertices * 3 ||
            mesh.Uvs.size() != vertices * 2 ||
            (!mesh.Normals.empty() && mesh.Normals.size() != vertices * 3) ||
            mesh.LinkCount < 0 || mesh.LinkCount > 4 || mesh.Bones.size() != vertices * links ||
            mesh.Weights.size() != (links > 0 ? vertices * (links - 1) : 0) ||
            mesh.StoredIndexCount < 0 ||
            mesh.Indices.size() != static_cast<std::size_t>(mesh.StoredIndexCount) ||
            mesh.DrawnCount < 0 ||
            static_cast<std::uint64_t>(mesh.DrawnFirst) + static_cast<std::uint64_t>(mesh.DrawnCount) >
                mesh.Indices.size() ||
            mesh.IndexMax > static_cast<std::uint32_t>(mesh.VertexCount)) {
            std::abort();
        }
    }
}

void requireDrawable(const TOGFModel& model) {
    if (model.MeshCount < 0 || model.MeshCount > kMaxOgfMeshBlocks ||
        static_cast<std::size_t>(model.MeshCount) > model.Materials.size()) {
        std::abort();
    }
    for (std::int32_t m = 0; m < model.MeshCount; ++m) {
        const TMaterial& mesh = model.Materials[static_cast<std::size_t>(m)];
        const auto vertices = static_cast<std::size_t>(mesh.VertexCount) + 1;
        if (mesh.VertexCount < 0 || mesh.IndexCount < 0 || mesh.Vertices.size() != vertices ||
            mesh.Indices.size() != static_cast<std::size_t>(mesh.IndexCount) + 1 ||
            mesh.IndexCount > mesh.StoredIndexCount ||
            (!mesh.Normals.empty() && mesh.Normals.size() != vertices * 3)) {
            std::abort();
        }
        for (std::uint32_t index : mesh.Indices) {
            if (index > static_cast<std::uint32_t>(mesh.VertexCount)) {
                std::abort();
            }
        }
    }
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void putChunk(std::vector<std::uint8_t>& out, std::uint32_t id,
              const std::vector<std::uint8_t>& body) {
    putU32(out, id);
    putU32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

std::vector<std::uint8_t> meshHeader() {
    std::vector<std::uint8_t> out;
    putU32(out, 1);
    putU32(out, 44);
    out.resize(out.size() + 44, 0);
    return out;
}

// A mesh of four vertices and two triangles; progressive meshes add windows of 2, 1 and 1
// triangles.
std::vector<std::uint8_t> meshBlock(std::uint32_t format, std::size_t recordSize,
                                    bool progressive) {
    std::vector<std::uint8_t> out = meshHeader();
    putChunk(out, 2, {'t', 0, 's', 0});
    std::vector<std::uint8_t> vertices;
    putU32(vertices, format);
    putU32(vertices, 4);
    for (std::size_t i = 0; i < 4 * recordSize; ++i) {
        vertices.push_back(static_cast<std::uint8_t>(i * 37));
    }
    putChunk(out, 3, vertices);
    std::vector<std::uint8_t> indices;
    putU32(indices, 9);
    for (std::uint8_t index : {0, 1, 2, 2, 1, 3, 0, 1, 3}) {
        indices.push_back(index);
        indices.push_back(0);
    }
    putChunk(out, 4, indices);
    if (progressive) {
        std::vector<std::uint8_t> windows(16, 0);
        putU32(windows, 3);
        for (const std::uint32_t window : {0u, 6u, 3u}) {
            putU32(windows, window);
            putU32(windows, (window == 0 ? 2u : 1u) | 4u << 16);
        }
        putChunk(out, 6, windows);
    }
    return out;
}

std::vector<std::uint8_t> childrenOf(const std::vector<std::vector<std::uint8_t>>& blocks) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        putChunk(out, static_cast<std::uint32_t>(i), blocks[i]);
    }
    return out;
}

std::vector<std::uint8_t> groupBlock(const std::vector<std::vector<std::uint8_t>>& blocks) {
    std::vector<std::uint8_t> out = meshHeader();
    putChunk(out, 9, childrenOf(blocks));
    return out;
}

const std::vector<std::uint8_t>& builtInModel() {
    static const std::vector<std::uint8_t> model = [] {
        std::vector<std::uint8_t> out;
        putChunk(out, 1, std::vector<std::uint8_t>(44, 0));
        putChunk(out, 0x12, std::vector<std::uint8_t>(8, 'd'));
        const auto innerGroup = groupBlock({meshBlock(3, 70, false)});
        putChunk(out, 9,
                 childrenOf({meshBlock(0x240E3300, 64, true), meshBlock(0x12071980, 60, false),
                             groupBlock({meshBlock(4, 76, true), innerGroup}),
                             meshBlock(0x152, 36, false)}));
        putChunk(out, 0x0D, std::vector<std::uint8_t>(8, 0));
        return out;
    }();
    return model;
}

void load(const std::uint8_t* data, std::size_t size) {
    MemoryByteSource source(data, size);
    auto parsed = std::make_shared<OgfModelData>(parseOgf(source));
    requireConsistent(*parsed);
    // Every report in words, and the "ident" messages, as the front ends walk them.
    for (const OgfReport& report : parsed->Reports)
        (void)ogfReportText(report);
    if (ogfFormatIdents(*parsed).size() > kMaxOgfFormatMessages)
        __builtin_trap();
    AnyTexture textures;
    TOGFModel model;
    model.bind(std::move(parsed), textures);
    requireDrawable(model);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    load(data, size);
    if (size > 0 && data[0] == 'P') {
        std::vector<std::uint8_t> model = builtInModel();
        for (std::size_t at = 1; at + 6 <= size; at += 6) {
            const std::size_t offset = (data[at] | data[at + 1] << 8) % (model.size() - 3);
            for (std::size_t i = 0; i < 4; ++i) {
                model[offset + i] = data[at + 2 + i];
            }
        }
        load(model.data(), model.size());
    }
    return 0;
}
