/*
 * Reports on a game level for the command line: how reading it went, what it holds and which
 * textures were found. collectLevelInfo runs the document through a ViewerCore told not to upload
 * textures and keeps the status, messages and scene in a LevelReport, which outlives that core.
 * The two writers only read this report, and they check Status before touching the scene.
 * runLevelInfo ties the steps together: it picks the texture folders, collects, writes to out,
 * checks that stream, and then puts warnings and a hint on err.
 */
#include "cli/level_info.h"

#include "cli/info.h"
#include "cli/json.h"
#include "cli/options.h"
#include "cli/support.h"
#include "common/game_text.h"
#include "gamedata/shader_library.h"
#include "viewer/level_summary.h"
#include "viewer/viewer_core.h"

#include <sstream>

namespace {

// values must point at three floats. None of the items is a key and value pair, so the braces give
// an array and not an object.
JsonValue triple(const float* values) {
    return {values[0], values[1], values[2]};
}

// Names from the level's files, as text.
std::vector<std::string> gameNames(const std::vector<std::string>& names) {
    std::vector<std::string> text;
    text.reserve(names.size());
    for (const std::string& name : names)
        text.push_back(gameText(name));
    return text;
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
    // The path is copied now because document is moved into the core further down.
    report.File = document.Path;
    // A document of another kind counts as not found. The reason goes into an error entry as well,
    // because runLevelInfo takes its exit status and messages from the entries.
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
    // Declared after unused and messages, so that the stream and the sink outlast the core that is
    // given them.
    ViewerCore core(messages, std::move(session));
    const LoadResult loaded = core.openDocument(std::move(document));
    report.Status = loaded.Status;
    report.Reason = loaded.Reason;
    report.Entries = core.report();
    // A level read that has nothing to draw keeps its description; its reason goes with it.
    for (const ReportEntry& entry : report.Entries)
        if (loaded.ok() && entry.Topic == ReportTopic::LevelNotOpened && !entry.Args.empty()) {
            // Status stays Ok here; the flag alone tells this case apart, and levelStatusName
            // turns the two into "no mesh". If several entries match, the last reason stands.
            report.NothingToDraw = true;
            report.Reason = entry.Args.front();
        }
    // The scene is moved out since the core ends with this function; without a level, Scene stays
    // as it was default-made.
    if (loaded.ok() && core.Viewer.level())
        report.Scene = std::move(*core.Viewer.level());
    return report;
}

void writeLevelInfoText(const LevelReport& report, std::ostream& out) {
    out << "level: " << printable(report.File) << '\n';
    // A failed read stops here, before the scene is described. NothingToDraw does not stop it:
    // Status is Ok then, and the reason is left to the report's entries.
    if (report.Status != ReadStatus::Ok) {
        out << levelStatusWord(report.Status) << ": " << printable(report.Reason) << '\n';
        return;
    }
    out << describeLevel(report.Scene);
    // Gives lines of the form "texture NAME: STATUS (PATH)"; with an empty path the brackets go
    // too.
    for (const LevelTextureEntry& texture : report.Scene.Textures) {
        out << (texture.Lightmap ? "lightmap " : "texture ") << printable(gameText(texture.Texture))
            << ": " << texture.Status;
        if (!texture.Path.empty())
            out << " (" << printable(texture.Path) << ')';
        out << '\n';
    }
}

void writeLevelInfoJson(const LevelReport& report, std::ostream& out, const std::string* status) {
    const LevelScene& scene = report.Scene;
    const LevelData& level = scene.Data;
    // Members come out in the order they are set, so moving a statement below changes the output.
    JsonValue json = {{"file", report.File}, {"kind", "level"}};
    if (status)
        json["status"] = *status;
    if (report.Status != ReadStatus::Ok) {
        // A level that could not be read reports the same members, empty.
        json["error"] = report.Reason;
        for (const char* list : {"shaders", "vertex_buffers", "index_buffers", "visuals"})
            json[list] = JsonValue::array();
        json["drawn_triangles"] = 0;
        json["bounds"] = nullptr;
        json["textures"] = JsonValue::array();
        json["warnings"] = JsonValue::array();
        writeJsonLine(out, json);
        return;
    }
    // This level was read, so its error stands beside the full description instead of replacing
    // it.
    if (report.NothingToDraw)
        json["error"] = report.Reason;
    json["version"] = level.Version;
    JsonValue shaders = JsonValue::array();
    for (const LevelShader& shader : level.Shaders)
        shaders.push_back(
            {{"shader", gameText(shader.EngineShader)}, {"textures", gameNames(shader.Textures)}});
    json["shaders"] = std::move(shaders);
    JsonValue vertexBuffers = JsonValue::array();
    for (const LevelVertexBuffer& buffer : level.VertexBuffers) {
        JsonValue elements = JsonValue::array();
        for (const LevelVertexElement& element : buffer.Elements)
            elements.push_back(vertexElementText(element));
        vertexBuffers.push_back({{"vertex_count", buffer.VertexCount},
                                 {"stride", buffer.Stride},
                                 {"elements", std::move(elements)}});
    }
    json["vertex_buffers"] = std::move(vertexBuffers);
    JsonValue indexBuffers = JsonValue::array();
    for (const LevelIndexBuffer& buffer : level.IndexBuffers)
        indexBuffers.push_back({{"index_count", buffer.Indices.size()}});
    json["index_buffers"] = std::move(indexBuffers);
    JsonValue visuals = JsonValue::array();
    for (std::size_t i = 0; i < level.Visuals.size(); ++i) {
        const LevelVisual& visual = level.Visuals[i];
        JsonValue entry = {
            {"index", i}, {"type", levelVisualTypeWord(visual.Type)}, {"shader", visual.Shader}};
        // A visual without geometry of its own has none of these, as null.
        const auto geometry = [&](std::uint32_t value) {
            // Null and not 0, because 0 can also be a real buffer number or offset. The key is set
            // either way, so each visual has the same members.
            return visual.HasGeometry ? JsonValue(value) : JsonValue();
        };
        entry["vertex_buffer"] = geometry(visual.VertexBuffer);
        entry["vertex_offset"] = geometry(visual.VertexOffset);
        entry["vertex_count"] = geometry(visual.VertexCount);
        entry["index_buffer"] = geometry(visual.IndexBuffer);
        entry["index_offset"] = geometry(visual.IndexOffset);
        entry["index_count"] = geometry(visual.IndexCount);
        entry["drawn"] = visual.Drawn;
        visuals.push_back(std::move(entry));
    }
    json["visuals"] = std::move(visuals);
    json["drawn_triangles"] = scene.DrawnTriangles;
    json["bounds"] = scene.HasBounds ? JsonValue{{"min", triple(scene.BoundsMin)},
                                                 {"max", triple(scene.BoundsMax)}}
                                     : JsonValue();
    JsonValue textures = JsonValue::array();
    for (const LevelTextureEntry& texture : scene.Textures)
        textures.push_back({{"texture", gameText(texture.Texture)},
                            {"texture_path", texture.Path},
                            {"texture_found", texture.Found},
                            {"texture_status", texture.Status}});
    json["textures"] = std::move(textures);
    json["warnings"] = level.Warnings;
    writeJsonLine(out, json);
}

// NothingToDraw matters only when Status is Ok. NotFound and CannotOpen get words of their own
// here; the other codes share levelStatusWord with the text report.
std::string levelStatusName(const LevelReport& report) {
    switch (report.Status) {
    case ReadStatus::Ok:
        return report.NothingToDraw ? "no mesh" : "ok";
    case ReadStatus::NotFound:
        return "missing";
    case ReadStatus::CannotOpen:
        return "unreadable";
    default:
        return levelStatusWord(report.Status);
    }
}

int runLevelInfo(const CliOptions& options, const std::string& settingsPath,
                 OpenedDocument document, std::ostream& out, std::ostream& err) {
    const std::vector<std::string> folders = chooseTextureFolders(options, settingsPath);
    const LevelReport report = collectLevelInfo(std::move(document), folders);
    // A level that is not there or does not open gives no report at all.
    if (exitStatusOf(report.Entries) == kExitNoInput)
        return tellErrors(report.Entries, err);
    if (options.Json)
        writeLevelInfoJson(report, out);
    else
        writeLevelInfoText(report, out);
    // A stream keeps its failed state, so one check after flushing covers the earlier writes too.
    // If output is lost, that error alone is told and decides the result.
    if (!out.flush()) {
        Report lost;
        lost.add({ReportKind::Error, ReportTopic::OutputLost});
        return tellErrors(lost, err);
    }
    // Only warnings are written here; the entries as a whole go to tellErrors at the end, whose
    // result is the exit status.
    for (const ReportEntry& entry : report.Entries)
        if (entry.Kind == ReportKind::Warning)
            err << "moxtrel: " << printable(entryWords(entry, MessageWording::CommandLine).render())
                << '\n';
    // A level with nothing to draw asks for no texture.
    for (const LevelTextureEntry& texture : report.Scene.Textures)
        if (texture.Status == "missing" && !report.NothingToDraw) {
            // One hint serves all the missing textures, hence the break.
            err << missingTexturesHint(folders);
            break;
        }
    return tellErrors(report.Entries, err);
}
