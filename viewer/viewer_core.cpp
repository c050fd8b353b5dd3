/*
 * Holds the state of one viewing session and drives it: binding what was read, posing it, framing
 * it and drawing it. A file goes through openFile and openDocument to bindModel or bindLevel; an
 * open starts a fresh report, and record both keeps an entry and tells it when its wording asks
 * for that. Models added beside the main one take its motion and frame from followMotion. Changes
 * to the set of shown models call updateScene, which leaves the grid to be placed again by
 * renderFrame. GL work belongs between startRendering and endRendering, and the latter must run
 * while the context is current.
 */
#include "viewer/viewer_core.h"

#include "dds/texture_decoder.h"
#include "input/camera_fit.h"
#include "input/keyboard_idle.h"
#include "input/pointer_controls.h"
#include "ogf/ogf_parse.h"
#include "platform/file_dialog.h"
#include "platform/message_sink.h"
#include "render/frame.h"
#include "render/offscreen_surface.h"
#include "render/png_file.h"
#include "viewer/mesh_draw_modes.h"
#include "viewer/model_bounds.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

// The body reads m_session throughout, since the parameter has been moved from. setTextureFolders
// takes its list by value, so handing it the session's own list makes a copy first and the
// assignment inside does not move a vector onto itself.
ViewerCore::ViewerCore(MessageSink& messages, ViewerSession session)
    : m_messages(messages), m_session(std::move(session)), m_textures(m_session.UploadTextures) {
    if (m_session.NameIndex)
        m_textures.setIndex(m_session.NameIndex);
    if (m_session.Decoder)
        m_textures.setDecoder(m_session.Decoder);
    m_textures.setByteBudget(m_session.TextureBudget);
    setTextureFolders(m_session.TextureFolders);
}

// The session's list and the viewer's have to stay equal, and TexturePath is the first of them:
// folders "a", "b" give "a", and an empty list gives an empty path. With no folder, look-up stays
// on only when the session asks for it.
void ViewerCore::setTextureFolders(std::vector<std::string> folders) {
    m_session.TextureFolders = std::move(folders);
    Viewer.TextureFolders = m_session.TextureFolders;
    Viewer.TexturePath = Viewer.TextureFolders.empty() ? std::string() : Viewer.TextureFolders.front();
    m_textures.setLookUp(m_session.LookUpWithoutFolders || !Viewer.TextureFolders.empty());
}

// The textures go with endRendering, while their context is current; here it may be gone.
ViewerCore::~ViewerCore() = default;

void ViewerCore::startRendering(int clientWidth, int clientHeight, bool blendChecked) {
    initTextureDecoder();
    // startRenderState returns a whole new set of options, which would overwrite these three
    // choices made before there was a context, so they are carried over by hand.
    const ViewerOptions before = Render;
    Render = startRenderState(clientWidth, clientHeight, blendChecked);
    Render.ResetCamera = before.ResetCamera;
    Render.FitOnOpen = before.FitOnOpen;
    Render.Lightmaps = before.Lightmaps;
    m_renderingStarted = true;
}

// Calling it again, or without a start, does nothing. The added models go before the textures are
// released, so none is left holding a released texture. MissingTexture is set back to 0 so that a
// later start can make the checker anew.
void ViewerCore::endRendering() {
    if (!m_renderingStarted)
        return;
    m_added.clear();
    m_frameModels.clear();
    m_textures.releaseAll();
    if (Render.MissingTexture != 0) {
        const GLuint name = Render.MissingTexture;
        glDeleteTextures(1, &name);
        Render.MissingTexture = 0;
    }
    m_renderingStarted = false;
}

