// --export on the command line: its usage errors, the statuses --render gives, no file left
// behind by a failed export, and whole trees exported as --render draws them.
#include "tests/support/export_clients.h"
#include "tests/support/export_models.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hud_models.h"
#include "tests/support/skeletal_model.h"
#include "tests/support/level_writer.h"
#include "tests/support/ogf_writer.h"
#include "tests/support/skeletal_model.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// All viewer runs but one go through here. The export that is to be killed is forked by hand in
// its own test, because that test needs the process id while the export is still running.
ProcessOutcome moxtrel(const std::vector<std::string>& arguments) {
    return runWithoutDisplay(builtViewer(), arguments);
}

// Every entry under folder, hidden ones included, relative and sorted.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // Opening with an error_code turns a missing folder into an empty list instead of an
    // exception. An empty result therefore does not show that the folder exists; a test that cares
    // must create the folder itself or ask fs::exists as well.
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); ++it)
        names.push_back(fs::relative(it->path(), folder).string());
    // Directory iteration has no set order, so the names are sorted to let tests compare against
    // literal lists. Folders are listed along with files, and a folder sorts ahead of its own
    // contents because its path is a prefix of theirs.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CliExport, UsageErrorsAndTheStatusesOfRender) {
    TempDir dir;
    const std::vector<ExportModel> models = writeExportModels(dir.file("tree"));
    const std::string cube = models.front().Path;
    // Says is looked for as a substring of stderr, so a row pins the telling words and not the
    // whole message. The row with the mistyped motion "bned" expects just "bend": the refusal has
    // to suggest the name that exists.
    struct Case {
        std::vector<std::string> Arguments;
        int Status;
        std::string Says;
    };
    const fs::path out = dir.path() / "out";
    // The folder must exist before the runs. A missing output folder is a failure of its own, with
    // status 73, and would otherwise be mixed up with the errors the other rows are after.
    fs::create_directories(out);
    const std::string notModel = dir.write("not_a_model.ogf", std::string(200, 'x'));
    // Levels: one of a version the viewer refuses, one whose level.geom is missing (nothing to
    // draw).
    TestLevel oldLevel = makeCoverageTestLevel();
    oldLevel.Version = 12;
    fs::create_directories(dir.path() / "old");
    EXPECT_TRUE(writeTestLevelFolder(dir.file("old"), oldLevel));
    fs::create_directories(dir.path() / "bare");
    EXPECT_TRUE(writeTestLevelFolder(dir.file("bare"), makeCoverageTestLevel()));
    // The level is written complete and then loses this one file, so the missing geometry is the
    // single difference from a level that exports.
    fs::remove(dir.path() / "bare" / "level.geom");
    // The statuses fall into groups: 64 for arguments that make no sense together, 66 for an input
    // that does not exist, 65 for an input that is there but cannot be used, 73 for an output that
    // cannot be written. The last row has two faults at once, no level.geom and no output folder,
    // and expects 65: the input is judged before the output place.
    const Case cases[] = {
        {{"--export", cube}, 64, "--export needs -o OUT.glb, OUT.gltf or OUTDIR"},
        {{"--export", cube, "-o", (out / "cube.obj").string()}, 64,
         "--export writes a .glb or a .gltf file"},
        {{"--export", cube, "-o", (out / "c.glb").string(), "--size", "10x10"}, 64,
         "--size needs --render"},
        {{"--export", cube, "-o", (out / "c.glb").string(), "--hide-mesh", "0"}, 64,
         "--hide-mesh takes a mesh number"},
        {{"--export", "--render", cube, "-o", (out / "c.glb").string()}, 64,
         "--export and --render cannot be used together"},
        {{"--export", models[1].Path, "-o", (out / "c.glb").string(), "--motion", "bned"}, 64,
         "bend"},
        {{"--export", dir.file("none.ogf"), "-o", (out / "c.glb").string()}, 66, "no such file"},
        {{"--export", notModel, "-o", (out / "c.glb").string()}, 65, "not an .ogf model"},
        {{"--export", cube, "-o", (dir.path() / "no" / "folder" / "c.glb").string()}, 73,
         "cannot write"},
        {{"--export", dir.file("old"), "-o", (out / "old.glb").string()}, 65,
         "level version 12 is not supported"},
        {{"--export", dir.file("bare/level"), "-o", (out / "bare.glb").string()}, 65,
         "level.geom is missing: nothing to draw"},
        {{"--export", dir.file("bare/level.geom"), "-o", (dir.path() / "no" / "b.glb").string()}, 65,
         "level.geom"},
    };
    for (const Case& c : cases) {
        const ProcessOutcome outcome = moxtrel(c.Arguments);
        // Many rows end in the same c.glb, so the trace narrows a failure down and the stderr
        // printed by each check tells the rest. The checks are EXPECT, so one bad row does not
        // hide those after it.
        SCOPED_TRACE(c.Arguments.back());
        EXPECT_EQ(outcome.Status, c.Status) << outcome.Err;
        EXPECT_NE(outcome.Err.find(c.Says), std::string::npos) << outcome.Err;
    }
    // None of them left a file, whole or half, in the output folder.
    EXPECT_EQ(entries(out), std::vector<std::string>{});
    // A failed export must not create the missing parent folders of its output either.
    EXPECT_FALSE(fs::exists(dir.path() / "no"));
}

