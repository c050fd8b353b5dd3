#pragma once

#include "gamedata/texture_path.h"
#include "settings/viewer_options.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class OffscreenSurface;
class ViewerCore;
struct CliOptions;
struct ModelRead;
struct ViewerSession;

// What every --render of one run shares: the viewer's options and the texture folder.
struct RenderSettings {
    // Section "settings" of the settings file when there is one (the defaults otherwise), the axes
    // as --axes or --no-axes say when given; Wireframe, Lighting and Effects as --wireframe,
    // --lighting and --effects say (section "view" is not used). FitOnOpen stays off: --fit
    // frames the model after its motion has posed it (Fit).
    ViewerOptions Options;
    std::vector<std::string> TextureFolders; // after the model's own tree, in order
    bool Fit = false; // --fit
    // The index of the texture folders' names, shared by every model of the run.
    std::shared_ptr<TextureFolderIndex> Index = std::make_shared<TextureFolderIndex>();
    std::uint64_t TextureBudget = 0; // the most texture data held for one model; 0: no bound
    std::vector<std::string> MotionFiles; // --motions
    std::string Motion;                   // --motion: pose each model that has it
    double Frame = 0.0;                   // --frame
    // A model without Motion is a usage error (one model); otherwise it is drawn unposed.
    bool MotionRequired = false;
    std::string View;                    // --view, empty when not given
    std::optional<double> Azimuth;       // --azimuth
    std::optional<double> Elevation;     // --elevation
    std::vector<int> HiddenMeshes;       // --hide-mesh, from 1
    std::vector<std::string> WithFiles;  // --with
    std::vector<std::string> Animations; // --animation: the motions --export writes; empty: all
};
// The settings file at settingsPath read once, and the options of the command line over it.
RenderSettings renderSettings(const CliOptions& options, const std::string& settingsPath);

// The core's session for a model of this run: the texture folders (nothing looked up outside
// the model's tree when there are none), the motion files, the shared name index, the texture
// budget, textures uploaded, the command line's wording.
ViewerSession commandLineSession(const RenderSettings& settings);

// --with: each file shown beside the model core shows (ViewerCore::addModel); one that cannot
// be read is told on err in the command line's words, and the rest go on.
void addModelsBeside(ViewerCore& core, const std::vector<std::string>& files, std::ostream& err);

// The models shown as the command line asks: those of --with beside the model
// (addModelsBeside), the meshes of --hide-mesh hidden, and every shown model that has the
// motion of --motion posed at --frame. Returns 0, or, when settings.MotionRequired and no shown
// model has the motion, the usage status with the nearest names told on err.
int showAsAsked(ViewerCore& core, const RenderSettings& settings, const std::string& fileName,
                std::ostream& err);

// Draws the first frame of a model read before (readModel) on surface (its context current on
// the calling thread) and writes it to outputFile as an RGB PNG of the surface's size. Returns
// what runRender returns, with the same lines on err; the context stays usable for the next
// model. missingTextures, when given, receives missingTextureNames of the model;
// missingMotionFiles each motion file the model names that is not found, as it names it.
int renderModel(OffscreenSurface& surface, const RenderSettings& settings, const ModelRead& read,
                const std::string& outputFile, std::ostream& err,
                std::vector<std::string>* missingTextures = nullptr,
                std::vector<std::string>* missingMotionFiles = nullptr);
// The same, reading fileName first.
int renderModel(OffscreenSurface& surface, const RenderSettings& settings,
                const std::string& fileName, const std::string& outputFile, std::ostream& err,
                std::vector<std::string>* missingTextures = nullptr,
                std::vector<std::string>* missingMotionFiles = nullptr);

// --render: draws the frame the window would show right after opening options.ModelFile (the
// start-up render state with a viewport of the image's size, the render options of
// settingsPath when that file exists, a new model's camera, framed by fitToModel with --fit,
// wireframe and lighting as --wireframe and --lighting say (the view section of the settings is
// not used), the axes as --axes or --no-axes say when given, one RenderFrame) into an offscreen
// context that needs no display, and writes it as an RGB PNG of options.Width x options.Height to
// options.OutputFile. Messages of the loader go to err as lines. Returns 0; kExitNoInput when the
// model file is missing or cannot be opened, kExitSoftware when no OpenGL context can be had,
// kExitCantCreate when the image cannot be written, kExitDataError (after the image) when the file
// is no .ogf model or gives no mesh, each with a line on err.
int runRender(const CliOptions& options, const std::string& settingsPath, std::ostream& err);