void ViewerCore::applyOptions(const ViewerOptions& options) {
    // A copy, because the setters below write into Render while the comparisons need the values
    // from before. The guarded setters run on a real change alone; the others are called each
    // time.
    const ViewerOptions current = Render;
    setLightmaps(options.Lightmaps);
    setResetCamera(options.ResetCamera);
    setShowAxes(options.ShowAxes);
    setFitOnOpen(options.FitOnOpen);
    if (options.Blend != current.Blend)
        setBlend(options.Blend);
    if (options.NotEqual != current.NotEqual)
        setNotEqual(options.NotEqual);
    // The spin edit keeps its range, so a value outside it arrives clamped.
    const int fieldOfView =
        std::clamp(options.FieldOfView, kFieldOfViewMinimum, kFieldOfViewMaximum);
    if (fieldOfView != current.FieldOfView)
        setFieldOfView(fieldOfView);
    if (options.Wireframe != current.Wireframe)
        setWireframe(options.Wireframe);
    if (options.Lighting != current.Lighting)
        setLighting(options.Lighting);
    if (options.Effects != current.Effects)
        setEffects(options.Effects);
    if (options.MissingChecker != current.MissingChecker)
        setMissingChecker(options.MissingChecker);
    setGrid(options.Grid);
    setBones(options.Bones);
}

OpenContext ViewerCore::openContext(OpenFlags flags) {
    OpenContext context{Viewer, Camera, Render.ResetCamera, m_textures, m_messages};
    context.KeepCamera = (flags & KeepCamera) != 0;
    context.DrawArrays = m_session.DrawArrays;
    return context;
}

void ViewerCore::record(ReportEntry entry) {
    // Told before it is stored, because the add below moves the entry away.
    if (toldAtOnce(entry, m_session.Wording, m_session.TellReaderWarnings))
        tellEntry(entry, m_session.Wording, m_messages);
    m_report.add(std::move(entry));
}

void ViewerCore::recordAnimationWarnings() {
    const std::vector<std::string>& warnings = Animator.animation().warnings;
    // The animator's list is taken to grow at its end, and the counter marks how far it has been
    // recorded: with 2 recorded and 3 present, just the third is added. bindModel sets the counter
    // to 0 when it clears the animator, or a new model's first warnings would be skipped.
    for (; m_animationWarningsRecorded < warnings.size(); ++m_animationWarningsRecorded)
        record({ReportKind::Warning, ReportTopic::AnimationWarning, {},
                {warnings[m_animationWarningsRecorded]}});
}

void ViewerCore::recordTextures() {
    for (const TextureRecord* texture : m_textures.records()) {
        // A texture that was not looked up is reported as missing even though its status is Ok.
        // The warnings are recorded apart from that, so one texture can give several entries.
        if (texture->Status != ReadStatus::Ok || !texture->LookedUp)
            record({ReportKind::Warning, ReportTopic::TextureMissing, texture->Path,
                    {texture->FileName, texture->Reason}});
        for (const std::string& warning : texture->Warnings)
            record({ReportKind::Warning, ReportTopic::TextureWarning, {},
                    {texture->FileName, warning}});
    }
}

LoadResult ViewerCore::openFile(const std::string& fileName, OpenFlags flags) {
    // The global openDocument reads the file; the member of the same name binds the result.
    return openDocument(::openDocument(fileName), flags);
}

LoadResult ViewerCore::openDocument(OpenedDocument document, OpenFlags flags) {
    // Emptied before the read's entries go in, so the report covers this open alone: first what
    // the reading gave, then what the binding adds.
    m_report = Report();
    for (const ReportEntry& entry : document.Entries)
        record(entry);
    if (document.Kind != DocumentKind::Level)
        return bindModel(document.Model, flags);
    // bindModel fills LastLoad for a model; for a level it is put together here. ModelHeader then
    // says no more than that the level was bound with status Ok.
    LastLoad = LoadResult{};
    LastLoad.Reason = document.Level.Data->Reason;
    const ReadStatus::Code status = bindLevel(document);
    CurrentFile = document.Path;
    LastLoad.Status = status;
    LastLoad.Path = document.Path;
    LastLoad.ModelHeader = status == ReadStatus::Ok;
    return LastLoad;
}