TEST(CliExport, AnExportReplacesTheFileWholeAndLeavesNothingElse) {
    TempDir dir;
    const std::vector<ExportModel> models = writeExportModels(dir.file("tree"));
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    // An old file already stands at the target, with bytes that are not a glTF header. If the
    // export kept it, or appended to it, the check of the first four bytes below would fail.
    writeBytes((out / "arm.glb").string(), std::vector<std::uint8_t>(10, 1));
    const ProcessOutcome outcome = moxtrel({"--export", models[1].Path, "-o", (out / "arm.glb").string()});
    ASSERT_EQ(outcome.Status, 0) << outcome.Err;
    EXPECT_EQ(outcome.Err, "");
    // The listing includes hidden entries, so a staging folder left beside the result would show
    // up here too.
    EXPECT_EQ(entries(out), std::vector<std::string>{"arm.glb"});
    std::ifstream in(out / "arm.glb", std::ios::binary);
    // A .glb starts with the four ASCII characters glTF. The buffer is zeroed so that a failed
    // read compares as unequal, and the length is passed to std::string because the four bytes
    // have no terminator.
    char magic[4] = {};
    in.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "glTF");
}

TEST(CliExport, ATreeIsMirroredCollisionsAreRefusedAndOneSummaryEnds) {
    TempDir dir;
    const std::vector<ExportModel> models = writeExportModels(dir.file("tree"));
    const fs::path meshes = dir.path() / "tree" / "gamedata" / "meshes";
    fs::create_directories(meshes / "sub");
    fs::copy_file(models.front().Path, meshes / "sub" / "box.ogf");
    // One unreadable file among good ones: the batch has to go on past it, name it, and still end
    // with a failing status.
    dir.write("tree/gamedata/meshes/sub/broken.ogf", "not a model at all");
    const fs::path out = dir.path() / "out";
    const ProcessOutcome outcome =
        moxtrel({"--export", meshes.string(), "-o", out.string(), "--jobs", "2"});
    // One failed file is enough to make the whole batch end with 65, although the other models are
    // written.
    EXPECT_EQ(outcome.Status, 65) << outcome.Err;
    const std::vector<std::string> written = entries(out);
    // Each name is searched for on its own because the listing also holds the folder "sub", which
    // a plain comparison with the model names would trip over.
    for (const ExportModel& model : models)
        EXPECT_NE(std::find(written.begin(), written.end(), model.Name + ".glb"), written.end())
            << model.Name;
    EXPECT_NE(std::find(written.begin(), written.end(), "sub/box.glb"), written.end());
    EXPECT_EQ(std::find(written.begin(), written.end(), "sub/broken.glb"), written.end());
    EXPECT_NE(outcome.Err.find("broken.ogf: not an .ogf model"), std::string::npos) << outcome.Err;
    // The counts cover everything in the tree: the files of writeExportModels plus the box and the
    // broken file added above. A model added to that helper changes these numbers. The missing
    // texture is given once, with the number of models that ask for it.
    EXPECT_NE(outcome.Err.find("moxtrel: 10 files read, 1 with no mesh, 1 failed, 1 textures "
                               "missing\nmoxtrel: missing texture export\\nowhere: asked for by 1 "
                               "model\n"),
              std::string::npos)
        << outcome.Err;

    // x.ogf from two folders would be one .glb: nothing is written.
    const fs::path other = dir.path() / "other";
    fs::create_directories(other);
    fs::copy_file(models.front().Path, other / "cube.ogf");
    const fs::path out2 = dir.path() / "out2";
    const ProcessOutcome collided =
        moxtrel({"--export", models.front().Path, (other / "cube.ogf").string(), "-o", out2.string()});
    EXPECT_EQ(collided.Status, 64);
    EXPECT_NE(collided.Err.find("would both be exported to"), std::string::npos) << collided.Err;
    // The clash is found before anything is created, so not even the output folder appears.
    EXPECT_FALSE(fs::exists(out2));

    // A level in a tree is one entry named after its folder, as its picture is.
    const fs::path levels = dir.path() / "levels";
    fs::create_directories(levels / "l01");
    ASSERT_TRUE(writeTestLevelFolder((levels / "l01").string(), makeCoverageTestLevel()));
    fs::copy_file(models.front().Path, levels / "cube.ogf");
    const fs::path out3 = dir.path() / "out3";
    const ProcessOutcome level = moxtrel({"--export", levels.string(), "-o", out3.string()});
    EXPECT_EQ(level.Status, 0) << level.Err;
    // The folder l01 gives l01.glb next to cube.glb, and the files inside the level get no entries
    // of their own. The summary below agrees: 2 files read, the level counting as one.
    EXPECT_EQ(entries(out3), (std::vector<std::string>{"cube.glb", "l01.glb"}));
    EXPECT_NE(level.Err.find("moxtrel: 2 files read, 0 with no mesh, 0 failed"), std::string::npos)
        << level.Err;
}

