#include "cli/level_info.h"

#include "cli/json.h"
#include "cli/options.h"
#include "cli/support.h"
#include "gamedata/shader_library.h"
#include "viewer/level_summary.h"
#include "viewer/viewer_core.h"

#include <sstream>

namespace {

void writeTriple(std::ostream& out, const float* values) {
    out << '[' << jsonNumber(values[0]) << ", " << jsonNumber(values[1]) << ", "
        << jsonNumber(values[2]) << ']';
}

template <typename T, typename Write>
void writeList(std::ostream& out, const std::vector<T>& items, Write write) {
    out << '[';
    const char* separator = "";
    for (const T& item : items) {
        out << separator;
        write(item);
        separator = ", ";
    }
    out << ']';
}

} // namespace

LevelReport collectLevelInfo(const std::string& path,
                             const std::vector<std::string>& textureFolders,
                             std::shared_ptr<TextureFolderIndex> index) {
    return collectLevelInfo(openDocument(path), textureFolders, std::move(index));
}

LevelReport collectLevelInfo(OpenedDocument document,
                             const std::vector<std::string>& textureFolders,
                             std::shared_ptr<TextureFolderIndex> index) {
    LevelReport report;
    report.File = document.Path;
    if (document.Kind != DocumentKind::Level) {
        report.Status = ReadStatus::NotFound;
        report.Reason = "no level at " + document.Path;
        report.Entries.add({ReportKind::Error, ReportTopic::LevelNotOpened, document.Path,
                            {report.Reason}, report.Status});
        return report;
    }
    // Bound as the window binds it, by a core with no GL: textures looked up, never uploaded.
    ViewerSession session;
    session.TextureFolders = textureFolders;
    session.LookUpWithoutFolders = false;
    session.NameIndex = std::move(index);
    session.UploadTextures = false;
    session.Wording = MessageWording::CommandLine;
    std::ostringstream unused; // the command line tells a level's report itself
    StreamMessageSink messages(unused);
    ViewerCore core(messages, std::move(session));
    const LoadResult loaded = core.openDocument(std::move(document));
    report.Status = loaded.Status;
    report.Reason = loaded.Reason;
    report.Entries = core.report();
    if (loaded.ok() && core.Viewer.level())
        report.Scene = std::move(*core.Viewer.level());
    return report;
}

void writeLevelInfoText(const LevelReport& report, std::ostream& out) {
    out << "level: " << printable(report.File) << '\n';
    if (report.Status != ReadStatus::Ok) {
        out << levelStatusWord(report.Status) << ": " << printable(report.Reason) << '\n';
        return;
    }
    out << describeLevel(report.Scene);
    for (const LevelTextureEntry& texture : report.Scene.Textures) {
        out << (texture.Lightmap ? "lightmap " : "texture ") << printable(texture.Texture) << ": "
            << texture.Status;
        if (!texture.Path.empty())
            out << " (" << printable(texture.Path) << ')';
        out << '\n';
    }
}

