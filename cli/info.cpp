#include "cli/info.h"

#include "cli/level_info.h"

#include "cli/json.h"
#include "cli/options.h"
#include "cli/support.h"
#include "common/game_text.h"
#include "common/nearest_names.h"
#include "gamedata/shader_library.h"
#include "ogf/ogf_parse.h"
#include "render/texture_set.h"
#include "viewer/document.h"
#include "viewer/model_animator.h"
#include "viewer/open_command.h"
#include "viewer/viewer_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The bounds pass is also built for processors with AVX, picked when the program loads: the
// same four-lane operations, but in the three-operand encoding, which spares the register
// copies that two-operand SSE needs to keep a value and its running bound apart.
#if defined(__SSE2__) && defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__) &&           \
    !defined(__clang__)
#define MOXTREL_BOUNDS_CLONES __attribute__((target_clones("avx", "default")))
#else
#define MOXTREL_BOUNDS_CLONES
#endif

namespace {

// What the texture set found for the mesh's texture.
void describeTexture(const TextureSet& textures, MeshInfo& mesh) {
    const TextureRecord* record = textures.findTexture(mesh.Texture);
    if (!record || !record->LookedUp) {
        mesh.TextureReason = "no texture folder";
        return;
    }
    mesh.TextureLookedUp = true;
    mesh.TexturePath = record->Path;
    mesh.TextureReason = record->Reason;
    mesh.TextureStatus = record->Status;
}

// The least and greatest X, Y, Z, U, V of count vertices, V as the viewer holds it (the file's
// negated). A NaN never wins a comparison, so it is passed over as fmin and fmax would and one
// bad vertex does not hide the others; a bound is NaN only when every value is. The vertices are
// read four a step into lanes of their own (twelve position floats, eight texture-coordinate
// floats), the lanes held in vector registers (three and two of four floats) where there are
// such, so that the pass runs at the speed of memory: it is most of what the report adds to the
// read. Each lane keeps a value only while no later one is less (greater): v < low ? v : low,
// which is also what the vector minimum gives with v first. Lanes are merged in vertex order, so
// a tie between equal values (0 and -0) goes to the earlier vertex.
MOXTREL_BOUNDS_CLONES
void vertexBounds(const float* positions, const float* uvs, std::size_t count, float* low,
                  float* high) {
    const float infinity = std::numeric_limits<float>::infinity();
    float plo[12];
    float phi[12];
    float tlo[8];
    float thi[8];
    std::fill(plo, plo + 12, infinity);
    std::fill(phi, phi + 12, -infinity);
    std::fill(tlo, tlo + 8, infinity);
    std::fill(thi, thi + 8, -infinity);
    const float sign[8] = {1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f};
    const std::size_t whole = count / 4 * 4;
#if defined(__SSE2__)
    __m128 pl[3];
    __m128 ph[3];
    __m128 tl[2];
    __m128 th[2];
    for (int k = 0; k < 3; ++k) {
        pl[k] = _mm_set1_ps(infinity);
        ph[k] = _mm_set1_ps(-infinity);
    }
    for (int k = 0; k < 2; ++k) {
        tl[k] = _mm_set1_ps(infinity);
        th[k] = _mm_set1_ps(-infinity);
    }
    const __m128 flip = _mm_loadu_ps(sign);
#pragma GCC unroll 2
    for (std::size_t at = 0; at < whole; at += 4) {
        const float* p = positions + 3 * at;
        for (int k = 0; k < 3; ++k) {
            const __m128 v = _mm_loadu_ps(p + 4 * k);
            pl[k] = _mm_min_ps(v, pl[k]);
            ph[k] = _mm_max_ps(v, ph[k]);
        }
        const float* t = uvs + 2 * at;
        for (int k = 0; k < 2; ++k) {
            const __m128 v = _mm_mul_ps(_mm_loadu_ps(t + 4 * k), flip);
            tl[k] = _mm_min_ps(v, tl[k]);
            th[k] = _mm_max_ps(v, th[k]);
        }
    }
    for (int k = 0; k < 3; ++k) {
        _mm_storeu_ps(plo + 4 * k, pl[k]);
        _mm_storeu_ps(phi + 4 * k, ph[k]);
    }
    for (int k = 0; k < 2; ++k) {
        _mm_storeu_ps(tlo + 4 * k, tl[k]);
        _mm_storeu_ps(thi + 4 * k, th[k]);
    }
#else
    for (std::size_t at = 0; at < whole; at += 4) {
        const float* p = positions + 3 * at;
        for (std::size_t lane = 0; lane < 12; ++lane) {
            const float v = p[lane];
            plo[lane] = v < plo[lane] ? v : plo[lane];
            phi[lane] = v > phi[lane] ? v : phi[lane];
        }
        const float* t = uvs + 2 * at;
        for (std::size_t lane = 0; lane < 8; ++lane) {
            const float v = t[lane] * sign[lane];
            tlo[lane] = v < tlo[lane] ? v : tlo[lane];
            thi[lane] = v > thi[lane] ? v : thi[lane];
        }
    }
#endif
    for (std::size_t at = whole; at < count; ++at) {
        const std::size_t k = at - whole;
        for (std::size_t c = 0; c < 3; ++c) {
            const float v = positions[3 * at + c];
            plo[3 * k + c] = v < plo[3 * k + c] ? v : plo[3 * k + c];
            phi[3 * k + c] = v > phi[3 * k + c] ? v : phi[3 * k + c];
        }
        for (std::size_t c = 0; c < 2; ++c) {
            const float v = uvs[2 * at + c] * sign[c];
            tlo[2 * k + c] = v < tlo[2 * k + c] ? v : tlo[2 * k + c];
            thi[2 * k + c] = v > thi[2 * k + c] ? v : thi[2 * k + c];
        }
    }
    for (int c = 0; c < 5; ++c) {
        const float* lo = c < 3 ? plo : tlo;
        const float* hi = c < 3 ? phi : thi;
        const std::size_t stride = c < 3 ? 3 : 2;
        const auto first = static_cast<std::size_t>(c < 3 ? c : c - 3);
        float l = infinity;
        float h = -infinity;
        for (std::size_t lane = first; lane < 4 * stride; lane += stride) {
            l = lo[lane] < l ? lo[lane] : l;
            h = hi[lane] > h ? hi[lane] : h;
        }
        const bool none = l > h; // every value NaN
        low[c] = none ? std::numeric_limits<float>::quiet_NaN() : l;
        high[c] = none ? std::numeric_limits<float>::quiet_NaN() : h;
    }
}

MeshInfo describeMesh(const OgfMesh& data, const MeshReadEvent& read, const TRenderVertex* posed) {
    MeshInfo mesh;
    mesh.Texture = read.TextureName;
    mesh.VertexFormat = read.Format;
    mesh.VertexCount = data.VertexCount;
    mesh.IndexCount = data.DrawnCount;
    mesh.StoredIndexCount = data.StoredIndexCount;
    // Found by the reader as it read the indices.
    mesh.IndexMax = data.IndexMax;
    if (data.VertexCount > 0 && posed) {
        // The posed positions, beside the stored texture coordinates.
        const auto count = static_cast<std::size_t>(data.VertexCount);
        std::vector<float> positions(3 * count);
        for (std::size_t i = 0; i < count; ++i) {
            positions[3 * i] = posed[i].X;
            positions[3 * i + 1] = posed[i].Y;
            positions[3 * i + 2] = posed[i].Z;
        }
        vertexBounds(positions.data(), data.Uvs.data(), count, mesh.Min, mesh.Max);
    } else if (data.VertexCount > 0) {
        vertexBounds(data.Positions.data(), data.Uvs.data(),
                     static_cast<std::size_t>(data.VertexCount), mesh.Min, mesh.Max);
    }
    mesh.Shader = data.ShaderName;
    return mesh;
}

// The bones and motions of the model the animator holds, posed as motion asks when it can be.
void describeAnimation(ModelAnimator& animator, const MotionRequest* motion, ModelInfo& info) {
    const ModelAnimation& animation = animator.animation();
    if (motion && !motion->Motion.empty()) {
        const int found = animator.findMotion(motion->Motion);
        if (found < 0) {
            std::vector<std::string> names;
            for (const MotionEntry& entry : animator.motions())
                names.push_back(entry.Name);
            info.MotionNotFound = true;
            info.NearestMotions = nearestNames(motion->Motion, names);
        } else {
            animator.choose(found);
            animator.setFrame(motion->Frame);
            info.PoseMotion = animator.chosenMotion()->Name;
            info.PoseFrame = animator.frame();
        }
    }
    const Skeleton& skeleton = animator.skeleton();
    info.Skeletal = !skeleton.empty() || !animator.motions().empty() || !animation.missing.empty();
    for (std::size_t b = 0; b < skeleton.bones.size(); ++b) {
        const Bone& bone = skeleton.bones[b];
        BoneInfo out;
        out.Name = bone.name;
        if (bone.parent >= 0)
            out.Parent = skeleton.bones[static_cast<std::size_t>(bone.parent)].name;
        const Vec3 at = animator.bonePosition(b);
        out.Position[0] = at.x;
        out.Position[1] = at.y;
        out.Position[2] = at.z;
        info.Bones.push_back(std::move(out));
    }
    for (const MotionEntry& entry : animator.motions())
        info.Motions.push_back({entry.Name, entry.Frames, entry.Source});
    for (const MissingMotionFile& missing : animation.missing)
        info.MissingMotionFiles.push_back({missing.reference, missing.tried, missing.reason});
}

std::string formatText(std::uint32_t format) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", format);
    return text;
}

