#include "scene/ogf_model.h"

#include "io/byte_source.h"
#include "scene/texture_provider.h"

#include <algorithm>
#include <stdexcept>

// The GL textures named in Materials belong to the texture set that handed them out, which
// deletes them when the model is replaced or the context ends.
TOGFModel::~TOGFModel() = default;

LoadResult TOGFModel::LoadFromFile(const std::string& fileName, const std::string& texturePath,
                                   TextureProvider& textures) {
    auto data = std::make_shared<OgfModelData>(parseOgfFile(fileName));
    LoadResult result;
    static_cast<ReadStatus&>(result) = *data;
    result.ModelHeader = data->ModelHeader;
    if (result.ok()) {
        textures.setRoot(texturePath);
        bind(std::move(data), textures);
    }
    return result;
}

void TOGFModel::loadFromSource(ByteSource& source, const std::string& texturePath,
                               TextureProvider& textures) {
    auto data = std::make_shared<OgfModelData>(parseOgf(source));
    textures.setRoot(texturePath);
    bind(std::move(data), textures);
}

void TOGFModel::bind(std::shared_ptr<const OgfModelData> data, TextureProvider& textures,
                     bool drawArrays) {
    Data = std::move(data);
    const std::vector<OgfMesh>& meshes = Data->Meshes;
    // A texture is asked for wherever the reader got as far as the name, as the file goes; the
    // last accepted mesh of an entry is the one that stays there.
    std::vector<std::uint32_t> names(meshes.size(), 0);
    for (const OgfReport& report : Data->Reports) {
        if (report.What == OgfReport::Kind::Warning || !report.Mesh.HaveName)
            continue;
        const MeshReadEvent& event = report.Mesh;
        const std::uint32_t name = textures.meshTexture(event.TextureName);
        if (event.Slot >= 0 && static_cast<std::size_t>(event.Slot) < names.size())
            names[static_cast<std::size_t>(event.Slot)] = name;
    }
    try {
        if (Materials.size() < meshes.size())
            Materials.resize(meshes.size());
        for (std::size_t i = 0; i < meshes.size(); ++i) {
            if (drawArrays)
                buildMaterial(meshes[i], Materials[i]);
            else
                describeMaterial(meshes[i], Materials[i]);
            Materials[i].Texture = names[i];
            MeshCount = static_cast<std::int32_t>(i + 1);
        }
    } catch (const std::bad_alloc&) {
        // The meshes made so far stay drawable.
    } catch (const std::length_error&) {
    }
}

void buildRenderVertices(const float* positions, const float* uvs, std::size_t count,
                         TRenderVertex* out) {
    // The texture's rows run the other way in GL.
    for (std::size_t i = 0; i < count; ++i)
        out[i] = TRenderVertex{positions[3 * i], positions[3 * i + 1], positions[3 * i + 2],
                               uvs[2 * i], -uvs[2 * i + 1]};
}

void buildMaterial(const OgfMesh& mesh, TMaterial& material) {
    const auto count = static_cast<std::size_t>(mesh.VertexCount);
    material.Vertices.resize(count + 1);
    buildRenderVertices(mesh.Positions.data(), mesh.Uvs.data(), count, material.Vertices.data());
    // The extra vertex: zero, with V the negation of 0; its normal zero too.
    material.Vertices[count] = TRenderVertex{0.0f, 0.0f, 0.0f, 0.0f, -0.0f};
    material.Normals.clear();
    if (!mesh.Normals.empty()) {
        material.Normals.resize((count + 1) * 3);
        std::copy(mesh.Normals.begin(), mesh.Normals.end(), material.Normals.begin());
        std::fill(material.Normals.end() - 3, material.Normals.end(), 0.0f);
    }
    const auto drawn = static_cast<std::size_t>(mesh.DrawnCount);
    material.Indices.resize(drawn + 1);
    const std::uint16_t* const from = mesh.Indices.data() + mesh.DrawnFirst;
    std::uint32_t* const to = material.Indices.data();
    for (std::size_t i = 0; i < drawn; ++i)
        to[i] = from[i];
    to[drawn] = 0;
    describeMaterial(mesh, material);
}

void describeMaterial(const OgfMesh& mesh, TMaterial& material) {
    material.VertexCount = mesh.VertexCount;
    material.IndexCount = mesh.DrawnCount;
    material.StoredIndexCount = mesh.StoredIndexCount;
    material.IndexMax = mesh.IndexMax;
    material.Format = mesh.Format;
    material.TextureName = mesh.TextureName;
    material.ShaderName = mesh.ShaderName;
}