// For a caller that already holds a read: the file is not parsed again. As in openDocument, the
// old report is dropped first.
LoadResult ViewerCore::openRead(const ModelRead& read, OpenFlags flags) {
    m_report = Report();
    // The read's failure is the core's to tell; the reader's notes and warnings are the
    // caller's, and only kept.
    for (ReportEntry entry : modelDocument(read).Entries) {
        if (entry.Kind == ReportKind::Error)
            record(std::move(entry));
        else
            m_report.add(std::move(entry));
    }
    return bindModel(read, flags);
}

LoadResult ViewerCore::bindModel(const ModelRead& read, OpenFlags flags) {
    // The old model's arrays go with it; so do the normals made for them, and the models added
    // beside it, whose textures the Open command gives back.
    if (Viewer.level())
        Viewer.Document = std::monostate();
    m_normals.clear();
    Animator.clear();
    m_animationWarningsRecorded = 0;
    m_added.clear();
    m_frameModels.clear();
    // Both folder settings must be in place before openModelFile, because binding the model asks
    // for its textures there and then.
    m_textures.setFolders(Viewer.TextureFolders);
    m_textures.setTreeFolder(read.Tree.Textures);
    const LoadResult result = openModelFile(openContext(flags), read);
    // Set whether or not the read succeeded, so after a failure CurrentFile names the file that
    // was tried, not the one before it.
    CurrentFile = read.Path;
    LastLoad = result;
    Animator.ShowBones = Render.Bones;
    // Kept for addModel, which switches the tree folder to another model's and has to put this one
    // back.
    m_lastRead = read;
    if (result.ok() && Viewer.model()) {
        Animator.load(Viewer.model()->Data, read.Path, read.Tree.Meshes);
        // The session's extra motion files are added to each model opened. One that fails is
        // recorded as a warning, and the loop goes on with the next.
        for (const std::string& file : m_session.MotionFiles) {
            const ReadStatus motions = Animator.addMotionFile(file);
            if (!motions.ok())
                record({ReportKind::Warning, ReportTopic::MotionFile, file, {motions.Reason}});
        }
        recordAnimationWarnings();
    }
    // At most one of these two errors is recorded, a missing header before a missing mesh. When
    // the read itself failed neither applies, since the read's own entries already tell that.
    if (result.ok() && !result.ModelHeader)
        record({ReportKind::Error, ReportTopic::NotAModel, read.Path});
    else if (result.ok() && (!Viewer.model() || Viewer.model()->MeshCount <= 0))
        record({ReportKind::Error, ReportTopic::NoMesh, read.Path});
    updateScene();
    // KeepCamera has to stop the fit as well as the reset inside openModelFile, or a reload would
    // still move the view.
    if (Render.FitOnOpen && result.ok() && !(flags & KeepCamera))
        fitToModel();
    return result;
}

// Hides the main model but leaves it bound in Viewer.Document; just the added models are
// destroyed. Code that needs a visible model therefore has to test ModelShown as well as model().
void ViewerCore::closeAll() {
    Viewer.ModelShown = false;
    m_added.clear();
    m_frameModels.clear();
    updateScene();
}