// The glTF document of a .gltf file.
QJsonObject gltfDocument(const std::string& file) {
    // A file that cannot be opened, or that does not parse, comes back as an empty object. Its
    // arrays then read as empty, so a test expecting emptiness must also check something that has
    // to be present.
    QFile in(QString::fromStdString(file));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(in.readAll()).object();
}

// The names keep the order of the document, so callers that compare whole lists pin the order of
// the animations as well as the set. A document without animations gives an empty list.
std::vector<std::string> animationNames(const QJsonObject& document) {
    std::vector<std::string> names;
    for (const QJsonValue& animation : document["animations"].toArray())
        names.push_back(animation.toObject()["name"].toString().toStdString());
    return names;
}

// --with and --animation with --export: the HUD pair leaves as one scene of two skins with the
// motion they share as one animation; only the motions named are written, a name no model has
// is refused with the nearest ones; a batch takes no --with.
TEST(CliExport, WithExportsTheHudPairAndAnimationChoosesTheMotions) {
    TempDir dir;
    writeBytes(dir.file("hands.ogf"), hudHandsModel());
    writeBytes(dir.file("weapon.ogf"), hudWeaponModel());
    // This level serves the last refused case below, where --with is given beside a level.
    fs::create_directories(dir.path() / "l01");
    ASSERT_TRUE(writeTestLevelFolder(dir.file("l01"), makeCoverageTestLevel()));
    const ProcessOutcome pair = moxtrel({"--export", dir.file("hands.ogf"), "--with",
                                         dir.file("weapon.ogf"), "-o", dir.file("pair.gltf")});
    ASSERT_EQ(pair.Status, 0) << pair.Err;
    const QJsonObject document = gltfDocument(dir.file("pair.gltf"));
    EXPECT_EQ(document["skins"].toArray().size(), 2);
    EXPECT_EQ(document["meshes"].toArray().size(), 2);
    // The shared motion comes first, then the one of the hands, then the one of the weapon. The
    // channel count below relies on this order, as it takes the animation at index 0 to be
    // "shoot".
    EXPECT_EQ(animationNames(document),
              (std::vector<std::string>{"shoot", "hands_idle", "weapon_idle"}));
    EXPECT_EQ(document["animations"].toArray()[0].toObject()["channels"].toArray().size(), 4);

    const ProcessOutcome chosen =
        moxtrel({"--export", dir.file("hands.ogf"), "--with", dir.file("weapon.ogf"),
                 "--animation", "SHOOT", "--animation", "weapon_idle", "-o",
                 dir.file("chosen.gltf")});
    ASSERT_EQ(chosen.Status, 0) << chosen.Err;
    // "SHOOT" finds "shoot", so the case of a name does not matter, and the document carries the
    // model's own spelling. "weapon_idle" belongs to the weapon, which shows that names are looked
    // up in the model given by --with too. The unnamed "hands_idle" is left out.
    EXPECT_EQ(animationNames(gltfDocument(dir.file("chosen.gltf"))),
              (std::vector<std::string>{"shoot", "weapon_idle"}));

    // Posed by --motion: both models still, no skin, no animation.
    const ProcessOutcome posed =
        moxtrel({"--export", dir.file("hands.ogf"), "--with", dir.file("weapon.ogf"), "--motion",
                 "shoot", "--frame", "10", "-o", dir.file("posed.gltf")});
    ASSERT_EQ(posed.Status, 0) << posed.Err;
    const QJsonObject still = gltfDocument(dir.file("posed.gltf"));
    // The count of meshes gives the two checks after it their meaning: an empty or unreadable
    // document would also have no skins and no animations.
    EXPECT_EQ(still["meshes"].toArray().size(), 2);
    EXPECT_TRUE(still["skins"].toArray().isEmpty());
    EXPECT_TRUE(still["animations"].toArray().isEmpty());

    // All of these are usage errors. "weapon_idle" is refused here though it was accepted above,
    // because this time the weapon is not loaded beside the hands. A batch is recognised in both
    // its forms, a folder and two models on one command line.
    const struct {
        std::vector<std::string> Arguments;
        std::string Says;
    } refused[] = {
        {{"--export", dir.file("hands.ogf"), "--with", dir.file("weapon.ogf"), "--animation",
          "shoto", "-o", dir.file("x.glb")},
         "no motion 'shoto' in " + dir.file("hands.ogf") + "; the nearest it has: shoot"},
        {{"--export", dir.file("hands.ogf"), "--animation", "weapon_idle", "-o",
          dir.file("x.glb")},
         "no motion 'weapon_idle'"},
        {{"--export", dir.file("hands.ogf"), "--animation", "shoot", "--motion", "shoot", "-o",
          dir.file("x.glb")},
         "--animation and --motion cannot be used together"},
        {{"--render", dir.file("hands.ogf"), "--animation", "shoot", "-o", dir.file("x.png")},
         "--animation needs --export"},
        {{"--export", dir.path().string(), "--with", dir.file("weapon.ogf"), "-o",
          dir.file("out")},
         "--with exports one model and what is shown beside it, not a batch"},
        {{"--export", dir.file("hands.ogf"), dir.file("weapon.ogf"), "--with",
          dir.file("weapon.ogf"), "-o", dir.file("out")},
         "--with exports one model and what is shown beside it, not a batch"},
        {{"--export", dir.file("l01/level.geom"), "--with", dir.file("weapon.ogf"), "-o",
          dir.file("x.glb")},
         "--with needs a model, not a level"},
    };
    for (const auto& c : refused) {
        const ProcessOutcome outcome = moxtrel(c.Arguments);
        // The expected message is printed with a wrong status because the arguments of several
        // cases end in the same output name.
        EXPECT_EQ(outcome.Status, 64) << c.Says;
        EXPECT_NE(outcome.Err.find(c.Says), std::string::npos) << outcome.Err;
    }
    // The refused exports share the two output names x.glb and out, so these two checks at the end
    // cover them together.
    EXPECT_FALSE(fs::exists(dir.file("x.glb")));
    EXPECT_FALSE(fs::exists(dir.file("out")));
}

