#pragma once

#include "viewer/report.h"

#include <optional>
#include <string>
#include <vector>

// What the command line asks for.
enum class CliAction {
    Window,     // the viewer's window, opening ModelFile after start-up when one is given
    Info,       // --info: print what ModelFile holds, no window, no GL
    Render,     // --render: draw ModelFile's first frame into OutputFile
    Export,     // --export: write ModelFile as glTF 2.0 into OutputFile
    Help,       // --help
    Version,    // --version
    UsageError, // Error says what is wrong
};


// The most workers --jobs takes.
constexpr int kMaxJobs = 256;

// The largest side of a rendered image, and the default size.
constexpr int kMaxImageSide = 4096;
constexpr int kDefaultImageSide = 601;

// The command line parsed. Strings hold the argument bytes exactly as given.
struct CliOptions {
    CliAction Action = CliAction::Window;
    std::string ModelFile;               // empty only for the window with no file
    std::vector<std::string> ModelFiles; // every file or folder given; ModelFile is the first
    // -o of --render and --export; the output folder when several models are drawn or exported
    std::string OutputFile;
    bool HaveTextureFolder = false;
    std::string TextureFolder;                // the first --textures
    std::vector<std::string> TextureFolders;  // every --textures, in the order given
    bool Json = false;         // --info's --json
    int Width = kDefaultImageSide;
    int Height = kDefaultImageSide;
    int Jobs = 0;           // --jobs: workers of a batch; 0 for one per core
    bool Fit = false;       // --render's --fit: the camera frames the model
    bool Wireframe = false; // --render's --wireframe: the meshes drawn as their edges
    bool Lighting = false;  // --render's --lighting: the meshes lit by a light at the eye
    bool Effects = false;   // --render's --effects: effect meshes drawn, additive
    // --render's --axes (true) or --no-axes (false); unset: the settings file decides.
    std::optional<bool> ShowAxes;
    // --motions (repeatable): .omf files whose motions every model gets besides its own.
    std::vector<std::string> MotionFiles;
    std::string Motion; // --motion: the motion that poses the model for --info and --render
    double Frame = 0.0; // --frame: where in it (fractional), 0 unless given
    // --render's --checker: a mesh whose texture is missing drawn with a checker pattern.
    bool Checker = false;
    bool Grid = false; // --render's --grid: 1 m squares on the ground under the model
    // --render's --view (front, back, left, right, top), or --azimuth and --elevation
    // (degrees); the camera of a newly opened model when none is given. Only one of --azimuth
    // and --elevation given: the other keeps its angle in that camera.
    std::string View;
    std::optional<double> Azimuth;
    std::optional<double> Elevation;
    // --render's --hide-mesh (repeatable): the meshes left out, numbered from 1 as --info numbers
    // them.
    std::vector<int> HiddenMeshes;
    // --with (repeatable; the window, --render and --export of one model): models shown beside the model, at its origin.
    std::vector<std::string> WithFiles;
    // --animation (repeatable; --export): the motions written as animations; empty: every one.
    std::vector<std::string> Animations;
    std::string Error; // UsageError: one line, without the program's name
};

// Parses the arguments after the program's name, GNU style: options and the file may come in any
// order, "--" ends the options, a long option takes its value as "--size=WxH" or "--size WxH",
// and the short -o as "-o OUT" or "-oOUT". --help and --version win over everything but an
// unknown option or a missing value. Every other mistake (an unknown option, a missing or
// unexpected value, two files, an option that belongs to the other mode, a bad --size, an empty
// name) gives UsageError. Needs no application object.
CliOptions parseCommandLine(const std::vector<std::string>& arguments);

// The --help text and the --version line, each ending in a newline.
std::string helpText();
std::string versionText();

// The line a usage error prints on standard error, ending in a newline.
std::string usageErrorLine(const std::string& error);
