/*
 * Loads a model without a window and reports its meshes, textures and warnings as text or JSON.
 * runInfo has collectModelInfo fill a ModelInfo first and only then writes, so a model that cannot
 * be opened leaves the output untouched. During the load an InfoObserver keeps the read event of
 * each accepted mesh by its slot; afterwards each material is joined with the event of the same
 * index, and its texture is looked up. The observer and the loader share one message sink, whose
 * messages become the report's warnings.
 */
#include "app/cli_info.h"

#include "app/cli_json.h"
#include "app/cli_options.h"
#include "app/cli_support.h"
#include "input/camera_state.h"
#include "model/dds_image.h"
#include "model/mesh_read_observer.h"
#include "model/ogf_model.h"
#include "model/texture_file.h"
#include "model/texture_loader.h"
#include "model/texture_path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Tells each refused mesh and each warning of the reader as a warning, and remembers the texture
// name and vertex format of the mesh that went into each entry of the model.
class InfoObserver : public MeshReadObserver {
public:
    explicit InfoObserver(StreamMessageSink& messages) : m_messages(messages) {}

    void meshAccepted(const MeshReadEvent& event) override {
        // A negative slot means the mesh has no entry in the model, so there is nothing to
        // remember.
        if (event.Slot < 0)
            return;
        // Slots need not arrive in order: an event for slot 3 while one entry exists grows the
        // list to four, and entries 1 and 2 stay empty events until they are told. A second event
        // for a slot replaces the first.
        if (static_cast<std::size_t>(event.Slot) >= m_slots.size())
            m_slots.resize(static_cast<std::size_t>(event.Slot) + 1);
        m_slots[static_cast<std::size_t>(event.Slot)] = event;
    }

    void meshRefused(const MeshReadEvent& event) override {
        // The loader has told an unknown format through the messages already.
        if (event.Refusal == MeshRefusal::UnknownFormat)
            return;
        m_messages.warn(blockText(event.Block, event.Position) + " refused: " + reason(event));
    }

    void readWarning(const MeshReadWarning& warning) override {
        const std::string value = std::to_string(warning.Value);
        const std::string limit = std::to_string(warning.Limit);
        // There is no default case, so a new warning kind stays silent until it gets its own text
        // here.
        switch (warning.Kind) {
        case ReadWarningKind::SlideWindowOutside:
            m_messages.warn(blockText(warning.Block, warning.Position) +
                            ": its finest slide window ends at index " + value + ", past its " +
                            limit + " indices; the whole index block is drawn");
            return;
        case ReadWarningKind::SlideWindowBroken:
            m_messages.warn(blockText(warning.Block, warning.Position) +
                            ": its slide-window chunk is cut short or holds fewer windows than "
                            "it claims; the whole index block is drawn");
            return;
        case ReadWarningKind::TooManyBlocks:
            m_messages.warn("the file holds more than " + limit +
                            " mesh blocks; those after them are not read");
            return;
        case ReadWarningKind::TooDeep:
            m_messages.warn(blockText(warning.Block, warning.Position) +
                            ": groups nested more than " + limit +
                            " deep; the children of this one are not read");
            return;
        }
    }

    // The event of the mesh in entry index; an empty one when none was told.
    MeshReadEvent slot(int index) const {
        // A negative index turns into a huge unsigned number in the cast, so it too yields the
        // empty event.
        return static_cast<std::size_t>(index) < m_slots.size()
                   ? m_slots[static_cast<std::size_t>(index)]
                   : MeshReadEvent();
    }

private:
    static std::string blockText(int block, std::int64_t position) {
        return "mesh block " + std::to_string(block) + " at offset " + std::to_string(position);
    }