// A model that names motion files not in its tree: the export names each, in --info's words,
// and still writes what it has.
TEST(CliExport, EachMissingMotionFileIsNamed) {
    TempDir dir;
    ArmModelOptions refs;
    // One string holds both references, separated by a comma. The loop below wants a separate
    // message for each, so reporting just the first, or the string as a whole, would fail.
    refs.MotionRefs = "anims\\gone_one,anims\\gone_two";
    writeBytes(dir.file("tree/meshes/arm.ogf"), armModel(refs));
    const ProcessOutcome outcome =
        moxtrel({"--export", dir.file("tree/meshes/arm.ogf"), "-o", dir.file("arm.glb")});
    // Missing motion files are reported but are no failure: the status stays 0 and the model is
    // written.
    EXPECT_EQ(outcome.Status, 0) << outcome.Err;
    EXPECT_TRUE(fs::exists(dir.file("arm.glb")));
    for (const char* file : {"anims\\gone_one", "anims\\gone_two"})
        EXPECT_NE(outcome.Err.find(": missing motion file " + std::string(file) + " (looked for "),
                  std::string::npos)
            << outcome.Err;
}

// A .gltf set is put in place only when every file of it is whole: on a disk that takes the .bin
// and the pictures but not the whole document, nothing of the set appears, the message gives the
// system's reason and the status is 73.
TEST(CliExport, AGltfSetThatDoesNotFitTheDiskLeavesNothing) {
    TempDir dir;
    const std::vector<ExportModel> models = writeExportModels(dir.file("tree"));
    const std::string cube = models.front().Path;
    // The sizes of the set, from an export where there is room.
    const fs::path roomy = dir.path() / "roomy";
    fs::create_directories(roomy);
    ASSERT_EQ(moxtrel({"--export", cube, "-o", (roomy / "cube.gltf").string()}).Status, 0);
    // Rounds a size up to whole 4096-byte pages, the unit in which the small disk is taken to
    // fill. For example 5000 bytes give 9095 / 4096 = 2 pages, so 8192, while exactly 4096 bytes
    // stay at 4096.
    const auto pages = [](std::uintmax_t bytes) { return (bytes + 4095) / 4096 * 4096; };
    std::uintmax_t others = 0;
    std::uintmax_t document = 0;
    // The document keeps its exact size because the check below compares it with one page. The
    // other files are rounded one by one, since each takes up whole pages of its own.
    for (const std::string& name : entries(roomy)) {
        if (name == "cube.gltf")
            document = fs::file_size(roomy / name);
        else
            others += pages(fs::file_size(roomy / name));
    }
    // More than two entries means the document, the .bin and at least one picture, so the failure
    // further down strikes a set whose other parts have already fitted.
    ASSERT_GT(entries(roomy).size(), 2u) << "the cube's textures are exported as pictures";
    // The document must be cut in the middle, not refused at its first byte.
    ASSERT_GT(document, 4096u) << "the document fits in one page; the test shows nothing";

    // Room for the other files and for all but the last page of the document. With a document of
    // 5000 bytes that leaves 8192 - 4096 = 4096 bytes: the first page fits and the remaining 904
    // bytes do not.
    SmallDisk disk(others + pages(document) - 4096);
    // Where the small disk cannot be set up there is nothing to test, so the test is skipped, with
    // the reason, and not failed.
    if (!disk.ok())
        GTEST_SKIP() << disk.error();
    const std::string out = disk.file("cube.gltf");
    const ProcessOutcome outcome = moxtrel({"--export", cube, "-o", out});
    EXPECT_EQ(outcome.Status, 73) << outcome.Err;
    // The message must name the path the user asked for, not a temporary one used during the
    // writing.
    EXPECT_NE(outcome.Err.find("moxtrel: cannot write " + out + ": "), std::string::npos)
        << outcome.Err;
    EXPECT_NE(outcome.Err.find("No space left on device"), std::string::npos) << outcome.Err;
    EXPECT_EQ(entries(disk.file("")), std::vector<std::string>{});
}