void writeLevelInfoJson(const LevelReport& report, std::ostream& out, const std::string* status) {
    const LevelScene& scene = report.Scene;
    const LevelData& level = scene.Data;
    out << "{\"file\": " << jsonString(report.File) << ", \"kind\": \"level\"";
    if (status)
        out << ", \"status\": " << jsonString(*status);
    if (report.Status != ReadStatus::Ok) {
        out << ", \"error\": " << jsonString(report.Reason)
            << ", \"shaders\": [], \"vertex_buffers\": [], \"index_buffers\": [], \"visuals\": [], "
               "\"drawn_triangles\": 0, \"bounds\": null, \"textures\": [], \"warnings\": []}\n";
        return;
    }
    out << ", \"version\": " << level.Version << ", \"shaders\": ";
    writeList(out, level.Shaders, [&](const LevelShader& shader) {
        out << "{\"shader\": " << jsonString(shader.EngineShader) << ", \"textures\": ";
        writeList(out, shader.Textures, [&](const std::string& name) { out << jsonString(name); });
        out << '}';
    });
    out << ", \"vertex_buffers\": ";
    writeList(out, level.VertexBuffers, [&](const LevelVertexBuffer& buffer) {
        out << "{\"vertex_count\": " << buffer.VertexCount << ", \"stride\": " << buffer.Stride
            << ", \"elements\": ";
        writeList(out, buffer.Elements, [&](const LevelVertexElement& element) {
            out << jsonString(vertexElementText(element));
        });
        out << '}';
    });
    out << ", \"index_buffers\": ";
    writeList(out, level.IndexBuffers, [&](const LevelIndexBuffer& buffer) {
        out << "{\"index_count\": " << buffer.Indices.size() << '}';
    });
    out << ", \"visuals\": [";
    for (std::size_t i = 0; i < level.Visuals.size(); ++i) {
        const LevelVisual& visual = level.Visuals[i];
        out << (i ? ", " : "") << "{\"index\": " << i << ", \"type\": "
            << jsonString(levelVisualTypeWord(visual.Type)) << ", \"shader\": " << visual.Shader;
        if (visual.HasGeometry) {
            out << ", \"vertex_buffer\": " << visual.VertexBuffer
                << ", \"vertex_offset\": " << visual.VertexOffset
                << ", \"vertex_count\": " << visual.VertexCount
                << ", \"index_buffer\": " << visual.IndexBuffer
                << ", \"index_offset\": " << visual.IndexOffset
                << ", \"index_count\": " << visual.IndexCount;
        } else {
            out << ", \"vertex_buffer\": null, \"vertex_offset\": null, \"vertex_count\": null, "
                   "\"index_buffer\": null, \"index_offset\": null, \"index_count\": null";
        }
        out << ", \"drawn\": " << (visual.Drawn ? "true" : "false") << '}';
    }
    out << "], \"drawn_triangles\": " << scene.DrawnTriangles << ", \"bounds\": ";
    if (scene.HasBounds) {
        out << "{\"min\": ";
        writeTriple(out, scene.BoundsMin);
        out << ", \"max\": ";
        writeTriple(out, scene.BoundsMax);
        out << '}';
    } else {
        out << "null";
    }
    out << ", \"textures\": ";
    writeList(out, scene.Textures, [&](const LevelTextureEntry& texture) {
        out << "{\"texture\": " << jsonString(texture.Texture)
            << ", \"texture_path\": " << jsonString(texture.Path)
            << ", \"texture_found\": " << (texture.Found ? "true" : "false")
            << ", \"texture_status\": " << jsonString(texture.Status) << '}';
    });
    out << ", \"warnings\": ";
    writeList(out, level.Warnings, [&](const std::string& warning) { out << jsonString(warning); });
    out << "}\n";
}

std::string levelStatusName(const LevelReport& report) {
    switch (report.Status) {
    case ReadStatus::Ok: return "ok";
    case ReadStatus::NotFound: return "missing";
    case ReadStatus::CannotOpen: return "unreadable";
    default: return levelStatusWord(report.Status);
    }
}

int runLevelInfo(const CliOptions& options, const std::string& settingsPath,
                 OpenedDocument document, std::ostream& out, std::ostream& err) {
    const LevelReport report =
        collectLevelInfo(std::move(document), chooseTextureFolders(options, settingsPath));
    // A level that is not there or does not open gives no report at all.
    if (exitStatusOf(report.Entries) == kExitNoInput)
        return tellErrors(report.Entries, err);
    if (options.Json)
        writeLevelInfoJson(report, out);
    else
        writeLevelInfoText(report, out);
    if (!out.flush()) {
        Report lost;
        lost.add({ReportKind::Error, ReportTopic::OutputLost});
        return tellErrors(lost, err);
    }
    for (const ReportEntry& entry : report.Entries)
        if (entry.Kind == ReportKind::Warning)
            err << "moxtrel: " << printable(entryWords(entry, MessageWording::CommandLine).render())
                << '\n';
    return tellErrors(report.Entries, err);
}
