/*
 * Turns the command line into a CliOptions and holds the texts for help, version and usage errors.
 * parseCommandLine lets Qt split the arguments, answers help and version first, then checks how
 * the options combine, reads their values and last fills in what the chosen mode needs. The first
 * problem found ends the parsing: usageError returns a fresh CliOptions with only the action and
 * the message set, so no half-read settings leave with it. Nothing is printed and no file is
 * looked at here; the caller goes by Action.
 */
#include "cli/options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <cmath>
#include <string>
#include <tuple>

namespace {

// Arguments are carried through Qt as Latin-1, which maps every byte to one character and back,
// so file names that are not valid UTF-8 reach the file system unchanged.
QString fromBytes(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Undoes fromBytes. Characters past U+00FF have no Latin-1 byte, so this suits only text that came
// from fromBytes or is plain ASCII, such as the option names.
std::string toBytes(const QString& text) {
    return text.toLatin1().toStdString();
}

CliOptions usageError(const std::string& error) {
    CliOptions options;
    options.Action = CliAction::UsageError;
    options.Error = error;
    return options;
}

// One side of --size: decimal digits only, 1 to kMaxImageSide.
bool parseSide(const std::string& text, int& side) {
    // Nine digits at most keep value below 1,000,000,000, which fits even a 32-bit long, so the
    // loop cannot overflow. Leading zeros count as digits: ten characters are refused whatever
    // number they spell.
    if (text.empty() || text.size() > 9)
        return false;
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        // For "640" value goes 6, 64, 640.
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kMaxImageSide)
        return false;
    // Written only once all checks have passed, so a refused text leaves side as it was.
    side = static_cast<int>(value);
    return true;
}

// Splits at the first x of either case: "640x480" gives 640 and 480. "1x2x3" leaves "2x3" for the
// second side, which fails on its x, and "x480" fails on an empty first side. width may already be
// set when the height is refused, so use the two only after true.
bool parseSize(const std::string& text, int& width, int& height) {
    const std::size_t cross = text.find_first_of("xX");
    return cross != std::string::npos && parseSide(text.substr(0, cross), width) &&
           parseSide(text.substr(cross + 1), height);
}

// The name as the user types it, for messages: one dash before a single letter, two before a word.
std::string optionName(const QString& name) {
    return (name.size() == 1 ? "-" : "--") + toBytes(name);
}

} // namespace

