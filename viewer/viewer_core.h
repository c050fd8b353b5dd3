#pragma once

#include "input/camera_state.h"
#include "input/fly_camera.h"
#include "platform/message_sink.h"
#include "input/keyboard.h"
#include "level/level_data.h"
#include "render/level_draw.h"
#include "render/frame.h"
#include "scene/mesh_normals.h"
#include "render/render_state.h"
#include "render/texture_set.h"
#include "viewer/model_animator.h"
#include "viewer/document.h"
#include "viewer/open_command.h"
#include "viewer/report.h"
#include "viewer/viewer_state.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class FileDialog;
// A model shown beside the first one, at the same origin (a HUD's weapon beside the hands): its
// own meshes, textures, draw modes, normals and motions.
struct AddedModel {
    std::string File;
    std::unique_ptr<TOGFModel> Model;
    ModelAnimator Animator;
    MeshNormalCache Normals;
};

// The named views: the camera looks along the game's axes at the model. The game's models face
// +Z with +Y up; the model's right is +X.
enum class NamedView { Front, Back, Left, Right, Top };
// The azimuth (degrees about the up axis, 0 in front, 90 on the model's right) and elevation
// (degrees above the ground) the camera looks from in a named view.
void namedViewAngles(NamedView view, double& azimuth, double& elevation);
// The camera's turns for an eye in front of the model, level with it: OrbitYaw is
// kFrontYawOfCamera - azimuth, OrbitPitch kLevelPitchOfCamera - elevation.
constexpr double kFrontYawOfCamera = -130.0;
constexpr double kLevelPitchOfCamera = 20.0;
// The view's name on the command line ("front", ...), and back; false for an unknown name.
bool parseNamedView(const std::string& name, NamedView& view);
class MessageSink;
class RenderSurface;

// Everything a front end decides once for the core it runs: one value, given when the core is
// made.
struct ViewerSession {
    // The folders textures are looked up in after the model's own tree, in order (--textures,
    // then the configured ones); the first is the texture path (ViewerState::TexturePath).
    std::vector<std::string> TextureFolders;
    // With no folder: true, a name is looked up under the empty texture path (the window);
    // false, nothing is looked up outside the model's tree (the command line).
    bool LookUpWithoutFolders = true;
    // .omf files whose motions every model opened gets besides its own (--motions).
    std::vector<std::string> MotionFiles;
    // The index of the folders' names, shared by every core of a run (a batch); null: the
    // texture set's own, read anew for each model.
    std::shared_ptr<TextureFolderIndex> NameIndex;
    // How the texture files are decoded (a batch remembers outcomes); null: decodeTextureFile.
    TextureSet::Decoder Decoder;
    // The most texture data held for one model (TextureSet::setByteBudget); 0: no bound.
    std::uint64_t TextureBudget = 0;
    // false: there is no GL context at all (--info): textures are looked up and checked but
    // never uploaded, and no frame is drawn.
    bool UploadTextures = true;
    // false: the model is opened for its report only (--info): its meshes get their names,
    // counts, textures and draw modes, but no draw arrays (vertices, normals, indices) and no
    // centres, so the core can neither draw nor frame it. What the report needs of the vertices
    // it reads from the parsed data (Viewer.model()->Data).
    bool DrawArrays = true;
    // The words the core tells what happens in, as it happens (toldAtOnce).
    MessageWording Wording = MessageWording::Window;
    // The model reader's warnings on mesh blocks told as they happen too (--info).
    bool TellReaderWarnings = false;
};

// The viewer without its window: the shared state, the camera, the render options and the
// model's textures, and the three things every front end does with them: open a file, fold the
// input into the camera, draw a frame on a surface. The window, --render and --info all drive
// it, each with its own session; --info never starts rendering. Nothing here touches GL before
// startRendering or after endRendering.
class ViewerCore {
public:
    explicit ViewerCore(MessageSink& messages, ViewerSession session = ViewerSession());
    ~ViewerCore();
    ViewerCore(const ViewerCore&) = delete;
    ViewerCore& operator=(const ViewerCore&) = delete;

    ViewerState Viewer;
    CameraState Camera;
    PointerState Pointer;
    // What SetupRenderState last applied: the viewer's options in effect (options()) and the
    // viewport.
    RenderStateOptions Render;
    // The file the last Open command was given (read or not) and what became of it; empty and
    // default before the first.
    std::string CurrentFile;
    LoadResult LastLoad;
    // The bones and motions of the model on screen, and the motion it plays.
    ModelAnimator Animator;

    const ViewerSession& session() const { return m_session; }
    // The window's Texture Folders dialog: the folders of the session from the next Open on.
    void setTextureFolders(std::vector<std::string> folders);