    static std::string reason(const MeshReadEvent& event) {
        const std::string value = std::to_string(event.Value);
        // Value means something different for each refusal: a length, a format, a count or an
        // index. CutShort and OutOfMemory leave it out of their text.
        switch (event.Refusal) {
        case MeshRefusal::CutShort:
            return "the file ends inside it";
        case MeshRefusal::BadNameLength:
            return "its texture name length " + value + " is out of range";
        case MeshRefusal::UnknownFormat:
            return "its vertex format " + value + " is unknown";
        case MeshRefusal::BadVertexCount:
            return "its vertex count " + value + " is negative or more than the file holds";
        case MeshRefusal::BadIndexCount:
            return "its index count " + value + " is negative or more than the file holds";
        case MeshRefusal::IndexOutOfRange:
            return "its index " + value + " names no vertex of the mesh";
        case MeshRefusal::TooLarge:
            // The limits are kept in bytes, and shifting right by 20 bits gives whole MiB:
            // 67108864 would show as 64.
            return "its count " + value + " needs more memory than the viewer gives a mesh (" +
                   std::to_string(kMaxOgfMeshBytes >> 20) + " MiB) or a model (" +
                   std::to_string(kMaxOgfModelBytes >> 20) + " MiB)";
        case MeshRefusal::OutOfMemory:
            return "there is not enough memory for its arrays";
        }
        // Reached only by a refusal that has no case above.
        return "it is broken";
    }

    // Held by reference, so the sink must outlive the observer; collectModelInfo declares it first
    // for that.
    StreamMessageSink& m_messages;
    std::vector<MeshReadEvent> m_slots;
};

// Where a texture name points in the folder, for the report when it resolves to nothing: the
// game's backslashes read as this system's separator.
std::string lookupPath(const std::string& folder, const std::string& fileName) {
    std::string path = folder;
    // A folder that already ends in either separator gets no second one. Folder "tex" with name
    // "act\wall.dds" gives "tex/act/wall.dds"; the replacement below covers the folder part as
    // well.
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    path += fileName;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Looks the texture up and decodes it as the viewer's texture loader does, without the upload.
void checkTexture(const std::string& folder, MeshInfo& mesh) {
    // Without a folder the path stays empty, and the text report then prints the state alone.
    if (folder.empty()) {
        mesh.TextureStatus = TextureState::NoFolder;
        return;
    }
    // The name in the model carries no extension, so it is added before the lookup.
    const std::string fileName = mesh.Texture + ".dds";
    std::string resolved;
    switch (resolveTexturePath(folder, fileName, resolved)) {
    // When nothing usable was resolved, the path reported is the one that was looked for, so the
    // reader can see where the file was expected.
    case TexturePathResult::NotFound:
        mesh.TexturePath = lookupPath(folder, fileName);
        mesh.TextureStatus = TextureState::NotFound;
        return;
    case TexturePathResult::Refused:
        mesh.TexturePath = lookupPath(folder, fileName);
        mesh.TextureStatus = TextureState::Refused;
        return;
    case TexturePathResult::Found:
        break;
    }
    // From here on the resolved path is reported, even when the file then proves unreadable or
    // does not decode.
    mesh.TexturePath = resolved;
    std::vector<std::uint8_t> bytes;
    if (readTextureFile(resolved, false, bytes) != TextureFileRead::Ok) {
        mesh.TextureStatus = TextureState::Unreadable;
        return;
    }
    // Zero means the image decoded; any other code is kept for textureStateText. The image library
    // has to be initialised by now, which collectModelInfo does before the first mesh whenever a
    // folder is given.
    mesh.DecodeError = loadDdsImage(bytes);
    mesh.TextureStatus = mesh.DecodeError == 0 ? TextureState::Ok : TextureState::BadImage;
}

// Joins two sources: the texture name and vertex format come from the read event, the counts,
// indices and vertices from the material. The caller must pass a pair that belongs to the same
// entry.
MeshInfo describeMesh(const TMaterial& material, const MeshReadEvent& read) {
    MeshInfo mesh;
    mesh.Texture = read.TextureName;
    mesh.VertexFormat = read.Format;
    mesh.VertexCount = material.VertexCount;
    mesh.IndexCount = material.IndexCount;
    mesh.StoredIndexCount = material.StoredIndexCount;
    // Only the first IndexCount indices are looked at. StoredIndexCount may differ, and indices
    // beyond IndexCount do not affect the maximum.
    for (std::int32_t i = 0; i < material.IndexCount; ++i)
        mesh.IndexMax = std::max(mesh.IndexMax, material.Indices[static_cast<std::size_t>(i)]);
    for (std::int32_t i = 0; i < material.VertexCount; ++i) {
        const TRenderVertex& v = material.Vertices[static_cast<std::size_t>(i)];
        // The order X, Y, Z, U, V is shared with kAxes in writeInfoText and with the bounds arrays
        // in the JSON; change them together.
        const float values[5] = {v.X, v.Y, v.Z, v.U, v.V};
        // The first vertex seeds both bounds, so the initial values of Min and Max play no part.
        // If U runs NaN, 0.25, 0.75, the bounds start as NaN and end as 0.25 and 0.75; only a
        // component that is NaN in every vertex stays NaN.
        for (int c = 0; c < 5; ++c) {
            // fmin and fmax pass over a NaN, so one bad vertex does not hide the others.
            mesh.Min[c] = i == 0 ? values[c] : std::fmin(mesh.Min[c], values[c]);
            mesh.Max[c] = i == 0 ? values[c] : std::fmax(mesh.Max[c], values[c]);
        }
    }
    return mesh;
}

std::string formatText(std::uint32_t format) {
    // Two characters for the prefix, eight digits and the closing zero make exactly 11. A format
    // of 255 becomes "0x000000FF".
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", format);
    return text;
}

// Serves the text report only; the JSON reduces the state to a true or false.
std::string textureStateText(const MeshInfo& mesh) {
    switch (mesh.TextureStatus) {
    case TextureState::NoFolder:
        return "no texture folder";
    case TextureState::NotFound:
        return "not found";
    case TextureState::Refused:
        return "refused: outside the texture folder, or not a regular file";
    case TextureState::Unreadable:
        return "cannot be read";
    case TextureState::BadImage:
        return "does not decode (image library error " + formatText(mesh.DecodeError) + ")";
    case TextureState::Ok:
        return "found";
    }
    return "";
}

} // namespace

