/*
 * Writes the text that describes whatever the viewer is showing. A level takes precedence and is
 * handed to describeLevel; otherwise a shown model is told mesh by mesh with running totals,
 * followed by its bones and motions, the motion files not found and a shader library warning. The
 * core is only read, so the text is a snapshot: textures or motions that arrive later need a new
 * call.
 */
#include "viewer/model_summary.h"

#include "common/game_text.h"
#include "viewer/level_summary.h"

#include "viewer/viewer_core.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {

std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string plural(long long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Three cases without a loaded texture are told apart: no record at all, a record whose lookup was
// not made, and a lookup that did not end in Ok. The last two give the record's reason.
std::string textureLine(const TextureRecord* record) {
    if (!record)
        return "not asked";
    if (!record->LookedUp)
        return "not looked up: " + record->Reason;
    if (record->Status == ReadStatus::Ok)
        return "loaded";
    return std::string(textureStatusWord(record->Status)) + ": " + record->Reason;
}

std::string formatText(std::uint32_t format) {
    char text[16];
    // "0x", eight digits and the closing zero take 11 of the 16 bytes.
    std::snprintf(text, sizeof text, "0x%08" PRIX32, format);
    return text;
}

} // namespace

std::string describeModel(const ViewerCore& core) {
    // At most ten of a level's warnings are written out; the rest are only counted.
    if (core.levelShown())
        return fileNameOf(core.Viewer.level()->Folder) + "\n" + describeLevel(*core.Viewer.level(), 10);
    const TOGFModel* model = core.Viewer.model();
    if (!core.Viewer.ModelShown || !model)
        return "no model shown\n";
    std::string text = fileNameOf(core.CurrentFile) + "\n";
    const std::size_t meshes = static_cast<std::size_t>(std::clamp<long long>(
        model->MeshCount, 0, static_cast<long long>(model->Materials.size())));
    long long vertices = 0;
    long long triangles = 0;
    for (std::size_t m = 0; m < meshes; ++m) {
        const TMaterial& mesh = model->Materials[m];
        // Negative counts are taken as 0, so that they cannot lower the totals.
        const long long meshVertices = std::max<std::int32_t>(mesh.VertexCount, 0);
        const long long meshTriangles = std::max<std::int32_t>(mesh.IndexCount, 0) / 3;
        const TextureRecord* record = core.textures().findTexture(mesh.TextureName);
        // Meshes are numbered from 1 in the text, as in the animator's skin warnings.
        text += "mesh " + std::to_string(m + 1) + ": " +
                (mesh.TextureName.empty() ? std::string("(none)") : gameText(mesh.TextureName)) +
                "\n";
        text += "  texture: " + textureLine(record) + "\n";
        text += "  " + plural(meshVertices, "vertex", "vertices") + ", " +
                plural(meshTriangles, "triangle", "triangles") + "\n";
        text += "  format " + formatText(mesh.Format) + "\n";
        text += "  shader: " +
                (mesh.ShaderName.empty() ? std::string("(none)") : gameText(mesh.ShaderName)) +
                ", " + drawModeText(mesh.Draw) + "\n";
        vertices += meshVertices;
        triangles += meshTriangles;
    }
    text += "total: " + plural(static_cast<long long>(meshes), "mesh", "meshes") + ", " +
            plural(vertices, "vertex", "vertices") + ", " +
            plural(triangles, "triangle", "triangles") + "\n";
    const ModelAnimator& animator = core.Animator;
    if (!animator.skeleton().empty())
        text += plural(static_cast<long long>(animator.skeleton().bones.size()), "bone", "bones") +
                ", " +
                plural(static_cast<long long>(animator.motions().size()), "motion", "motions") +
                "\n";
    if (!animator.animation().missing.empty()) {
        text += "missing motion files:\n";
        // An entry with no tried path reads "name (not looked up)"; one with a path and a reason
        // reads "name (path: reason)".
        for (const MissingMotionFile& missing : animator.animation().missing)
            text += "  " + missing.reference + " (" +
                    (missing.tried.empty() ? std::string("not looked up") : missing.tried) +
                    (missing.reason.empty() ? std::string() : ": " + missing.reason) + ")\n";
    }
    // The shown model's own shader library warning, from what opening it reported.
    for (const ReportEntry& entry : core.report()) {
        // The report can hold entries on other topics or paths, so both must match; only the first
        // match is written.
        if (entry.Topic == ReportTopic::ShaderLibrary && entry.Path == core.CurrentFile) {
            text += "warning: " + entryWords(entry, MessageWording::CommandLine).render() + "\n";
            break;
        }
    }
    return text;
}