    // With the surface's context current: the image library, then the fixed state, viewport and
    // projection. blendChecked is the blend box at that moment. The other options start at their
    // defaults, except ResetCamera and FitOnOpen, which have no GL state and are kept.
    void startRendering(int clientWidth, int clientHeight, bool blendChecked);
    bool renderingStarted() const { return m_renderingStarted; }
    // With the context still current, before it goes: the textures are deleted.
    void endRendering();

    // The viewer's options in effect: one value, which every handler below updates.
    const ViewerOptions& options() const { return Render; }
    // A whole value put into effect as the controls do it: each handler below runs only where
    // the value differs from the one in effect, the field of view first clamped into the spin
    // edit's range (kFieldOfViewMinimum..kFieldOfViewMaximum) as the spin edit does. Before
    // startRendering only the options without GL state change.
    void applyOptions(const ViewerOptions& options);

    // How an Open treats the camera: KeepCamera (a reload) leaves it where it is, neither reset
    // for a new model nor framed by Fit on open.
    enum OpenFlags : unsigned { NoFlags = 0, KeepCamera = 1 };
    // The Open command after its dialog: openDocument (the name read once, whatever it is), then
    // the document bound as below.
    LoadResult openFile(const std::string& fileName, OpenFlags flags = NoFlags);
    // Binds a document opened before: its report becomes the core's (report()), each entry told
    // on the core's messages as the session's wording tells it as it happens (toldAtOnce); a
    // level is bound as openLevel binds it, anything else as openRead binds a model. Returns how
    // it was read. A level's data moves into the core.
    LoadResult openDocument(OpenedDocument document, OpenFlags flags = NoFlags);
    // Binds a file read before (readModel), its reader's reports told by the caller: the model
    // is replaced whatever the file holds, as the Open command always did; its textures are
    // looked up in the session's folders after the tree's own, its bones and motions read with
    // the session's motion files; a missing file, one that does not open or one that is not an
    // .ogf model is reported (and told as the session's wording tells it). With
    // options().FitOnOpen, a file that was read is then framed by fitToModel.
    LoadResult openRead(const ModelRead& read, OpenFlags flags = NoFlags);
    // The read of the last model opened (its game tree, its shader library's status); empty
    // before the first.
    const ModelRead& lastRead() const { return m_lastRead; }
    // What happened since the last Open began: the document's report, then what binding it,
    // adding models to it and reading motion files had to say.
    const Report& report() const { return m_report; }
    // An entry added to the report, told on the core's messages when the session's wording
    // tells it as it happens.
    void record(ReportEntry entry);
    // The bones' and motions' reader's warnings (AnimationWarning) not recorded yet, recorded:
    // those met binding the model are recorded as it is bound; the first pose of a motion may
    // meet more (its skins), recorded by this call.
    void recordAnimationWarnings();
    // What became of every texture the scene asked for, recorded once it is bound and drawn:
    // each that did not load (TextureMissing) and what was changed in loading one
    // (TextureWarning), texture by texture.
    void recordTextures();
    // Asks the dialog for a file, starting in startFolder when one is given; returns false when
    // the dialog was cancelled, and opens the file otherwise.
    bool openClick(FileDialog& dialog, const std::string& startFolder = {});
    // "Close All": the model is hidden and kept; the models added to the scene go.
    void closeAll();

    // File > "Add Model…", --with: fileName shown beside the model, at the same origin, with its
    // own textures and draw modes; it plays the motion chosen for the model when it has one of
    // that name. Without a model shown it is opened as the Open command opens it. The model's
    // own textures stay. Returns the load's result; a file that could not be read adds nothing
    // and is reported as a warning (it fails nothing but itself).
    LoadResult addModel(const std::string& fileName);
    void removeAddedModel(std::size_t index);
    const std::vector<std::unique_ptr<AddedModel>>& addedModels() const { return m_added; }

    // The motion chosen (as Animator.choose) and the frame moved to (Animator.setFrame): the
    // added models follow, each choosing its motion of the same name (letter case aside, the
    // stored pose when it has none) at the model's frame.
    void chooseMotion(int motion);
    void setMotionFrame(double frame);

    // The "model" section's check boxes and --hide-mesh: mesh number `mesh` of the model (as
    // --info numbers them, from 0) neither drawn nor framed. Out of range: nothing.
    void setMeshHidden(std::size_t mesh, bool hidden);
    // Per mesh of the model, whether it is hidden; and the same put back (a reload).
    std::vector<bool> hiddenMeshes() const;
    void setHiddenMeshes(const std::vector<bool>& hidden);

    // The camera turned to look at the model from azimuth and elevation (degrees; see
    // NamedView): the turns set, the model's own turn undone, and with a model shown the meshes
    // framed as fitToModel frames them.
    void lookFrom(double azimuth, double elevation, bool frame = true);
    void lookFrom(NamedView view, bool frame = true);