// The texture_status values of the JSON report.
const char* textureStatusName(const MeshInfo& mesh) {
    return mesh.TextureLookedUp ? textureStatusWord(mesh.TextureStatus) : "missing";
}

std::string textureStateText(const MeshInfo& mesh) {
    if (!mesh.TextureLookedUp)
        return mesh.TextureReason;
    switch (mesh.TextureStatus) {
    case ReadStatus::NotFound:
    case ReadStatus::CannotOpen:
        return mesh.TextureReason;
    case ReadStatus::Refused:
    case ReadStatus::TooLarge:
        return "refused: " + mesh.TextureReason;
    case ReadStatus::Malformed:
        return "does not decode: " + mesh.TextureReason;
    case ReadStatus::Ok:
        return "found";
    }
    return "";
}

} // namespace

std::vector<std::string> missingTextureNames(const ViewerCore& core) {
    std::vector<std::string> names;
    const TOGFModel* model = core.Viewer.model();
    if (!model)
        return names;
    for (std::int32_t i = 0; i < model->MeshCount; ++i) {
        const std::string& name = model->Materials[static_cast<std::size_t>(i)].TextureName;
        const TextureRecord* record = core.textures().findTexture(name);
        if (record && record->LookedUp &&
            (record->Status == ReadStatus::NotFound || record->Status == ReadStatus::CannotOpen) &&
            std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

namespace {

// The line an entry is told in on the command line, without the program's name: a note under
// its caption ("ident: TEXT").
std::string toldLine(const ReportEntry& entry) {
    const std::string words = entryWords(entry, MessageWording::CommandLine).render();
    const std::string caption = entryCaption(entry);
    return caption.empty() ? words : caption + ": " + words;
}

bool toldAfterBinding(const ReportEntry& entry) {
    return entry.Topic == ReportTopic::ShaderLibrary || entry.Topic == ReportTopic::AnimationWarning;
}

// What --info tells of a model's report, in the order it is told: what the core tells as it binds
// (the reader's notes and warnings, a motion file that does not open), then the shader library
// not used and the bones' and motions' reader's warnings.
std::vector<std::string> infoWarnings(const Report& report) {
    std::vector<std::string> lines;
    for (const ReportEntry& entry : report)
        if (toldAtOnce(entry, MessageWording::CommandLine, true))
            lines.push_back(toldLine(entry));
    for (const ReportEntry& entry : report)
        if (toldAfterBinding(entry))
            lines.push_back(toldLine(entry));
    return lines;
}

bool readModelInfo(const std::string& fileName, const std::vector<std::string>& textureFolders,
                   std::ostream& err, ModelInfo& info, const TextureSet::Decoder* decoder,
                   const MotionRequest* motion, std::shared_ptr<TextureFolderIndex> index,
                   const ModelRead* given) {
    info = ModelInfo();
    info.File = fileName;
    // Read once; a file that does not open is told here in the command line's own words, and
    // why travels in the report.
    const ModelRead read = given ? *given : readModel(fileName);
    if (tellUnreadModel(read, err) != 0) {
        info.Read = static_cast<const ReadStatus&>(*read.Data);
        info.Read.Warnings.clear();
        if (info.Read.Status == ReadStatus::CannotOpen)
            info.Read.Reason = "cannot open it: " + info.Read.Reason;
        return false;
    }
    const OgfModelData& model = *read.Data;
    StreamMessageSink messages(err);
    // The mesh read into each entry remembered; the reader's notes and warnings are the
    // document's, told by the core as it binds it.
    std::vector<MeshReadEvent> slots;
    for (const OgfReport& report : model.Reports) {
        if (report.What == OgfReport::Kind::Accepted && report.Mesh.Slot >= 0) {
            const auto slot = static_cast<std::size_t>(report.Mesh.Slot);
            if (slot >= slots.size())
                slots.resize(slot + 1);
            slots[slot] = report.Mesh;
        }
    }
    // The viewer core with no GL: each texture looked up and checked (never uploaded) as the
    // viewer asks for it, the meshes classed, the bones and motions read.
    ViewerSession session;
    session.TextureFolders = textureFolders;
    session.LookUpWithoutFolders = false;
    session.MotionFiles = motion ? motion->Files : std::vector<std::string>();
    session.NameIndex = std::move(index);
    if (decoder)
        session.Decoder = *decoder;
    session.UploadTextures = false;
    session.DrawArrays = false;
    session.Wording = MessageWording::CommandLine;
    session.TellReaderWarnings = true;
    ViewerCore core(messages, std::move(session));
    core.openDocument(modelDocument(read));
    info.ModelHeader = model.ModelHeader;
    // A game tree's shaders.xr that is not used: kept for a batch's summary, which says it once a
    // tree.
    for (const ReportEntry& entry : core.report())
        if (entry.Topic == ReportTopic::ShaderLibrary)
            info.ShaderLibraryWarning = entryWords(entry, MessageWording::CommandLine).render();
    describeAnimation(core.Animator, motion, info);
    core.recordAnimationWarnings();
    tellEntries(core.report(), {ReportTopic::ShaderLibrary, ReportTopic::AnimationWarning}, err);
    const TOGFModel& bound = *core.Viewer.model();
    for (std::size_t i = 0; i < model.Meshes.size(); ++i) {
        const MeshReadEvent event = i < slots.size() ? slots[i] : MeshReadEvent();
        MeshInfo mesh = describeMesh(model.Meshes[i], event, core.Animator.posedVertices(i));
        mesh.Draw = static_cast<std::int32_t>(i) < bound.MeshCount
                        ? bound.Materials[i].Draw
                        : classifyShader(mesh.Shader, read.Library.get());
        describeTexture(core.textures(), mesh);
        info.Meshes.push_back(std::move(mesh));
    }
    info.MissingTextures = missingTextureNames(core);
    info.Warnings = infoWarnings(core.report());
    return true;
}

} // namespace

bool collectModelInfo(const std::string& fileName, const std::vector<std::string>& textureFolders,
                      std::ostream& err, ModelInfo& info, const TextureSet::Decoder* decoder,
                      const MotionRequest* motion, std::shared_ptr<TextureFolderIndex> index,
                      const ModelRead* read) {
    // One model that needs more memory than there is fails alone; a batch goes on.
    try {
        return readModelInfo(fileName, textureFolders, err, info, decoder, motion,
                             std::move(index), read);
    } catch (const std::bad_alloc&) {
        info = ModelInfo();
        info.File = fileName;
        info.Read.Path = fileName;
        setFailure(info.Read, ReadStatus::CannotOpen, kNoMemoryReason);
        err << "moxtrel: " << printable(fileName) << ": " << kNoMemoryReason << '\n';
        return false;
    }
}

std::string modelProblem(const ModelInfo& info) {
    return modelProblem(info.ModelHeader, static_cast<int>(info.Meshes.size()));
}

void writeInfoText(const ModelInfo& info, std::ostream& out) {
    static const char* const kAxes[5] = {"X", "Y", "Z", "U", "V"};
    out << "file: " << printable(info.File) << '\n';
    out << "meshes: " << info.Meshes.size() << '\n';
    int number = 0;
    for (const MeshInfo& mesh : info.Meshes) {
        out << "\nmesh " << ++number << '\n';
        out << "  texture:       " << printable(gameText(mesh.Texture)) << '\n';
        out << "  texture file:  ";
        if (!mesh.TexturePath.empty())
            out << printable(mesh.TexturePath) << " ";
        out << "(" << textureStateText(mesh) << ")\n";
        out << "  shader:        " << printable(gameText(mesh.Shader)) << " ("
            << drawModeText(mesh.Draw) << ")\n";
        out << "  vertex format: " << formatText(mesh.VertexFormat) << " ("
            << vertexRecordSize(mesh.VertexFormat) << "-byte records)\n";
        out << "  vertices:      " << mesh.VertexCount << '\n';
        out << "  indices:       " << mesh.IndexCount;
        if (mesh.StoredIndexCount != mesh.IndexCount)
            out << " of " << mesh.StoredIndexCount << " stored";
        if (mesh.IndexCount > 0)
            out << ", largest " << mesh.IndexMax;
        out << '\n';
        if (mesh.VertexCount == 0) {
            out << "  bounds:        none\n";
            continue;
        }
        for (int c = 0; c < 5; ++c)
            out << "  " << kAxes[c] << ":             " << decimalText(mesh.Min[c]) << " .. "
                << decimalText(mesh.Max[c]) << '\n';
    }
    if (info.Skeletal) {
        if (!info.PoseMotion.empty())
            out << "\npose: " << printable(gameText(info.PoseMotion)) << " at frame "
                << decimalText(static_cast<float>(info.PoseFrame)) << '\n';
        out << "\nbones: " << info.Bones.size() << '\n';
        for (const BoneInfo& bone : info.Bones)
            out << "  " << printable(gameText(bone.Name)) << "  parent "
                << (bone.Parent.empty() ? std::string("(root)") : printable(gameText(bone.Parent)))
                << "  at " << decimalText(bone.Position[0]) << ", " << decimalText(bone.Position[1])
                << ", " << decimalText(bone.Position[2]) << '\n';
        out << "\nmotions: " << info.Motions.size() << '\n';
        for (const MotionInfo& motion : info.Motions)
            out << "  " << printable(gameText(motion.Name)) << "  " << motion.Frames << " frames  "
                << printable(motion.Source) << '\n';
        if (!info.MissingMotionFiles.empty()) {
            out << "\nmissing motion files:\n";
            for (const MissingMotionInfo& missing : info.MissingMotionFiles)
                out << "  " << printable(gameText(missing.Reference)) << "  (looked for "
                    << (missing.Tried.empty() ? std::string("nowhere: it leads out of the folders")
                                              : printable(missing.Tried))
                    << (missing.Reason.empty() ? std::string() : ": " + printable(missing.Reason))
                    << ")\n";
        }
    }
    if (!info.Warnings.empty()) {
        out << "\nwarnings:\n";
        for (const std::string& warning : info.Warnings)
            out << "  " << printable(warning) << '\n';
    }
}

void writeInfoJson(const ModelInfo& info, std::ostream& out, const std::string* status) {
    JsonValue report = {{"file", info.File}, {"kind", "model"}};
    if (status)
        report["status"] = *status;
    report["mesh_count"] = info.Meshes.size();
    JsonValue meshes = JsonValue::array();
    for (const MeshInfo& mesh : info.Meshes) {
        JsonValue entry = {{"texture", gameText(mesh.Texture)},
                           {"texture_path", mesh.TexturePath},
                           {"texture_found", mesh.textureLoaded()},
                           {"texture_status", textureStatusName(mesh)},
                           {"texture_reason", mesh.TextureReason},
                           {"shader", gameText(mesh.Shader)},
                           {"draw", drawModeWord(mesh.Draw.Mode)},
                           {"unlit", mesh.Draw.Unlit},
                           {"vertex_format", formatText(mesh.VertexFormat)},
                           {"vertex_count", mesh.VertexCount},
                           {"index_count", mesh.IndexCount},
                           {"stored_index_count", mesh.StoredIndexCount}};
        entry["index_max"] = mesh.IndexCount > 0 ? JsonValue(mesh.IndexMax) : JsonValue();
        if (mesh.VertexCount > 0) {
            const auto bound = [](const float* values) {
                return JsonValue(std::vector<float>(values, values + 5));
            };
            entry["bounds"] = {{"min", bound(mesh.Min)}, {"max", bound(mesh.Max)}};
        } else {
            entry["bounds"] = nullptr;
        }
        meshes.push_back(std::move(entry));
    }
    report["meshes"] = std::move(meshes);
    if (info.Skeletal) {
        if (!info.PoseMotion.empty())
            report["pose"] = {{"motion", gameText(info.PoseMotion)},
                              {"frame", static_cast<float>(info.PoseFrame)}};
        JsonValue bones = JsonValue::array();
        for (const BoneInfo& bone : info.Bones)
            bones.push_back({{"name", gameText(bone.Name)},
                             {"parent", bone.Parent.empty() ? JsonValue() : JsonValue(gameText(bone.Parent))},
                             {"position", {bone.Position[0], bone.Position[1], bone.Position[2]}}});
        report["bones"] = std::move(bones);
        JsonValue motions = JsonValue::array();
        for (const MotionInfo& motion : info.Motions)
            motions.push_back(
                {{"name", gameText(motion.Name)}, {"frames", motion.Frames}, {"source", motion.Source}});
        report["motions"] = std::move(motions);
        if (!info.MissingMotionFiles.empty()) {
            JsonValue missingFiles = JsonValue::array();
            for (const MissingMotionInfo& missing : info.MissingMotionFiles) {
                JsonValue entry = {{"reference", gameText(missing.Reference)}, {"path", missing.Tried}};
                if (!missing.Reason.empty())
                    entry["reason"] = missing.Reason;
                missingFiles.push_back(std::move(entry));
            }
            report["missing_motion_files"] = std::move(missingFiles);
        }
    }
    report["warnings"] = info.Warnings;
    writeJsonLine(out, report);
}

std::string unknownMotionText(const std::string& motion, const std::string& file,
                              const std::vector<std::string>& nearest) {
    std::string text = "no motion '" + printable(motion) + "' in " + printable(file);
    if (nearest.empty())
        return text + " (it has no motions)";
    text += "; the nearest it has:";
    const char* separator = " ";
    for (const std::string& name : nearest) {
        text += separator + printable(name);
        separator = ", ";
    }
    return text;
}

std::string missingTexturesHint(const std::vector<std::string>& textureFolders) {
    std::string folders = "its game tree's textures folder";
    for (const std::string& folder : textureFolders)
        folders += ", " + printable(folder);
    return "moxtrel: the missing textures are in none of the folders searched (" + folders +
           "); the base game's textures are given with --textures DIR (in the window: File > "
           "Texture Folders…)\n";
}

int runInfo(const CliOptions& options, const std::string& settingsPath, std::ostream& out,
            std::ostream& err) {
    OpenedDocument document = openDocument(options.ModelFile);
    if (document.Kind == DocumentKind::Level)
        return runLevelInfo(options, settingsPath, std::move(document), out, err);
    ModelInfo info;
    const MotionRequest motion{options.MotionFiles, options.Motion, options.Frame};
    const std::vector<std::string> folders = chooseTextureFolders(options, settingsPath);
    if (!collectModelInfo(options.ModelFile, folders, err, info, nullptr, &motion, nullptr,
                          &document.Model))
        return kExitNoInput;
    if (info.MotionNotFound) {
        return tellUsageError(
            unknownMotionText(options.Motion, options.ModelFile, info.NearestMotions), err);
    }
    if (options.Json)
        writeInfoJson(info, out);
    else
        writeInfoText(info, out);
    if (!info.MissingTextures.empty())
        err << missingTexturesHint(folders);
    // A report that did not arrive is no success; nor is a file that is no model or gave no
    // mesh.
    Report failed;
    if (!out.flush())
        failed.add({ReportKind::Error, ReportTopic::OutputLost});
    else if (!modelProblem(info).empty())
        failed.add({ReportKind::Error,
                    info.ModelHeader ? ReportTopic::NoMesh : ReportTopic::NotAModel, info.File});
    return tellErrors(failed, err);
}
