// A level as the glTF writer takes it: the drawn visuals of each shader gathered into one mesh,
// a range several visuals draw written once and placed by a node each.
#include "scene/level_scene.h"
#include "export/export_scene.h"

#include <array>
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
    bool Merged = false; // some visual's range was drawn once and joined Geometry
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

// Whether a tree's matrix is a turn, a scale along its own axes and a move, as a glTF node's
// matrix must be: its axes finite, of some length and at right angles.
bool placeableByNode(const float* m) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m[i]))
            return false;
    double length[3];
    for (int a = 0; a < 3; ++a) {
        const float* axis = m + 4 * a;
        length[a] = std::sqrt(double(axis[0]) * axis[0] + double(axis[1]) * axis[1] +
                              double(axis[2]) * axis[2]);
        if (!(length[a] > 1e-6))
            return false;
    }
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b) {
            const float* x = m + 4 * a;
            const float* y = m + 4 * b;
            const double dot = double(x[0]) * y[0] + double(x[1]) * y[1] + double(x[2]) * y[2];
            if (std::fabs(dot) > 1e-4 * length[a] * length[b])
                return false;
        }
    return true;
}

// The triangles an item draws: the same buffer, vertex offset and indices draw the same
// geometry, whichever visual draws them.
using RangeKey = std::tuple<const LevelVertexBuffer*, std::uint32_t, const std::uint16_t*,
                            std::uint32_t>;

RangeKey rangeOf(const LevelDrawItem& item) {
    return RangeKey(item.Buffer, item.VertexOffset, item.Indices, item.IndexCount);
}

// One range drawn by several visuals: written once, placed by a node each.
struct SharedRange {
    std::shared_ptr<ExportGeometry> Geometry = std::make_shared<ExportGeometry>();
    std::vector<std::array<float, 16>> Placements;
};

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

    using GroupKey = std::tuple<std::uint32_t, bool, bool>;
    const auto groupOf = [&](const LevelDrawItem& item) {
        const LevelVertexBuffer& vb = *item.Buffer;
        const std::size_t vertices = vb.Positions.size() / 3;
        const bool normals = vb.hasNormals() && vertices > 0;
        const bool lightmapUvs = vb.LightmapUvs.size() == vertices * 2 && vertices > 0;
        return GroupKey(data.Visuals[item.Visual].Shader, normals, lightmapUvs);
    };
    const auto shareable = [](const LevelDrawItem& item) {
        return !item.Transform || placeableByNode(item.Transform);
    };
    // How many visuals of one group draw each range: a range drawn once joins its group's mesh,
    // one drawn more often is written once and placed by a node per visual, so the file grows
    // with the level's distinct geometry, not with the visuals that repeat it.
    std::map<std::pair<GroupKey, RangeKey>, std::size_t> drawnTimes;
    for (const LevelDrawItem& item : level.Items)
        if ((item.Draw.Mode != DrawMode::Effect || effects) && shareable(item))
            ++drawnTimes[{groupOf(item), rangeOf(item)}];

    // By shader, then by the attributes the layout gives.
    std::map<GroupKey, Group> groups;
    std::map<std::pair<GroupKey, RangeKey>, SharedRange> shared;
    std::map<GroupKey, std::vector<SharedRange*>> sharedOrder; // by first appearance
    std::vector<std::int64_t> slotOf;
    for (const LevelDrawItem& item : level.Items) {
        if (item.Draw.Mode == DrawMode::Effect && !effects)
            continue;
        const GroupKey key = groupOf(item);
        const auto [shader, normals, lightmapUvs] = key;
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
        const auto times = drawnTimes.find({key, rangeOf(item)});
        if (!shareable(item) || times == drawnTimes.end() || times->second < 2) {
            appendItem(item, normals, lightmapUvs, *found->second.Geometry, slotOf);
            found->second.Merged = true;
            continue;
        }
        auto [range, first] = shared.try_emplace({key, rangeOf(item)});
        if (first) {
            // In the buffer's own frame: the nodes place it.
            LevelDrawItem unplaced = item;
            unplaced.Transform = nullptr;
            appendItem(unplaced, normals, lightmapUvs, *range->second.Geometry, slotOf);
            sharedOrder[key].push_back(&range->second);
        }
        std::array<float, 16> placement{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
        if (item.Transform)
            std::copy(item.Transform, item.Transform + 16, placement.begin());
        range->second.Placements.push_back(placement);
    }
    for (auto& [key, group] : groups) {
        ExportMesh mesh;
        mesh.Name = group.Name;
        mesh.Lightmaps = group.Lightmaps;
        mesh.Draw = group.Draw;
        mesh.TexturePath = group.TexturePath;
        if (group.Merged) {
            ExportMesh merged = mesh;
            merged.Geometry = std::move(group.Geometry);
            scene.Meshes.push_back(std::move(merged));
        }
        for (SharedRange* range : sharedOrder[key]) {
            ExportMesh placed = mesh;
            placed.Geometry = std::move(range->Geometry);
            placed.Placements = std::move(range->Placements);
            scene.Meshes.push_back(std::move(placed));
        }
    }
    return scene;
}