// An export killed outright (SIGKILL: no handler runs) leaves its staging folder; the next
// export into the same folder removes it, and what it writes is whole.
TEST(CliExport, TheStagingOfAKilledExportIsRemovedByTheNextOne) {
    TempDir dir;
    const fs::path levelFolder = dir.path() / "level";
    fs::create_directories(levelFolder);
    // The level is large so that writing it takes long enough for the loop below to catch the
    // export in the middle.
    ASSERT_TRUE(writeTestLevelFolder(levelFolder.string(), makeLargeTestLevel()));
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    const std::string target = (out / "big.glb").string();
    const std::string level = (levelFolder / "level.geom").string();
    const std::string viewer = builtViewer().string();

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("QT_QPA_PLATFORM");
        // The child shares the terminal of the test run, so its input and output go to /dev/null
        // and cannot mix with the test report.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(viewer.c_str(), viewer.c_str(), "--export", level.c_str(), "-o", target.c_str(),
                static_cast<char*>(nullptr));
        // Reached when execl fails. _exit ends the forked copy at once, without the exit handlers
        // and buffered output it inherited from the test process. The parent then sees a child
        // that ended early and skips the test.
        _exit(127);
    }
    // Killed as soon as its staging folder holds bytes.
    const std::string prefix = ".big.glb.moxtrel-" + std::to_string(child) + "-";
    // The wait ends in one of three ways: the staging folder holds bytes, the child has ended, or
    // 120 seconds have passed. The latter two leave this flag false.
    bool staged = false;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!staged && std::chrono::steady_clock::now() < deadline) {
        // WNOHANG makes this a glance and not a wait. A child that has already finished will not
        // be seen staging any more, so polling on to the deadline would be wasted time.
        if (::waitpid(child, &status, WNOHANG) == child)
            break;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(out, error)) {
            const std::string name = entry.path().filename().string();
            std::error_code inner;
            // The prefix contains the child's process id, so a match belongs to this very export.
            // Bytes in the file are required, not just the folder, so that the kill lands after
            // writing has begun.
            if (name.compare(0, prefix.size(), prefix) == 0 &&
                fs::exists(entry.path() / "big.glb", inner) &&
                fs::file_size(entry.path() / "big.glb", inner) > 0)
                staged = true;
        }
        if (!staged)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!staged) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        // A run that was too quick or too slow to be caught says nothing about what a killed
        // export leaves, so it counts as skipped and not as failed.
        GTEST_SKIP() << "the export ended before its staging folder could be seen";
    }
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Being ended by a signal is the premise of all that follows. An export that finished normally
    // just before the kill would have tidied up by itself, and the test stops here in that case.
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::vector<std::string> left = entries(out);
    ASSERT_FALSE(left.empty());
    // The staging name begins with a dot and sorts ahead of the big.glb inside it, so the folder
    // is the first entry.
    EXPECT_EQ(left.front().compare(0, prefix.size(), prefix), 0) << left.front();
    // The target appears when the export is complete, so a killed one must leave nothing under the
    // final name.
    EXPECT_FALSE(fs::exists(target));

    // The next export, of something small, into the same folder.
    const std::vector<ExportModel> models = writeExportModels(dir.file("tree"));
    const ProcessOutcome outcome =
        moxtrel({"--export", models.front().Path, "-o", (out / "cube.glb").string()});
    ASSERT_EQ(outcome.Status, 0) << outcome.Err;
    // The second export has another target name, cube.glb, and still clears the staging of
    // big.glb: the clean-up goes by folder, not by the file being written.
    EXPECT_EQ(entries(out), std::vector<std::string>{"cube.glb"});
}

} // namespace