LoadResult ViewerCore::addModel(const std::string& fileName) {
    // With nothing to stand beside, the file is opened as the main document, which also starts a
    // new report. Otherwise the entries below are appended to the report of the model already
    // open.
    if (!Viewer.ModelShown || !Viewer.model())
        return openFile(fileName);
    // Read as a model whatever the name: a level has no place beside one.
    OpenedDocument document;
    document.Model = readModel(fileName);
    reportModelRead(document.Model, document.Entries);
    // A file beside the model that cannot be read fails nothing but itself: no error of the
    // whole.
    for (ReportEntry entry : document.Entries) {
        if (entry.Kind == ReportKind::Error)
            entry.Kind = ReportKind::Warning;
        record(std::move(entry));
    }
    const ModelRead& read = document.Model;
    const OgfModelData& data = *read.Data;
    LoadResult result;
    static_cast<ReadStatus&>(result) = data;
    result.ModelHeader = data.ModelHeader;
    // Leaves before anything is added: the scene is unchanged, and the entries recorded above tell
    // why.
    if (!data.ok())
        return result;
    auto added = std::make_unique<AddedModel>();
    added->File = fileName;
    added->Model = std::make_unique<TOGFModel>();
    // Its textures from its own tree first, then the folders the model's come from.
    m_textures.setTreeFolder(read.Tree.Textures);
    m_textures.setRoot(Viewer.TexturePath);
    added->Model->bind(read.Data, m_textures);
    // Put back as soon as the binding is done, so that later look-ups search the main model's tree
    // and not the added one's.
    m_textures.setTreeFolder(m_lastRead.Tree.Textures);
    classifyMeshDrawModes(*added->Model, read.Library.get());
    added->Animator.load(added->Model->Data, read.Path, read.Tree.Meshes);
    for (const std::string& file : m_session.MotionFiles) {
        const ReadStatus motions = added->Animator.addMotionFile(file);
        if (!motions.ok())
            record({ReportKind::Warning, ReportTopic::MotionFile, file, {motions.Reason}});
    }
    m_added.push_back(std::move(added));
    // -2 is neither a motion's index nor the -1 that followMotion passes for no motion, so the
    // next comparison sees a new choice even when the main model's has not changed.
    m_followed = -2; // the new model takes up the motion chosen
    followMotion();
    updateScene();
    return result;
}

// The models after the removed one move down by one, so indices a caller kept for them are out of
// date. An index past the end is ignored.
void ViewerCore::removeAddedModel(std::size_t index) {
    if (index >= m_added.size())
        return;
    m_added.erase(m_added.begin() + static_cast<std::ptrdiff_t>(index));
    updateScene();
}

void ViewerCore::chooseMotion(int motion) {
    Animator.choose(motion);
    followMotion();
}

void ViewerCore::setMotionFrame(double frame) {
    Animator.setFrame(frame);
    followMotion();
}

// Returns whether the main animator changed. The added models keep no time of their own: they are
// given the main model's frame, and just when it moved.
bool ViewerCore::advanceAnimation(double seconds) {
    const bool changed = Animator.advance(seconds);
    if (changed && !m_added.empty())
        followMotion();
    return changed;
}

// Brings each added model to the main model's motion. The match is by name, because the same
// motion can have another index in another model: "walk" may be 5 here and 2 there. While the
// choice stays the same just the frame is copied, so a model's motion is not chosen anew at each
// step.
void ViewerCore::followMotion() {
    const int chosen = Animator.chosen();
    const bool newChoice = chosen != m_followed;
    m_followed = chosen;
    const MotionEntry* motion = Animator.chosenMotion();
    for (const std::unique_ptr<AddedModel>& added : m_added) {
        ModelAnimator& animator = added->Animator;
        animator.ShowBones = Render.Bones;
        animator.Loop = Animator.Loop;
        if (newChoice)
            animator.choose(motion ? animator.findMotion(motion->Name) : -1);
        if (animator.chosenMotion())
            animator.setFrame(Animator.frame());
    }
}

void ViewerCore::setMeshHidden(std::size_t mesh, bool hidden) {
    // The index must lie within both Materials and MeshCount. The count is raised to at least 0
    // before the cast, since a negative one would turn into a huge unsigned number and let any
    // index through.
    if (!Viewer.model() || mesh >= Viewer.model()->Materials.size() ||
        mesh >= static_cast<std::size_t>(std::max(Viewer.model()->MeshCount, 0)))
        return;
    Viewer.model()->Materials[mesh].Hidden = hidden;
    // The grid is placed from the shown vertices, so hiding a mesh can move it.
    updateScene();
}

