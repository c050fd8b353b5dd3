// A level as the glTF writer takes it: the drawn visuals of each shader gathered into one mesh.
#include "scene/level_scene.h"
#include "export/export_scene.h"

#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace {

// The visuals of one shader whose layouts give the same attributes.
struct Group {
    std::string Name;
    ShaderDraw Draw;
    std::string TexturePath;
    std::vector<std::string> Lightmaps;
    std::shared_ptr<ExportGeometry> Geometry = std::make_shared<ExportGeometry>();
};

// Appends the item's drawn triangles to geometry, each vertex they use once (a coarser window's
// vertices stay out), placed by the item's matrix when it has one.
void appendItem(const LevelDrawItem& item, bool normals, bool lightmapUvs,
                ExportGeometry& geometry, std::vector<std::int64_t>& slotOf) {
    const LevelVertexBuffer& vb = *item.Buffer;
    const std::size_t first = item.VertexOffset;
    const float* m = item.Transform;
    std::uint32_t largest = 0;
    for (std::uint32_t i = 0; i < item.IndexCount; ++i)
        largest = std::max<std::uint32_t>(largest, item.Indices[i]);
    slotOf.assign(std::size_t{largest} + 1, -1);
    for (std::uint32_t i = 0; i < item.IndexCount; ++i) {
        const std::uint16_t index = item.Indices[i];
        std::int64_t& slot = slotOf[index];
        if (slot < 0) {
            slot = static_cast<std::int64_t>(geometry.Positions.size() / 3);
            const std::size_t v = first + index;
            const float* p = &vb.Positions[3 * v];
            if (m) {
                // A point is the row vector [x y z 1] times the matrix.
                for (int c = 0; c < 3; ++c)
                    geometry.Positions.push_back(p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] +
                                                 m[12 + c]);
            } else {
                geometry.Positions.insert(geometry.Positions.end(), p, p + 3);
            }
            if (normals) {
                float n[3];
                vb.normal(v, n);
                if (m) {
                    // Turned by the matrix's upper 3 x 3, whose scale is taken out again.
                    float turned[3];
                    for (int c = 0; c < 3; ++c)
                        turned[c] = n[0] * m[c] + n[1] * m[4 + c] + n[2] * m[8 + c];
                    const float length = std::sqrt(turned[0] * turned[0] + turned[1] * turned[1] +
                                                   turned[2] * turned[2]);
                    for (float& value : turned)
                        value = length > 0.0f ? value / length : value;
                    geometry.Normals.insert(geometry.Normals.end(), turned, turned + 3);
                } else {
                    geometry.Normals.insert(geometry.Normals.end(), n, n + 3);
                }
            }
            if (vb.Uvs.size() >= 2 * (v + 1)) {
                geometry.Uvs.insert(geometry.Uvs.end(), &vb.Uvs[2 * v], &vb.Uvs[2 * v] + 2);
            } else {
                geometry.Uvs.insert(geometry.Uvs.end(), {0.0f, 0.0f});
            }
            if (lightmapUvs)
                geometry.LightmapUvs.insert(geometry.LightmapUvs.end(), &vb.LightmapUvs[2 * v],
                                            &vb.LightmapUvs[2 * v] + 2);
        }
        geometry.Indices.push_back(static_cast<std::uint32_t>(slot));
    }
}

} // namespace

ExportScene levelExportScene(const LevelScene& level, bool effects, const std::string& generator) {
    ExportScene scene;
    scene.Generator = generator;
    const LevelData& data = level.Data;
    // The file each base texture was found in.
    std::map<std::string, std::string> foundAt;
    for (const LevelTextureEntry& entry : level.Textures)
        if (!entry.Lightmap && entry.Found)
            foundAt.emplace(entry.Texture, entry.Path);

    // By shader, then by the attributes the layout gives.
    std::map<std::tuple<std::uint32_t, bool, bool>, Group> groups;
    std::vector<std::int64_t> slotOf;
    for (const LevelDrawItem& item : level.Items) {
        if (item.Draw.Mode == DrawMode::Effect && !effects)
            continue;
        const LevelVertexBuffer& vb = *item.Buffer;
        const std::size_t vertices = vb.Positions.size() / 3;
        const bool normals = vb.hasNormals() && vertices > 0;
        const bool lightmapUvs = vb.LightmapUvs.size() == vertices * 2 && vertices > 0;
        const std::uint32_t shader = data.Visuals[item.Visual].Shader;
        const auto key = std::make_tuple(shader, normals, lightmapUvs);
        auto found = groups.find(key);
        if (found == groups.end()) {
            Group group;
            group.Draw = item.Draw;
            if (shader < data.Shaders.size()) {
                const LevelShader& entry = data.Shaders[shader];
                group.Name = entry.base().empty() ? entry.Name : entry.base();
                const auto path = foundAt.find(entry.base());
                if (path != foundAt.end())
                    group.TexturePath = path->second;
                if (lightmapUvs)
                    group.Lightmaps = entry.lightmaps();
            }
            if (group.Name.empty())
                group.Name = "shader " + std::to_string(shader);
            found = groups.emplace(key, std::move(group)).first;
        }
        appendItem(item, normals, lightmapUvs, *found->second.Geometry, slotOf);
    }
    for (auto& [key, group] : groups) {
        ExportMesh mesh;
        mesh.Name = group.Name;
        mesh.Geometry = std::move(group.Geometry);
        mesh.Lightmaps = std::move(group.Lightmaps);
        mesh.Draw = group.Draw;
        mesh.TexturePath = group.TexturePath;
        scene.Meshes.push_back(std::move(mesh));
    }
    return scene;
}