// Returns false only when the file is missing or cannot be opened, with the reason on err and info
// holding just the file name. With any other load status the meshes that were read are still
// described, and the problems show up as warnings.
bool collectModelInfo(const std::string& fileName, const std::string& textureFolder,
                      std::ostream& err, ModelInfo& info) {
    info = ModelInfo();
    info.File = fileName;
    StreamMessageSink messages(err);
    InfoObserver observer(messages);
    // The load itself gets no textures; checkTexture examines them afterwards, so no graphics
    // context is needed for them.
    NoTextureProvider noTextures;
    CameraState camera;
    bool shown = false;
    TOGFModel model(camera, true, shown);
    const LoadResult result =
        model.LoadFromFile(fileName, textureFolder, noTextures, messages, &observer);
    if (result.Status == LoadStatus::NotFound) {
        err << "moxtrel: " << printable(fileName) << ": no such file\n";
        return false;
    }
    if (result.Status == LoadStatus::CannotOpen) {
        err << "moxtrel: cannot open " << printable(fileName) << ": " << result.Error << '\n';
        return false;
    }
    if (!textureFolder.empty())
        InitImageLibrary();
    // Entry i of Materials and slot i of the observer are taken to be the same mesh.
    for (std::int32_t i = 0; i < model.MeshCount; ++i) {
        MeshInfo mesh =
            describeMesh(model.Materials[static_cast<std::size_t>(i)], observer.slot(i));
        checkTexture(textureFolder, mesh);
        info.Meshes.push_back(std::move(mesh));
    }
    info.Warnings = messages.messages();
    return true;
}