std::vector<bool> ViewerCore::hiddenMeshes() const {
    std::vector<bool> hidden;
    if (!Viewer.model())
        return hidden;
    const std::size_t count = std::min(Viewer.model()->Materials.size(),
                                       static_cast<std::size_t>(std::max(Viewer.model()->MeshCount, 0)));
    for (std::size_t i = 0; i < count; ++i)
        hidden.push_back(Viewer.model()->Materials[i].Hidden);
    return hidden;
}

// Takes a list such as hiddenMeshes gives. Entries beyond the model's meshes are ignored by
// setMeshHidden, and meshes beyond the end of the list keep the state they have.
void ViewerCore::setHiddenMeshes(const std::vector<bool>& hidden) {
    for (std::size_t i = 0; i < hidden.size(); ++i)
        setMeshHidden(i, hidden[i]);
}

namespace {
// The frame's fixed turns: rotX(20) rotY(180) rotX(pitch) rotY(-50 + orbit yaw + model yaw); an
// eye in front of the model (on +Z) needs a yaw sum of -130 and one level with it a pitch of 20.
constexpr double kFrontYaw = kFrontYawOfCamera;
constexpr double kLevelPitch = kLevelPitchOfCamera;

// An angle brought into -180..180 degrees.
double wrapDegrees(double angle) {
    // fmod keeps the sign and leaves less than a full turn, so one correction is enough: 270
    // becomes -90 and -220 becomes 140. 180 and -180 both stay as they are.
    angle = std::fmod(angle, 360.0);
    if (angle > 180.0)
        angle -= 360.0;
    if (angle < -180.0)
        angle += 360.0;
    return angle;
}
} // namespace

void namedViewAngles(NamedView view, double& azimuth, double& elevation) {
    // Level for all the views but Top, which sets its own elevation.
    elevation = 0.0;
    switch (view) {
    case NamedView::Front: azimuth = 0.0; break;
    case NamedView::Back: azimuth = 180.0; break;
    case NamedView::Left: azimuth = -90.0; break;
    case NamedView::Right: azimuth = 90.0; break;
    case NamedView::Top:
        azimuth = 0.0;
        elevation = 90.0;
        break;
    }
}

// The match is exact, letter case included. When no name fits, view keeps the value it had.
bool parseNamedView(const std::string& name, NamedView& view) {
    static const std::pair<const char*, NamedView> kNames[] = {
        {"front", NamedView::Front}, {"back", NamedView::Back}, {"left", NamedView::Left},
        {"right", NamedView::Right}, {"top", NamedView::Top}};
    for (const auto& [text, value] : kNames) {
        if (name == text) {
            view = value;
            return true;
        }
    }
    return false;
}

void ViewerCore::lookFrom(double azimuth, double elevation, bool frame) {
    // An angle that is not a finite number leaves the camera untouched, and nothing is framed
    // either.
    if (!std::isfinite(azimuth) || !std::isfinite(elevation))
        return;
    elevation = std::clamp(elevation, -90.0, 90.0);
    // The model's own yaw is zeroed below, so the orbit carries the whole turn. With the yaw sum
    // of -130 and the pitch of 20 given above, azimuth 90 makes -220, wrapped to 140, and
    // elevation 90 makes a pitch of -70.
    Camera.OrbitYaw = static_cast<float>(wrapDegrees(kFrontYaw - azimuth));
    Camera.OrbitPitch = static_cast<float>(kLevelPitch - elevation);
    Camera.ModelYaw = 0.0f;
    if (frame)
        fitToModel();
}

void ViewerCore::lookFrom(NamedView view, bool frame) {
    double azimuth = 0.0;
    double elevation = 0.0;
    namedViewAngles(view, azimuth, elevation);
    lookFrom(azimuth, elevation, frame);
}

void ViewerCore::updateScene() {
    // Keeps one slot per added model; renderFrame fills the slots, so their contents do not matter
    // here.
    m_frameModels.resize(m_added.size());
    m_gridKnown = false; // worked out again when the grid is next drawn
}

