/*
 * Builds the plain-text account of a loaded level: version, buffer counts, visuals by type, what
 * is drawn, textures and lightmaps found or missing, then the reader's warnings. The counts of
 * what the level holds come from scene.Data, while the drawn and texture counts come from the
 * scene around it. Nothing in the scene is changed.
 */
#include "viewer/level_summary.h"

#include "scene/level_scene.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

std::string describeLevel(const LevelScene& scene, std::size_t maxWarnings) {
    const LevelData& level = scene.Data;
    std::string text = "level version " + std::to_string(level.Version) + "\n";
    text += counted(level.Shaders.size(), "shader", "shaders") + ", " +
            counted(level.VertexBuffers.size(), "vertex buffer", "vertex buffers") + ", " +
            counted(level.IndexBuffers.size(), "index buffer", "index buffers") + "\n";
    std::map<std::string, std::size_t> byType;
    for (const LevelVisual& visual : level.Visuals) {
        ++byType[levelVisualTypeWord(visual.Type)];
    }
    std::vector<std::pair<std::string, std::size_t>> types(byType.begin(), byType.end());
    // The map hands the types over in alphabetical order, and the stable sort keeps that order
    // between equal counts.
    std::stable_sort(types.begin(), types.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    text += counted(level.Visuals.size(), "visual", "visuals");
    const char* separator = ": ";
    for (const auto& [type, count] : types) {
        text += separator + std::to_string(count) + " " + type;
        separator = ", ";
    }
    text += "\n";
    text += "drawn: " + counted(scene.Items.size(), "visual", "visuals") + ", " +
            counted(scene.DrawnTriangles, "triangle", "triangles") + "\n";
    text += "textures: " + std::to_string(scene.texturesFound(false)) + " found, " +
            std::to_string(scene.texturesMissing(false)) + " missing\n";
    text += "lightmaps: " + std::to_string(scene.texturesFound(true)) + " found, " +
            std::to_string(scene.texturesMissing(true)) + " missing\n";
    for (std::size_t w = 0; w < level.Warnings.size(); ++w) {
        // With 13 warnings and maxWarnings 10, ten are printed and w reaches 10, so the last line
        // reads "3 more warnings"; with maxWarnings 0 only the count appears.
        if (w == maxWarnings) {
            text += counted(level.Warnings.size() - w, "more warning", "more warnings") + "\n";
            break;
        }
        text += "warning: " + level.Warnings[w] + "\n";
    }
    return text;
}