// Files no game made, or made oddly: a texture or shader name that is no UTF-8, a bone with no
// name, bones of two roots, a motion claiming 4,294,967,295 frames of one key. Each is exported
// as a valid document, alone and in a batch, and leaves nothing else behind.
TEST(CliExport, OddFilesGiveValidDocuments) {
    TempDir dir;
    const fs::path in = dir.path() / "in";
    fs::create_directories(in);
    // The real file's texture name, its first byte made 0xE0 (Cyrillic а in Windows-1251).
    std::ifstream real(std::string(MOXTREL_TEST_DATA_DIR) + "/realdata/test_fmt_ogf_st.ogf",
                       std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(real)), std::istreambuf_iterator<char>());
    const std::size_t name = bytes.find("$shadertest");
    // This also catches a data file that could not be opened: the bytes are then empty and the
    // name is not found.
    ASSERT_NE(name, std::string::npos);
    // One byte takes the place of one byte, so the sizes and offsets stored in the file stay
    // right. 0xE0 would open a three-byte UTF-8 sequence, but the letter s after it cannot
    // continue one, so the name is not UTF-8.
    bytes[name] = '\xE0';
    dir.write("in/cyrillic.ogf", bytes);
    ArmModelOptions noName;
    noName.BindData = false;
    // The nameless bone hangs under "shoulder" and stands before it in the list, so the child
    // comes ahead of its parent.
    noName.Bones = {SkelBoneSpec{"", "shoulder"}, SkelBoneSpec{"shoulder", ""}};
    writeBytes((in / "no_name.ogf").string(), armModel(noName));
    ArmModelOptions twoRoots;
    twoRoots.Bones = {SkelBoneSpec{"r_finger0_rig", ""}, SkelBoneSpec{"bip01", ""}};
    writeBytes((in / "two_roots.ogf").string(), armModel(twoRoots));
    ArmModelOptions still;
    MotionSetSpec set;
    set.Parts = {partOf({"shoulder", "elbow"})};
    // The frame count is the largest a 32-bit unsigned number can hold, while each of the two
    // tracks has a single key. Writing a key for every claimed frame would exhaust memory or disk,
    // and the size limit below guards against that.
    set.Motions = {
        MotionSpec{"still", std::nullopt, 4294967295u, {MotionTrackSpec(), MotionTrackSpec()}}};
    still.Motions = set;
    writeBytes((in / "still.ogf").string(), armModel(still));
    fs::create_directories(in / "level");
    TestLevel level = makeCoverageTestLevel();
    // A hex escape in a C++ literal swallows every hex digit after it. \xE0 ends here because s is
    // not one; a name going on with a letter from a to f would need the literal split in two.
    level.Shaders[2] = "def_shaders\\def_vertex/\xE0ston\\ston_beton04";
    ASSERT_TRUE(writeTestLevelFolder((in / "level").string(), level));

    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    for (const std::string model :
         {"cyrillic.ogf", "no_name.ogf", "two_roots.ogf", "still.ogf", "level/level"}) {
        SCOPED_TRACE(model);
        const std::string file = (out / "one.glb").string();
        const ProcessOutcome outcome = moxtrel({"--export", (in / model).string(), "-o", file});
        // The status is an ASSERT because fs::file_size throws when there is no file. Each model
        // overwrites the same one.glb, so going on after a failure could also validate the result
        // of the model before.
        ASSERT_EQ(outcome.Status, 0) << outcome.Err;
        // 1u << 20 is 1,048,576 bytes, far less than billions of frames would take.
        EXPECT_LT(fs::file_size(file), 1u << 20);
        const ValidatorReport report = validateGltf(file);
        // Whether the validator ran is checked apart from its error count, so that a validator
        // which could not start is not mistaken for a document without errors.
        ASSERT_TRUE(report.Ran) << report.Failure;
        EXPECT_EQ(report.Errors, 0) << report.Messages;
    }
    // The name as text: Windows-1251 read, in the document and the report.
    const std::string cyrillic = "\xD0\xB0shadertest";
    const ProcessOutcome one =
        moxtrel({"--export", (in / "cyrillic.ogf").string(), "-o", (out / "c.gltf").string()});
    ASSERT_EQ(one.Status, 0) << one.Err;
    std::ifstream document(out / "c.gltf");
    const std::string json((std::istreambuf_iterator<char>(document)),
                           std::istreambuf_iterator<char>());
    // The quotes around the name make this match a complete JSON string, not a part of a longer
    // one.
    EXPECT_NE(json.find("\"" + cyrillic + "\""), std::string::npos) << json;
    for (const bool asJson : {false, true}) {
        // The level is given by its folder, and its text ends in one backslash. JSON writes that
        // backslash doubled, and the search still succeeds because the first of the two is enough,
        // so one expected text serves both forms of output.
        for (const auto& [file, text] :
             {std::pair<std::string, std::string>{"cyrillic.ogf", cyrillic},
              std::pair<std::string, std::string>{"level", "\xD0\xB0ston\\"}}) {
            std::vector<std::string> arguments{"--info", (in / file).string()};
            if (asJson)
                arguments.push_back("--json");
            const ProcessOutcome info = moxtrel(arguments);
            EXPECT_EQ(info.Status, 0) << info.Err;
            EXPECT_NE(info.Out.find(text), std::string::npos) << info.Out;
        }
    }

    // All of them in one batch: each written, nothing staged left.
    const fs::path batch = dir.path() / "batch";
    const ProcessOutcome outcome = moxtrel({"--export", in.string(), "-o", batch.string()});
    EXPECT_EQ(outcome.Status, 0) << outcome.Err;
    EXPECT_NE(outcome.Err.find("moxtrel: missing texture " + cyrillic + ": asked for by 1 model"),
              std::string::npos)
        << outcome.Err;
    // The whole list is compared, so a staging folder left by any of the five would show. The
    // level comes out as level.glb, after its folder.
    EXPECT_EQ(entries(batch), (std::vector<std::string>{"cyrillic.glb", "level.glb", "no_name.glb",
                                                        "still.glb", "two_roots.glb"}));
}

// A model whose meshes give no triangle is refused as --render refuses a model with no mesh.
TEST(CliExport, NoTriangleIsTheModelsFault) {
    TempDir dir;
    OgfFileSpec file;
    file.Meshes = {makeTriangleMesh(kOgfFormat64, "t")};
    // Two indices cannot make a triangle, so the file is a readable model with a mesh in it and
    // still has nothing to draw.
    file.Meshes[0].Indices = {0, 1};
    writeBytes(dir.file("m.ogf"), buildOgf(file));
    const ProcessOutcome outcome =
        moxtrel({"--export", dir.file("m.ogf"), "-o", dir.file("m.glb")});
    // The message begins with "cannot write", as for a full disk, but the status is 65 and not 73,
    // because the cause lies in the model and not in the output place.
    EXPECT_EQ(outcome.Status, 65) << outcome.Err;
    EXPECT_NE(outcome.Err.find("cannot write " + dir.file("m.glb") +
                               ": no mesh with a triangle to write"),
              std::string::npos)
        << outcome.Err;
    EXPECT_FALSE(fs::exists(dir.file("m.glb")));
}