void ViewerCore::placeGrid() {
    // Set before the search, so that a scene without usable vertices is not searched again at each
    // frame.
    m_gridKnown = true;
    // The grid lies under the lowest point shown and reaches past the farthest one from the
    // up axis, the model's own turn included, by a square.
    constexpr float kLargestReach = 250.0f;
    bool any = false;
    float lowest = 0.0f;
    float reach = 0.0f;
    const auto visit = [&](float x, float y, float z) {
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            return;
        // The first vertex sets the level instead of being compared with the starting 0; otherwise
        // a model wholly above 0 would get its grid at 0 and not at its lowest point.
        lowest = any ? std::min(lowest, y) : y;
        reach = std::max(reach, std::sqrt(x * x + z * z));
        any = true;
    };
    if (Viewer.model())
        forEachShownVertex(*Viewer.model(), true, visit);
    for (const std::unique_ptr<AddedModel>& added : m_added)
        forEachShownVertex(*added->Model, true, visit);
    // With no finite vertex the rectangle below is still filled in, from -1 to 1, but renderFrame
    // passes no grid on.
    m_haveGrid = any;
    // A reach of 3.2 is rounded up to 4 and widened to 5, giving a grid from -5 to 5. The limit of
    // 250 gives 251 at most, however far a vertex lies.
    const int side = static_cast<int>(std::ceil(std::min(reach, kLargestReach))) + 1;
    m_grid.Y = lowest;
    m_grid.MinX = m_grid.MinZ = -side;
    m_grid.MaxX = m_grid.MaxZ = side;
}

// Returns whether a file was chosen, not whether it opened; LastLoad tells that.
bool ViewerCore::openClick(FileDialog& dialog, const std::string& startFolder) {
    const std::string fileName =
        startFolder.empty() ? dialog.askOpenFileName() : dialog.askOpenFileName(startFolder);
    if (fileName.empty())
        return false;
    openFile(fileName);
    return true;
}

// points holds three floats per vertex, and starts the index of each group's first vertex, counted
// in vertices. Both must come from the same gathering in fitToModel, as the groups are cut out by
// these indices.
void ViewerCore::leaveOutThrownMeshes(std::vector<float>& points,
                                      const std::vector<std::size_t>& starts) const {
    // The meshes a motion threw far from the rest (thrownGroups) are not framed; the yardstick
    // is the stored pose's box of the same meshes.
    std::vector<float> stored;
    std::vector<float> added;
    shownVertexPoints(*Viewer.model(), Render.Effects, stored);
    for (const std::unique_ptr<AddedModel>& model : m_added) {
        shownVertexPoints(*model->Model, Render.Effects, added);
        stored.insert(stored.end(), added.begin(), added.end());
    }
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    bool any = false;
    for (std::size_t i = 0; i + 2 < stored.size(); i += 3) {
        const float* p = &stored[i];
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            continue;
        for (int k = 0; k < 3; ++k) {
            low[k] = any ? std::min(low[k], double(p[k])) : p[k];
            high[k] = any ? std::max(high[k], double(p[k])) : p[k];
        }
        any = true;
    }
    // Without a stored pose to measure by, nothing is judged and all the points stay.
    if (!any)
        return;
    const double diagonal = std::sqrt((high[0] - low[0]) * (high[0] - low[0]) +
                                      (high[1] - low[1]) * (high[1] - low[1]) +
                                      (high[2] - low[2]) * (high[2] - low[2]));
    const std::size_t count = points.size() / 3;
    const std::vector<bool> thrown = thrownGroups(points.data(), count, starts, diagonal);
    if (std::find(thrown.begin(), thrown.end(), true) == thrown.end())
        return;
    // Closes the gaps in place: kept never gets ahead of i, so no point is overwritten before it
    // is read. With groups starting at 0, 4 and 10 of 12 points and the second thrown, points 10
    // and 11 move to 4 and 5, and 18 floats remain.
    std::size_t kept = 0;
    for (std::size_t g = 0; g < starts.size(); ++g) {
        const std::size_t end = g + 1 < starts.size() ? starts[g + 1] : count;
        if (thrown[g])
            continue;
        for (std::size_t i = starts[g]; i < end; ++i, ++kept)
            std::copy_n(&points[3 * i], 3, &points[3 * kept]);
    }
    points.resize(3 * kept);
}