    // The options' handlers. Before startRendering those with GL state change nothing.
    void setBlend(bool checked);
    void setNotEqual(bool checked);
    // The field of view in degrees, clamped into kFieldOfViewMinimum..kFieldOfViewMaximum.
    void setFieldOfView(int degrees);
    void setShowAxes(bool checked) { Render.ShowAxes = checked; }
    // "Reset CAMERA": a new model gets the default camera (read by the Open command).
    void setResetCamera(bool checked) { Render.ResetCamera = checked; }
    // View > "Fit on open": each file the Open command reads is framed by fitToModel.
    void setFitOnOpen(bool checked) { Render.FitOnOpen = checked; }
    void setWireframe(bool checked);
    void setLighting(bool checked);
    // View > "Effects": effect meshes drawn, additive; no GL state of its own.
    void setEffects(bool checked);
    // A mesh whose texture is missing drawn with the checker (made when first needed).
    void setMissingChecker(bool checked);
    // View > "Grid": 1 m squares on the ground under the model.
    void setGrid(bool checked) { Render.Grid = checked; }
    // View > "Bones": the skeleton drawn over the model (and over the added ones).
    void setBones(bool checked);

    // "Fit to Model": the camera frames the meshes the frame draws (the vertices their indices
    // use, a posed model's posed ones, non-finite ones left out; effects only while they are
    // shown), tightly and centred, with the field of view and viewport of Render
    // (fitCameraToPoints). False, the camera unchanged, when no model is shown or it has
    // no such vertex.
    bool fitToModel();
    // The idle loop's part of the animation: seconds of time pass for the motion playing.
    // Returns whether the pose changed.
    bool advanceAnimation(double seconds);
    // Returns true when the viewport followed the panel.
    bool resize(int clientWidth, int clientHeight);

    // One frame: while a model is shown the pointer movement is folded into the camera first;
    // then the frame is drawn with that camera and presented.
    void renderFrame(RenderSurface& surface);
    // Draws and presents one frame as renderFrame does and gives the picture it presented: the
    // surface's client size read back right before the presentation, rows top to bottom, RGB.
    // Empty when rendering has not started or the surface has no area.
    std::vector<std::uint8_t> captureFrame(RenderSurface& surface);
    // "Save Image": captureFrame written to path as an RGB PNG (writePng). False with the
    // reason in error when there is no picture or it could not be written.
    bool saveImage(RenderSurface& surface, const std::string& path, std::string& error);
    // The keyboard's part of an idle pass: the arrow keys move the camera.
    void keyboardIdle(KeyboardState& keyboard, const std::function<void()>& onKeyboardLost);

    // openFile for a level that path names (its folder, or the folder's `level` or
    // `level.geom`, or a level's file known by its content): the model goes, the level is read,
    // bound with its textures (the level's own game tree first) and shown, and the camera frames
    // it, whatever FitOnOpen says. A level that cannot be read leaves nothing shown and is
    // reported. Returns the reader's status.
    ReadStatus::Code openLevel(const std::string& path);
    // A level is on screen.
    bool levelShown() const { return Viewer.ModelShown && Viewer.level() != nullptr; }
    // "Fit to Model" for a level: the box of its drawn vertices.
    bool fitToLevel();
    // View > "Lightmaps": no GL state of its own.
    void setLightmaps(bool checked) { Render.Lightmaps = checked; }
    // What the last frame of a level drew.
    LevelFrameStats LastLevelFrame;
    // The clock the level's fly keys are timed by, in seconds (a steady clock when empty).
    std::function<double()> FlyClock;

    TextureSet& textures() { return m_textures; }
    const TextureSet& textures() const { return m_textures; }
    MessageSink& messages() { return m_messages; }

private:
    OpenContext openContext(OpenFlags flags);
    LoadResult bindModel(const ModelRead& read, OpenFlags flags);
    ReadStatus::Code bindLevel(OpenedDocument& document);
    void flyLevel(const KeyboardSnapshot& keys);
    FlyTime m_flyTime;
    // The points of fitToModel less the meshes a motion threw away (thrownGroups); starts: each
    // mesh's first point.
    void leaveOutThrownMeshes(std::vector<float>& points,
                              const std::vector<std::size_t>& starts) const;
    // The ground grid under what is shown, and the scene's list of added models for the frame.
    void updateScene();
    void placeGrid();
    void followMotion();

    MessageSink& m_messages;
    ViewerSession m_session;
    TextureSet m_textures;
    ModelRead m_lastRead;
    Report m_report;
    std::size_t m_animationWarningsRecorded = 0; // of Animator's, since the model was bound
    MeshNormalCache m_normals;
    bool m_renderingStarted = false;
    std::vector<std::unique_ptr<AddedModel>> m_added;
    std::vector<FrameModel> m_frameModels; // one per added model, refreshed each frame
    FrameGrid m_grid;
    bool m_haveGrid = false;
    bool m_gridKnown = false;
    int m_followed = -1; // the model's motion the added models last took up
};