CliOptions parseCommandLine(const std::vector<std::string>& arguments) {
    QCommandLineParser parser;
    // A single dash introduces short options, which may be run together: -oOUT.png gives -o its
    // value, and -info is not taken for --info but fails at the unknown -i.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // Options are recognised after file names too, so "a.ogf --info" means the same as "--info
    // a.ogf".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    // Help and version are declared as plain options, so Qt neither prints nor exits for them;
    // they are reported through Action like the other modes.
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version(QStringList{"v", "version"});
    const QCommandLineOption info("info");
    const QCommandLineOption json("json");
    const QCommandLineOption render("render");
    const QCommandLineOption exportModel("export");
    // The third argument, the value's name, is what makes an option take a value; options without
    // it are plain switches. Descriptions stay empty because helpText is written by hand.
    const QCommandLineOption output(QStringList{"o", "output"}, QString(), "FILE");
    const QCommandLineOption size("size", QString(), "WxH");
    const QCommandLineOption textures("textures", QString(), "DIR");
    const QCommandLineOption jobs("jobs", QString(), "N");
    const QCommandLineOption fit("fit");
    const QCommandLineOption wireframe("wireframe");
    const QCommandLineOption lighting("lighting");
    const QCommandLineOption axes("axes");
    const QCommandLineOption noAxes("no-axes");
    const QCommandLineOption effects("effects");
    const QCommandLineOption motions("motions", QString(), "FILE");
    const QCommandLineOption motion("motion", QString(), "NAME");
    const QCommandLineOption frame("frame", QString(), "F");
    const QCommandLineOption checker("checker");
    const QCommandLineOption grid("grid");
    const QCommandLineOption view("view", QString(), "NAME");
    const QCommandLineOption azimuth("azimuth", QString(), "DEG");
    const QCommandLineOption elevation("elevation", QString(), "DEG");
    const QCommandLineOption hideMesh("hide-mesh", QString(), "N");
    const QCommandLineOption with("with", QString(), "FILE");
    const QCommandLineOption animation("animation", QString(), "NAME");
    // Qt knows only the options in this list. One declared above but left out here would be
    // refused as unknown.
    parser.addOptions({help, version, info, json, render, output, size, textures, jobs, fit,
                       wireframe, lighting, axes, noAxes, motions, motion, frame, effects,
                       checker, grid, view, azimuth, elevation, hideMesh, with, exportModel,
                       animation});

    // Qt skips the first entry as the program's name, so one is put there; arguments must
    // therefore come without it, or the real program path would be read as a model file.
    QStringList list{"moxtrel"};
    for (const std::string& argument : arguments)
        list << fromBytes(argument);
    // parse() only reports failure and leaves the message to this code, where process() would
    // print and exit by itself. Unknown options are named first; what remains is chiefly a missing
    // or unexpected value.
    if (!parser.parse(list)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return usageError("unknown option '" + optionName(unknown.first()) + "'");
        std::string text = toBytes(parser.errorText());
        // Qt's sentence is reshaped to follow "moxtrel: ": the full stop goes and the first letter
        // becomes small, as in "Missing value after '--size'." turned into "missing value after
        // '--size'".
        if (!text.empty() && text.back() == '.')
            text.pop_back();
        if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
            text[0] = static_cast<char>(text[0] - 'A' + 'a');
        return usageError(text);
    }

    CliOptions options;
    // Help comes before version and before the checks on combinations, so "--help --json" still
    // shows the help. An option that Qt cannot parse has already been refused by then.
    if (parser.isSet(help)) {
        options.Action = CliAction::Help;
        return options;
    }
    if (parser.isSet(version)) {
        options.Action = CliAction::Version;
        return options;
    }

    const QStringList files = parser.positionalArguments();
    const bool wantInfo = parser.isSet(info);
    const bool wantRender = parser.isSet(render);
    const bool wantExport = parser.isSet(exportModel);
    // --info, --render and --export take whole lists of files and folders; the window opens one
    // file.
    if (files.size() > 1 && !wantInfo && !wantRender && !wantExport)
        return usageError("only one model file can be given, not " + std::to_string(files.size()));
    // From here to the mode's own branch near the end, the order of the checks decides which of
    // several mistakes is told.
    if (wantInfo && wantRender)
        return usageError("--info and --render cannot be used together");
    // --info with --render has returned already, so at most one of the two is set and the message
    // can name it. Past this check at most one mode is chosen, which the branches at the end count
    // on.
    if (wantExport && (wantInfo || wantRender))
        return usageError(std::string("--export and ") + (wantInfo ? "--info" : "--render") +
                          " cannot be used together");
    if (parser.isSet(json) && !wantInfo)
        return usageError("--json needs --info");
    if (parser.isSet(output) && !wantRender && !wantExport)
        return usageError("-o/--output needs --render");
    if (parser.isSet(size) && !wantRender)
        return usageError("--size needs --render");
    if (parser.isSet(jobs)) {
        if (!wantInfo && !wantRender && !wantExport)
            return usageError("--jobs needs --info, --render or --export");
        // When the option is given more than once, value() returns the last one; the other options
        // that hold a single value behave the same.
        const std::string text = toBytes(parser.value(jobs));
        // A result below 1 means refusal. "4x" gives 4 and then -1 at the x, which the range check
        // turns down; an empty text leaves 0 and is refused as well.
        long value = 0;
        for (const char c : text)
            value = (c >= '0' && c <= '9' && value <= kMaxJobs) ? value * 10 + (c - '0') : -1;
        if (text.empty() || value < 1 || value > kMaxJobs)
            return usageError("--jobs takes a number from 1 to " + std::to_string(kMaxJobs) +
                              ", not '" + text + "'");
        options.Jobs = static_cast<int>(value);
    }
    // The options that only make sense for a drawn picture share one check. Pointers are compared
    // to tell which option is at hand, so the list must hold the addresses of the objects above
    // and not copies. The list's order decides which one is named when several are set.
    for (const QCommandLineOption* renderOnly :
         {&fit, &wireframe, &lighting, &axes, &noAxes, &effects, &checker, &grid, &view, &azimuth,
          &elevation, &hideMesh}) {
        // --effects and --hide-mesh also choose what --export writes.
        if (parser.isSet(*renderOnly) && !wantRender &&
            !((renderOnly == &effects || renderOnly == &hideMesh) && wantExport))
            return usageError(optionName(renderOnly->names().first()) + " needs --render");
    }
    // The name has to match exactly, in small letters. It is kept as text; no angle is worked out
    // here.
    if (parser.isSet(view)) {
        options.View = toBytes(parser.value(view));
        if (options.View != "front" && options.View != "back" && options.View != "left" &&
            options.View != "right" && options.View != "top")
            return usageError("--view takes front, back, left, right or top, not '" +
                              options.View + "'");
        // A named view and the angles both choose the direction to look from, so even one angle
        // beside --view is refused.
        if (parser.isSet(azimuth) || parser.isSet(elevation))
            return usageError("--view and --azimuth/--elevation cannot be used together");
    }
    // Each tuple holds an option, the field it fills and its inclusive limits. An angle that is
    // not given leaves its field at the default, so one may be used without the other.
    for (const auto& [option, angle, least, most] :
         {std::tuple{&azimuth, &options.Azimuth, -360.0, 360.0},
          std::tuple{&elevation, &options.Elevation, -90.0, 90.0}}) {
        if (!parser.isSet(*option))
            continue;
        // The text is kept beside the number for the message and for the check on characters,
        // which limits the accepted forms to digits, sign, point and exponent. "1e2" reads as 100:
        // within the limits for --azimuth, but past 90 and so refused for --elevation.
        const std::string text = toBytes(parser.value(*option));
        bool ok = false;
        const double value = parser.value(*option).toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < least || value > most ||
            text.find_first_not_of("0123456789.+-eE") != std::string::npos)
            return usageError(optionName(option->names().first()) + " takes degrees from " +
                              std::to_string(static_cast<int>(least)) + " to " +
                              std::to_string(static_cast<int>(most)) + ", not '" + text + "'");
        *angle = value;
    }
    // Each use of the option adds one number, kept counted from 1 as the user gave it, so whoever
    // indexes meshes from 0 has to subtract 1. Repeats are kept, and whether the model has such a
    // mesh is not known here.
    for (const QString& value : parser.values(hideMesh)) {
        const std::string text = toBytes(value);
        // As with --jobs, anything below 1 is a refusal: "-3" gives -1 at the dash and -7 after
        // the 3. "1000000" is the largest accepted; "1000001" is read in full and then fails the
        // range check.
        long number = 0;
        for (const char c : text)
            number = (c >= '0' && c <= '9' && number <= 1000000) ? number * 10 + (c - '0') : -1;
        if (text.empty() || number < 1 || number > 1000000)
            return usageError("--hide-mesh takes a mesh number as --info gives it (from 1), "
                              "not '" + text + "'");
        options.HiddenMeshes.push_back(static_cast<int>(number));
    }
    // values() gives each use of the option in the order typed, and that order is kept. The --info
    // check sits inside the loop, so it applies only when --with was given. Without a mode the
    // files are accepted for the window.
    for (const QString& file : parser.values(with)) {
        if (wantInfo)
            return usageError("--with needs --render, --export or the window");
        options.WithFiles.push_back(toBytes(file));
        // Checked after the push, which does no harm: usageError returns a new object and this one
        // is dropped.
        if (options.WithFiles.back().empty())
            return usageError("--with needs a file name");
    }
    // With both refused here, the render branch can read the choice from --axes alone.
    if (parser.isSet(axes) && parser.isSet(noAxes))
        return usageError("--axes and --no-axes cannot be used together");
    // Motion files are accepted in each mode and without one, since the window uses them too; none
    // of them is opened here.
    for (const QString& file : parser.values(motions)) {
        options.MotionFiles.push_back(toBytes(file));
        if (options.MotionFiles.back().empty())
            return usageError("--motions needs a file name");
    }
    // A motion name needs one of the three modes; the window has no use for it on the command
    // line.
    if (parser.isSet(motion)) {
        if (!wantInfo && !wantRender && !wantExport)
            return usageError("--motion needs --info or --render");
        options.Motion = toBytes(parser.value(motion));
        if (options.Motion.empty())
            return usageError("--motion needs a motion name");
    }
    // Names gather in the order typed and are not compared with the model's motions, which are
    // unknown at this point.
    for (const QString& name : parser.values(animation)) {
        if (!wantExport)
            return usageError("--animation needs --export");
        if (parser.isSet(motion))
            return usageError("--animation and --motion cannot be used together: a model posed "
                              "by --motion is written still, without animations");
        options.Animations.push_back(toBytes(name));
        if (options.Animations.back().empty())
            return usageError("--animation needs a motion name");
    }
    if (parser.isSet(frame)) {
        // A frame has no meaning without a motion to count it in, so it is refused alone.
        if (!parser.isSet(motion))
            return usageError("--frame needs --motion");
        const std::string text = toBytes(parser.value(frame));
        // Read the same whatever the locale's decimal separator.
        bool ok = false;
        const double value = parser.value(frame).toDouble(&ok);
        // There is no range here: 12.5 and -2.5 both pass, because the length of the motion is not
        // known yet.
        if (!ok || !std::isfinite(value) ||
            text.find_first_not_of("0123456789.+-eE") != std::string::npos)
            return usageError("--frame takes a number of frames, not '" + text + "'");
        options.Frame = value;
    }

    // An empty name can arrive as a quoted empty argument or an unset shell variable in quotes; it
    // is refused here instead of reaching the file system.
    for (const QString& file : files) {
        options.ModelFiles.push_back(toBytes(file));
        if (options.ModelFiles.back().empty())
            return usageError("the model file name is empty");
    }
    // ModelFile repeats the first entry for code that handles one model, and keeps its default
    // when the window is started without a file.
    if (!options.ModelFiles.empty())
        options.ModelFile = options.ModelFiles.front();
    // Only the three modes need a file; the window may open empty.
    if ((wantInfo || wantRender || wantExport) && files.isEmpty())
        return usageError(std::string(wantInfo ? "--info" : wantRender ? "--render" : "--export") +
                          " needs a model file");
    if (parser.isSet(textures)) {
        // Tells that folders were given on the command line. The order typed is kept, as it is the
        // order of the search.
        options.HaveTextureFolder = true;
        for (const QString& folder : parser.values(textures)) {
            options.TextureFolders.push_back(toBytes(folder));
            if (options.TextureFolders.back().empty())
                return usageError("--textures needs a folder name");
        }
        // --textures is set, so the loop has added at least one folder and front() has something
        // to return.
        options.TextureFolder = options.TextureFolders.front();
    }

    // With none of the three modes, Action keeps its default. Only the chosen branch fills its
    // fields, so a new option for a mode has to be copied here as well as declared and checked
    // above.
    if (wantInfo) {
        options.Action = CliAction::Info;
        options.Json = parser.isSet(json);
    } else if (wantRender) {
        options.Action = CliAction::Render;
        if (!parser.isSet(output))
            return usageError("--render needs -o OUT.png");
        // Whether this names a file or a folder is not decided here; the text is passed on as
        // given.
        options.OutputFile = toBytes(parser.value(output));
        options.Fit = parser.isSet(fit);
        options.Wireframe = parser.isSet(wireframe);
        options.Lighting = parser.isSet(lighting);
        options.Effects = parser.isSet(effects);
        options.Checker = parser.isSet(checker);
        options.Grid = parser.isSet(grid);
        // ShowAxes is set only when one of the two was given. Otherwise it keeps its default,
        // which leaves the choice to config.cfg as the help says; assigning it regardless would
        // turn a silent command line into --no-axes.
        if (parser.isSet(axes) || parser.isSet(noAxes))
            options.ShowAxes = parser.isSet(axes);
        if (options.OutputFile.empty())
            return usageError("-o needs a file name");
        // Without --size, Width and Height keep their defaults.
        if (parser.isSet(size) &&
            !parseSize(toBytes(parser.value(size)), options.Width, options.Height))
            return usageError("--size takes WxH, each side from 1 to " +
                              std::to_string(kMaxImageSide) + ", not '" +
                              toBytes(parser.value(size)) + "'");
    } else if (wantExport) {
        options.Action = CliAction::Export;
        if (!parser.isSet(output))
            return usageError("--export needs -o OUT.glb, OUT.gltf or OUTDIR");
        options.OutputFile = toBytes(parser.value(output));
        // The switches that belong to the picture are not copied for an export; --effects is the
        // exception, as it also chooses which meshes are written.
        options.Effects = parser.isSet(effects);
        if (options.OutputFile.empty())
            return usageError("-o needs a file name");
    }
    return options;
}