bool ViewerCore::fitToModel() {
    if (levelShown())
        return fitToLevel();
    if (!Viewer.ModelShown || !Viewer.model())
        return false;
    // Each shown vertex once, however many indices name it (the model's, then each added
    // model's); the room kept from one fit to the next on the thread.
    thread_local std::vector<float> points;
    thread_local std::vector<float> added;
    thread_local std::vector<std::size_t> starts;
    // The vector outlives the call, so starts from the last fit have to be dropped before new ones
    // are gathered.
    starts.clear();
    bool posed = Animator.posedMeshes() != nullptr;
    shownVertexPoints(*Viewer.model(), Render.Effects, points, Animator.posedMeshes(), &starts);
    for (const std::unique_ptr<AddedModel>& model : m_added) {
        posed = posed || model->Animator.posedMeshes() != nullptr;
        // The last argument is the number of points gathered so far, which makes the added model's
        // starts count from the beginning of the joined list. It has to be read before the insert
        // below lengthens that list.
        shownVertexPoints(*model->Model, Render.Effects, added, model->Animator.posedMeshes(),
                          &starts, points.size() / 3);
        points.insert(points.end(), added.begin(), added.end());
    }
    // One posed model is enough to check them all; with stored poses alone nothing can have been
    // thrown, and the second gathering is saved.
    if (posed)
        leaveOutThrownMeshes(points, starts);
    return fitCameraToPoints(Camera, points.data(), points.size() / 3, Render.FieldOfView,
                             Render.ViewportWidth, Render.ViewportHeight);
}

void ViewerCore::setBlend(bool checked) {
    // Dropped before startRendering and after endRendering, when there may be no context to set
    // the state in. The other setters with this test follow the same rule.
    if (m_renderingStarted)
        setBlendState(Render, checked);
}

void ViewerCore::setNotEqual(bool checked) {
    if (m_renderingStarted)
        setDepthTestNotEqual(Render, checked);
}

void ViewerCore::setWireframe(bool checked) {
    if (m_renderingStarted)
        setWireframeState(Render, checked);
}

void ViewerCore::setEffects(bool checked) {
    // A plain flag, so it can be set without a context; fitToModel also reads it to choose the
    // vertices it frames.
    Render.Effects = checked;
}

void ViewerCore::setMissingChecker(bool checked) {
    Render.MissingChecker = checked;
    // Made the first time it is wanted and kept when the box is cleared, so switching back and
    // forth creates no second texture. endRendering deletes it.
    if (checked && m_renderingStarted && m_session.UploadTextures && Render.MissingTexture == 0)
        Render.MissingTexture = makeCheckerTexture();
}

void ViewerCore::setBones(bool checked) {
    Render.Bones = checked;
    // Each animator has its own copy of the flag, so all of them are set here; bindModel and
    // followMotion hand it to animators that come later.
    Animator.ShowBones = checked;
    for (const std::unique_ptr<AddedModel>& added : m_added)
        added->Animator.ShowBones = checked;
}

void ViewerCore::setLighting(bool checked) {
    if (m_renderingStarted)
        setLightingState(Render, checked);
}

void ViewerCore::setFieldOfView(int degrees) {
    if (m_renderingStarted)
        setFieldOfViewState(Render, degrees);
}

bool ViewerCore::resize(int clientWidth, int clientHeight) {
    // False before startRendering, with the stored viewport size left alone.
    return m_renderingStarted && resizeViewport(Render, clientWidth, clientHeight);
}