void writeInfoText(const ModelInfo& info, std::ostream& out) {
    static const char* const kAxes[5] = {"X", "Y", "Z", "U", "V"};
    out << "file: " << printable(info.File) << '\n';
    out << "meshes: " << info.Meshes.size() << '\n';
    int number = 0;
    for (const MeshInfo& mesh : info.Meshes) {
        out << "\nmesh " << ++number << '\n';
        out << "  texture:       " << printable(mesh.Texture) << '\n';
        out << "  texture file:  ";
        // The path is shown even when the lookup failed; the state in brackets tells whether a
        // file was really there.
        if (!mesh.TexturePath.empty())
            out << printable(mesh.TexturePath) << " ";
        out << "(" << textureStateText(mesh) << ")\n";
        out << "  vertex format: " << formatText(mesh.VertexFormat) << " ("
            << vertexRecordSize(mesh.VertexFormat) << "-byte records)\n";
        out << "  vertices:      " << mesh.VertexCount << '\n';
        out << "  indices:       " << mesh.IndexCount;
        // The stored count appears only when it differs, as in "300 of 1200 stored, largest 151".
        if (mesh.StoredIndexCount != mesh.IndexCount)
            out << " of " << mesh.StoredIndexCount << " stored";
        if (mesh.IndexCount > 0)
            out << ", largest " << mesh.IndexMax;
        out << '\n';
        // Without vertices the bounds were never set. The continue ends this mesh, so a line meant
        // for every mesh has to go above it.
        if (mesh.VertexCount == 0) {
            out << "  bounds:        none\n";
            continue;
        }
        for (int c = 0; c < 5; ++c)
            out << "  " << kAxes[c] << ":             " << decimalText(mesh.Min[c]) << " .. "
                << decimalText(mesh.Max[c]) << '\n';
    }
    if (!info.Warnings.empty()) {
        out << "\nwarnings:\n";
        for (const std::string& warning : info.Warnings)
            out << "  " << printable(warning) << '\n';
    }
}

void writeInfoJson(const ModelInfo& info, std::ostream& out) {
    out << "{\"file\": " << jsonString(info.File) << ", \"mesh_count\": " << info.Meshes.size()
        << ", \"meshes\": [";
    // Empty before the first element and a comma afterwards, so no comma leads or trails in the
    // array.
    const char* separator = "";
    for (const MeshInfo& mesh : info.Meshes) {
        // texture_found is true only when the file was also read and decoded. A file that exists
        // but is broken gives false, although texture_path names it.
        out << separator << "{\"texture\": " << jsonString(mesh.Texture)
            << ", \"texture_path\": " << jsonString(mesh.TexturePath) << ", \"texture_found\": "
            << (mesh.TextureStatus == TextureState::Ok ? "true" : "false")
            << ", \"vertex_format\": " << jsonString(formatText(mesh.VertexFormat))
            << ", \"vertex_count\": " << mesh.VertexCount
            << ", \"index_count\": " << mesh.IndexCount
            << ", \"stored_index_count\": " << mesh.StoredIndexCount << ", \"index_max\": ";
        // Without indices there is no largest one, and null keeps that apart from a real maximum
        // of 0.
        if (mesh.IndexCount > 0)
            out << mesh.IndexMax;
        else
            out << "null";
        out << ", \"bounds\": ";
        if (mesh.VertexCount > 0) {
            const auto writeBound = [&out](const float* values) {
                out << '[';
                for (int c = 0; c < 5; ++c)
                    out << (c ? ", " : "") << jsonNumber(values[c]);
                out << ']';
            };
            out << "{\"min\": ";
            writeBound(mesh.Min);
            out << ", \"max\": ";
            writeBound(mesh.Max);
            out << '}';
        } else {
            out << "null";
        }
        out << "}";
        separator = ", ";
    }
    out << "], \"warnings\": [";
    // Must be reset, or a model with meshes would put a comma before its first warning.
    separator = "";
    for (const std::string& warning : info.Warnings) {
        out << separator << jsonString(warning);
        separator = ", ";
    }
    out << "]}\n";
}

int runInfo(const CliOptions& options, const std::string& settingsPath, std::ostream& out,
            std::ostream& err) {
    ModelInfo info;
    // Warnings about the model go to err during this call, ahead of the report on out.
    if (!collectModelInfo(options.ModelFile, chooseTextureFolder(options, settingsPath), err, info))
        return kExitNoInput;
    if (options.Json)
        writeInfoJson(info, out);
    else
        writeInfoText(info, out);
    // A report that did not arrive is no success.
    if (!out.flush()) {
        err << "moxtrel: cannot write to standard output\n";
        return kExitIoError;
    }
    // Refused meshes and missing textures do not change the exit code; they appear only in the
    // report.
    return 0;
}