// Written by hand, so an option added, changed or removed in parseCommandLine has to be changed
// here too, both in the usage lines and in the list. Neighbouring literals join into one at
// compile time, and a + is needed only around the image sizes, which come from their constants so
// that the text follows the limits parseSide applies. Each line brings its own newline and the
// padding that keeps the columns aligned.
std::string helpText() {
    return "Usage: moxtrel [FILE.ogf] [--textures DIR] [--motions FILE.omf]... [--with FILE.ogf]...\n"
           "       moxtrel --info FILE.ogf [--json] [--textures DIR]...\n"
           "                        [--motions FILE.omf]... [--motion NAME [--frame F]]\n"
           "       moxtrel --render FILE.ogf -o OUT.png [--size WxH] [--textures DIR]...\n"
           "                        [--fit] [--wireframe] [--lighting] [--axes|--no-axes] [--effects]\n"
           "                        [--checker] [--grid] [--hide-mesh N]... [--with FILE.ogf]...\n"
           "                        [--view front|back|left|right|top | --azimuth DEG --elevation DEG]\n"
           "                        [--motions FILE.omf]... [--motion NAME [--frame F]]\n"
           "       moxtrel --info FILE.ogf|DIR... [--json] [--textures DIR]...\n"
           "       moxtrel --render FILE.ogf|DIR... -o OUTDIR [--size WxH] [--textures DIR]...\n"
           "       moxtrel --export FILE.ogf -o OUT.glb|OUT.gltf [--effects] [--textures DIR]...\n"
           "                        [--with FILE.ogf]... [--motions FILE.omf]...\n"
           "                        [--animation NAME]... | [--motion NAME [--frame F]]\n"
           "       moxtrel --export FILE.ogf|DIR... -o OUTDIR [--textures DIR]...\n"
           "\n"
           "Shows the models of the game Stalker's .ogf files, static and skinned. With no\n"
           "option it opens the viewer's window, and opens FILE.ogf in it when one is given.\n"
           "\n"
           "      --info          print what FILE.ogf holds, mesh by mesh, and exit\n"
           "      --json          with --info: print it as one JSON object\n"
           "      --render        draw the frame the window shows for FILE.ogf into a PNG\n"
           "      --export        write FILE.ogf as glTF 2.0: its meshes, textures (PNG),\n"
           "                      bones and motions; with --motion, the meshes in that pose\n"
           "  -o, --output=FILE   with --render: the PNG file to write; with --export: the\n"
           "                      .glb, or the .gltf (its .bin and PNGs beside it)\n"
           "      --size=WxH      with --render: the image size in pixels, each side 1 to " +
           std::to_string(kMaxImageSide) +
           "\n"
           "                      (default " +
           std::to_string(kDefaultImageSide) + "x" + std::to_string(kDefaultImageSide) +
           ")\n"
           "      --jobs=N        with several files: read them on N workers (default: one\n"
           "                      per core)\n"
           "      --fit           with --render: frame the meshes drawn, tightly and centred\n"
           "      --wireframe     with --render: the meshes drawn as their edges\n"
           "      --lighting      with --render: the meshes lit by a light at the eye\n"
           "      --axes          with --render: draw the coordinate axes\n"
           "      --no-axes       with --render: leave the axes out (without either, as\n"
           "                      config.cfg says)\n"
           "      --motions=FILE  an .omf file whose motions the model gets besides its own\n"
           "                      (may be given more than once)\n"
           "      --motion=NAME   with --info or --render: pose the model by that motion;\n"
           "                      --info then gives each bone's position and the meshes'\n"
           "                      bounds in that pose\n"
           "      --frame=F       with --motion: the frame to pose at, fractional (default 0);\n"
           "                      motions run at 30 frames a second\n"
           "      --effects       with --render: draw the effect meshes too (light cones, laser\n"
           "                      rays, reticles, lens overlays), additive; hidden otherwise\n"
           "      --checker       with --render: a mesh whose texture is missing drawn with a\n"
           "                      checker pattern (plain white otherwise)\n"
           "      --grid          with --render: 1 m squares on the ground under the model\n"
           "      --view=NAME     with --render: look at the model from the front, back, left,\n"
           "                      right or top (the game's axes: the model faces +Z, its right\n"
           "                      is +X)\n"
           "      --azimuth=DEG   with --render: look from DEG about the up axis (0 in front,\n"
           "                      90 on the model's right, -360 to 360)\n"
           "      --elevation=DEG with --render: look from DEG above the ground (-90 to 90)\n"
           "      --hide-mesh=N   with --render or --export: leave out mesh N, numbered from 1\n"
           "                      as --info numbers them (may be given more than once)\n"
           "      --with=FILE     show FILE.ogf beside the model at the same origin (the window,\n"
           "                      --render and --export of one model; may be given more than\n"
           "                      once): a HUD's hands and weapon, each playing the motion of\n"
           "                      the name chosen; --export writes each as its own node and\n"
           "                      skin, a motion they share as one animation\n"
           "      --animation=NAME with --export: write only the motion NAME (letter case\n"
           "                      aside) as an animation; may be given more than once\n"
           "      --textures=DIR  a texture folder for this run, searched after the textures\n"
           "                      folder of the model's own game tree and before the ones\n"
           "                      config.cfg names; may be given several times, searched in\n"
           "                      that order (the window does not save them)\n"
           "  -h, --help          display this help and exit\n"
           "  -v, --version       output version information and exit\n"
           "\n"
           "Given several files or a folder, --info and --render walk the folders for *.ogf\n"
           "files and read them on every core: --info prints a line (a JSON object with\n"
           "--json) per file and a summary on standard error, --render writes one PNG per\n"
           "model under OUTDIR, mirroring the folders (DIR/a/b.ogf to OUTDIR/a/b.png, a file\n"
           "given by name to OUTDIR/NAME.png). When two models would be drawn to one PNG, as\n"
           "x.ogf given from two folders, --render draws nothing and exits 64: draw them in\n"
           "separate runs. A folder that cannot be read and an entry named *.ogf that is no\n"
           "regular file each get a line (\"unreadable\" or \"not a regular file\", and why)\n"
           "and fail the batch; a folder that holds no model is told, and when none of them\n"
           "holds one the exit status is 66. --export does the same with one .glb per model.\n"
           "\n"
           "--info and --render need no display. --render takes the render options from\n"
           "config.cfg when there is one: beside the executable, else\n"
           "$XDG_CONFIG_HOME/moxtrel/config.cfg (~/.config/moxtrel/config.cfg), else the\n"
           "default installed with the viewer.\n"
           "\n"
           "Exit status:\n"
           "   0  success\n"
           "   1  the window has no display to open on, or no OpenGL context there\n"
           "  64  a bad command line, or two models of a --render batch drawn to one PNG\n"
           "  65  a file is not an .ogf model or gives no mesh (several files: not every\n"
           "      file gave its meshes)\n"
           "  66  the model file is missing or cannot be opened; for a batch, the folders\n"
           "      given hold no model\n"
           "  70  no OpenGL context can be had for --render\n"
           "  73  an image or an export cannot be written\n"
           "  74  standard output cannot be written\n";
}

// The first literal is made a std::string because two plain literals cannot be added with +.
std::string versionText() {
    return std::string("moxtrel ") + MOXTREL_VERSION + "\n";
}

// error is the bare message, as CliOptions::Error holds it: the program's name, the pointer to
// --help and the newline are added here, so messages should bring none of them.
std::string usageErrorLine(const std::string& error) {
    return "moxtrel: " + error + " (see 'moxtrel --help')\n";
}