void ViewerCore::renderFrame(RenderSurface& surface) {
    // Folded in before either kind of document is drawn, so the frame already shows the latest
    // pointer movement.
    if (Viewer.ModelShown)
        foldPointerIntoCamera(Camera, Pointer);
    if (levelShown()) {
        LastLevelFrame = RenderLevelFrame(surface, *Viewer.level(), Camera, Render);
        return;
    }
    // The pose and bone pointers are fetched anew for each frame, since an animator may have moved
    // on since the last one.
    for (std::size_t i = 0; i < m_added.size() && i < m_frameModels.size(); ++i) {
        AddedModel& added = *m_added[i];
        m_frameModels[i] = {added.Model.get(), &added.Normals, added.Animator.posedMeshes(),
                            added.Animator.boneOverlay()};
    }
    // Placed when first drawn after a change, so changes made while the grid is off cost no pass
    // over the vertices.
    if (Render.Grid && !m_gridKnown)
        placeGrid();
    FrameScene scene;
    scene.Grid = m_haveGrid && m_gridKnown ? &m_grid : nullptr;
    scene.Added = m_frameModels.data();
    scene.AddedCount = std::min(m_frameModels.size(), m_added.size());
    RenderFrame(surface, Viewer.ModelShown, Viewer.model(), Camera, Render, &m_normals,
                Animator.posedMeshes(), Animator.boneOverlay(), &scene);
}

namespace {

// A surface that reads the picture back right before it is presented.
class CapturingSurface : public RenderSurface {
public:
    explicit CapturingSurface(RenderSurface& inner) : m_inner(inner) {}
    bool makeCurrent() override { return m_inner.makeCurrent(); }
    void doneCurrent() override { m_inner.doneCurrent(); }
    // The read has to come before the swap: OpenGL leaves the back buffer's contents undefined
    // after it. If no frame is presented, m_rgba stays empty, and captureFrame then returns an
    // empty picture.
    void swapBuffers() override {
        m_rgba = readFramebuffer(clientWidth(), clientHeight());
        m_inner.swapBuffers();
    }
    int clientWidth() const override { return m_inner.clientWidth(); }
    int clientHeight() const override { return m_inner.clientHeight(); }
    const std::vector<std::uint8_t>& rgba() const { return m_rgba; }

private:
    RenderSurface& m_inner;
    std::vector<std::uint8_t> m_rgba;
};

// The frame keeps no alpha on screen, so neither does the picture.
std::vector<std::uint8_t> dropAlpha(const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(rgba.size() / 4 * 3);
    // Four bytes become three, so 8 bytes give 6; an incomplete pixel at the end is left out.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return rgb;
}

} // namespace

std::vector<std::uint8_t> ViewerCore::captureFrame(RenderSurface& surface) {
    if (!m_renderingStarted)
        return {};
    // Wraps the caller's surface for this one frame, which is drawn and presented as usual, so
    // capturing also updates what the surface shows.
    CapturingSurface capturing(surface);
    renderFrame(capturing);
    return dropAlpha(capturing.rgba());
}

bool ViewerCore::saveImage(RenderSurface& surface, const std::string& path, std::string& error) {
    const int width = surface.clientWidth();
    const int height = surface.clientHeight();
    const std::vector<std::uint8_t> rgb = captureFrame(surface);
    // Empty when rendering has not started or no frame was presented; a writer given no pixels
    // would have nothing to match width and height.
    if (rgb.empty()) {
        error = "there is no picture to save";
        return false;
    }
    // The 3 is the number of bytes per pixel that dropAlpha leaves, and the two have to change
    // together.
    return writePng(path, rgb, width, height, 3, error);
}

void ViewerCore::keyboardIdle(KeyboardState& keyboard,
                              const std::function<void()>& onKeyboardLost) {
    keyboardIdlePass(keyboard, Viewer.ModelShown, Camera, onKeyboardLost);
    // A level gets its flight step after the common pass, from the key state as that pass left it.
    if (levelShown())
        flyLevel(keyboard.KeyState);
}
