// Bones and motions on the command line: --info lists them (and poses the model with --motion
// and --frame), --render draws a posed model, --motions adds .omf files, and an unknown motion
// is a usage error naming the nearest ones. Skipped when the viewer was not built.
#include "tests/support/file_bytes.h"
#include "tests/support/skeletal_model.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Outcome = ProcessOutcome;

// Hands the arguments straight to the built viewer. The tests that need a memory limit call
// runWithoutDisplay with a shell instead.
Outcome runViewer(const std::vector<std::string>& arguments) {
    return runWithoutDisplay(builtViewer(), arguments);
}

// Reads the whole file in binary mode, so images can be compared byte for byte. A file that cannot
// be opened gives an empty string, so callers assert the exit status before they compare.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The three numbers of the "position" of the named bone in a JSON report.
std::vector<double> bonePosition(const std::string& json, const std::string& bone) {
    // The "parent" key is part of the search because motions have a "name" too, followed by
    // "frames": a motion that shares the bone's name is not matched. An absent bone gives an empty
    // vector, which the caller's size check catches.
    const std::size_t at = json.find("{\"name\": \"" + bone + "\", \"parent\"");
    if (at == std::string::npos)
        return {};
    std::size_t from = json.find("\"position\": [", at);
    if (from == std::string::npos)
        return {};
    // 13 is the length of the text just searched for, from its first quote to the bracket, so the
    // offset now stands on the first number.
    from += 13;
    std::vector<double> values;
    char* end = nullptr;
    for (int i = 0; i < 3; ++i) {
        // strtod stops at the first character after the number, and that position is where the
        // next search starts. For "[1, 0, 0]" it stops at the comma, and 2 more characters lead to
        // the next number.
        values.push_back(std::strtod(json.c_str() + from, &end));
        from = static_cast<std::size_t>(end - json.c_str()) + 2; // past ", "
    }
    return values;
}

// One motion of 16 million translation keys of 3 bytes: 48 MB stored, 192 MB once read.
MotionSetSpec hugeMotionSet() {
    // One part with one bone goes with one track below. The big set further down names two bones
    // and gives two tracks.
    MotionSetSpec huge;
    huge.Parts = {partOf({"shoulder"})};
    MotionTrackSpec keyed;
    const std::uint32_t frames = 16000000;
    // Each key is three one-byte values, 16,000,000 x 3 = 48 MB in the file. As three floats of 4
    // bytes each, a key takes 12 bytes, hence the 192 MB once read.
    keyed.TranslationKeys.assign(frames, {1, 2, 3});
    keyed.Wide = false;
    keyed.Size = {0.01f, 0.01f, 0.01f};
    huge.Motions = {{"long", std::nullopt, frames, {keyed}}};
    return huge;
}

// Each test gets its own fixture object and so its own temporary folder, with a fresh arm.ogf in
// it. Files written by one test are not seen by another.
class Motions : public testing::Test {
protected:
    // A skip here also keeps the test body from running, so the tests need no check of their own
    // for the viewer.
    void SetUp() override {
        if (!fs::exists(builtViewer()))
            GTEST_SKIP() << "the viewer is not built at " << builtViewer();
        writeBytes(arm(), armModel());
    }
    std::string arm() const { return dir.file("arm.ogf"); }
    TempDir dir;
};

TEST_F(Motions, InfoListsBonesAndMotions) {
    const Outcome json = runViewer({"--info", arm(), "--json"});
    ASSERT_EQ(json.Status, 0) << json.Err;
    // The comparison is on exact text, so the order of the keys, the spacing, the order of the
    // bones and the null parent of the root are all fixed by it.
    EXPECT_NE(json.Out.find("\"bones\": [{\"name\": \"elbow\", \"parent\": \"shoulder\", "
                            "\"position\": [1, 0, 0]}, {\"name\": \"shoulder\", \"parent\": null, "
                            "\"position\": [0, 0, 0]}]"),
              std::string::npos)
        << json.Out;
    EXPECT_NE(json.Out.find("\"motions\": [{\"name\": \"bend\", \"frames\": 31, \"source\": "
                            "\"embedded\"}, {\"name\": \"raise\", \"frames\": 16, \"source\": "
                            "\"embedded\"}]"),
              std::string::npos)
        << json.Out;
    // Both keys are left out, rather than printed empty, when no motion file is missing and no
    // motion was asked for.
    EXPECT_EQ(json.Out.find("missing_motion_files"), std::string::npos);
    EXPECT_EQ(json.Out.find("\"pose\""), std::string::npos);

    const Outcome text = runViewer({"--info", arm()});
    ASSERT_EQ(text.Status, 0);
    // The search text spans the line break, so the first bone has to come directly under the
    // count.
    EXPECT_NE(text.Out.find("bones: 2\n  elbow  parent shoulder  at 1, 0, 0\n"), std::string::npos)
        << text.Out;
    EXPECT_NE(text.Out.find("motions: 2\n  bend  31 frames  embedded\n"), std::string::npos)
        << text.Out;
}

TEST_F(Motions, MotionAndFramePoseTheReport) {
    // The name is typed in capitals and comes back as "bend": matching ignores case, and the
    // report uses the model's own spelling. The frame may lie between two whole ones.
    const Outcome run =
        runViewer({"--info", arm(), "--json", "--motion", "BEND", "--frame", "7.5"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("\"pose\": {\"motion\": \"bend\", \"frame\": 7.5}"), std::string::npos)
        << run.Out;
    // At frame 7.5 of 30 the shoulder has turned by 45° / 4.
    const double a = 3.14159265358979323846 / 16;
    // At rest the elbow is at 1, 0, 0. Turned by pi/16, or 11.25 degrees, about the shoulder at
    // the origin, it comes to about 0.981, 0.195, 0.
    const std::vector<double> elbow = bonePosition(run.Out, "elbow");
    ASSERT_EQ(elbow.size(), 3u) << run.Out;
    EXPECT_NEAR(elbow[0], std::cos(a), 1e-4);
    EXPECT_NEAR(elbow[1], std::sin(a), 1e-4);
    EXPECT_NEAR(elbow[2], 0.0, 1e-6);
    // The bounds are the posed vertices': the arm's tip has risen far above the tube.
    const std::size_t max = run.Out.find("\"max\": [");
    ASSERT_NE(max, std::string::npos);
    // 8 is the length of the "max" text searched for. The first comma after it ends x, and 2
    // characters later y begins.
    const char* y = std::strchr(run.Out.c_str() + max + 8, ',') + 2;
    EXPECT_GT(std::strtod(y, nullptr), 0.8);
}

TEST_F(Motions, UnknownMotionsAndBadFramesAreUsageErrors) {
    const Outcome unknown = runViewer({"--info", arm(), "--motion", "bned"});
    EXPECT_EQ(unknown.Status, 64);
    EXPECT_EQ(unknown.Out, "");
    // The whole message is compared, so the order of the suggestions counts, with "bend" first as
    // the nearer to "bned".
    EXPECT_EQ(unknown.Err, "moxtrel: no motion 'bned' in " + arm() +
                               "; the nearest it has: bend, raise (see 'moxtrel --help')\n");
    const Outcome render =
        runViewer({"--render", arm(), "-o", dir.file("x.png"), "--motion", "walk"});
    EXPECT_EQ(render.Status, 64);
    EXPECT_NE(render.Err.find("no motion 'walk'"), std::string::npos) << render.Err;
    // The unknown motion is refused before an image is written.
    EXPECT_FALSE(fs::exists(dir.file("x.png")));

    // In turn: a frame without a motion, a frame that is no number, one that parses as a number
    // but is not finite, and a motion given with neither --info nor --render.
    for (const std::vector<std::string>& line : std::vector<std::vector<std::string>>{
             {"--info", arm(), "--frame", "3"},
             {"--info", arm(), "--motion", "bend", "--frame", "three"},
             {"--info", arm(), "--motion", "bend", "--frame", "nan"},
             {arm(), "--motion", "bend"}}) {
        const Outcome run = runViewer(line);
        EXPECT_EQ(run.Status, 64) << line.back();
        // rfind with position 0 can match only at the start, so this tests the prefix of the
        // message.
        EXPECT_EQ(run.Err.rfind("moxtrel: ", 0), 0u) << run.Err;
    }
}

TEST_F(Motions, AddedAndReferencedFilesAndMissingOnes) {
    ArmModelOptions options;
    // Without embedded motions, whatever the report lists must come from the referenced file or
    // from --motions.
    options.EmbeddedMotions = false;
    options.MotionRefs = "hands\\arm_moves,hands\\gone";
    const std::string model = dir.file("gamedata/meshes/hands/arm.ogf");
    writeBytes(model, armModel(options));
    // The reference is in small letters with a backslash and the file on disk in capitals. On a
    // file system that tells case apart, it is found only by a search that ignores case.
    writeBytes(dir.file("gamedata/meshes/HANDS/ARM_MOVES.OMF"), buildOmf(armMotions()));
    MotionSetSpec extra = armMotions();
    // Only the first motion is kept, the one of 31 frames, and renamed so that it cannot be
    // mistaken for one from the referenced file.
    extra.Motions.resize(1);
    extra.Motions[0].Name = "wave";
    writeBytes(dir.file("extra.omf"), buildOmf(extra));
    const Outcome run = runViewer({"--info", model, "--json", "--motions", dir.file("extra.omf")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string found = dir.file("gamedata/meshes/HANDS/ARM_MOVES.OMF");
    // The source is the path as it is spelled on disk, not as the model refers to it.
    EXPECT_NE(run.Out.find("{\"name\": \"raise\", \"frames\": 16, \"source\": \"" + found + "\"}"),
              std::string::npos)
        << run.Out;
    EXPECT_NE(run.Out.find("{\"name\": \"wave\", \"frames\": 31, \"source\": \"" +
                           dir.file("extra.omf") + "\"}"),
              std::string::npos)
        << run.Out;
    // The reference keeps its single backslash, which JSON writes as two, and the path shows where
    // the file was looked for.
    EXPECT_NE(run.Out.find("\"missing_motion_files\": [{\"reference\": \"hands\\\\gone\", "
                           "\"path\": \"" +
                           dir.file("gamedata/meshes/hands/gone.omf") + "\"}]"),
              std::string::npos)
        << run.Out;
}

TEST_F(Motions, RenderPosesEveryModelThatHasTheMotion) {
    // The same arm without motions, so at rest it must look exactly like arm.ogf.
    ArmModelOptions still;
    still.EmbeddedMotions = false;
    writeBytes(dir.file("models/arm.ogf"), armModel());
    writeBytes(dir.file("models/still.ogf"), armModel(still));
    const Outcome plain = runViewer({"--render", arm(), "-o", dir.file("plain.png")});
    ASSERT_EQ(plain.Status, 0) << plain.Err;
    // Bend has 31 frames counted from 0, so frame 30 is its last and the pose is furthest from
    // where it began.
    const Outcome posed = runViewer(
        {"--render", arm(), "-o", dir.file("posed.png"), "--motion", "bend", "--frame", "30"});
    ASSERT_EQ(posed.Status, 0) << posed.Err;
    EXPECT_NE(readText(dir.file("posed.png")), readText(dir.file("plain.png")));

    const Outcome batch = runViewer({"--render", dir.file("models"), "-o", dir.file("out"),
                                     "--motion", "bend", "--frame", "30"});
    ASSERT_EQ(batch.Status, 0) << batch.Err;
    // Comparing bytes requires that one model in one pose always gives the same PNG, whether drawn
    // alone or in a batch.
    EXPECT_EQ(readText(dir.file("out/arm.png")), readText(dir.file("posed.png")));
    // The model without the motion is drawn as stored.
    EXPECT_EQ(readText(dir.file("out/still.png")), readText(dir.file("plain.png")));
}

// Bind data or motion keys that are not finite: told on --info and --render alike, the model
// drawn as stored instead of vanishing, the motion with such keys left out.
TEST_F(Motions, WhatIsNotFiniteIsToldAndLeftOut) {
    ArmModelOptions broken;
    broken.Bones = armBones();
    // Index 1 is the shoulder, the root, as the warning below shows. One NaN in its rotation is
    // enough to give up the bind pose of the model.
    broken.Bones[1].Rotation[0] = std::numeric_limits<float>::quiet_NaN();
    writeBytes(dir.file("nan/arm.ogf"), armModel(broken));
    ArmModelOptions noBind;
    noBind.BindData = false;
    writeBytes(dir.file("nobind/arm.ogf"), armModel(noBind));
    const std::string warning = "bones: the bind data of bone \"shoulder\" is not finite: no bind "
                                "pose is used";

    const Outcome info = runViewer(
        {"--info", dir.file("nan/arm.ogf"), "--json", "--motion", "bend", "--frame", "30"});
    ASSERT_EQ(info.Status, 0) << info.Err;
    EXPECT_NE(info.Err.find(warning), std::string::npos) << info.Err;
    const std::size_t bounds = info.Out.find("\"bounds\": {\"min\": [");
    ASSERT_NE(bounds, std::string::npos) << info.Out;
    // The text from "bounds" to its closing brace must hold no null, so the box has real numbers
    // in spite of the NaN.
    EXPECT_EQ(info.Out.substr(bounds, info.Out.find('}', bounds) - bounds).find("null"),
              std::string::npos)
        << info.Out;

    const Outcome nan = runViewer({"--render", dir.file("nan/arm.ogf"), "-o", dir.file("nan.png"),
                                   "--motion", "bend", "--frame", "30"});
    ASSERT_EQ(nan.Status, 0) << nan.Err;
    EXPECT_NE(nan.Err.find("moxtrel: " + warning + "\n"), std::string::npos) << nan.Err;
    // A model with no bind data at all serves as the reference: the one with the NaN must be drawn
    // to the same bytes, though both are asked for a pose.
    const Outcome stored = runViewer({"--render", dir.file("nobind/arm.ogf"), "-o",
                                      dir.file("nobind.png"), "--motion", "bend", "--frame", "30"});
    ASSERT_EQ(stored.Status, 0) << stored.Err;
    EXPECT_EQ(readText(dir.file("nan.png")), readText(dir.file("nobind.png")));

    MotionSetSpec keys = armMotions();
    // Motion 1 is "raise" and track 0 is the bone stream the message names. With the keys cleared,
    // the infinite value is the track's single translation.
    keys.Motions[1].Tracks[0].Translation = {0.0f, std::numeric_limits<float>::infinity(), 0.0f};
    keys.Motions[1].Tracks[0].TranslationKeys.clear();
    writeBytes(dir.file("keys.omf"), buildOmf(keys));
    // No motion is asked for here: loading the file is enough to bring the message, and the render
    // still succeeds.
    const Outcome left = runViewer(
        {"--render", arm(), "-o", dir.file("keys.png"), "--motions", dir.file("keys.omf")});
    ASSERT_EQ(left.Status, 0) << left.Err;
    EXPECT_NE(left.Err.find(dir.file("keys.omf") + ": motion \"raise\" has translation keys "
                                                   "that are not finite (bone stream 0): left out"),
              std::string::npos)
        << left.Err;
}

// One .omf named three hundred times in several spellings is read once: the process stays
// within a memory limit that holds it once but not twice, and lists its motions once.
TEST_F(Motions, OneMotionFileNamedManyTimesIsReadOnce) {
    // Motions whose keys make about 40 MB once read.
    MotionSetSpec big;
    big.Parts = {partOf({"shoulder", "elbow"})};
    MotionTrackSpec keyed;
    const std::uint32_t frames = 1000000;
    keyed.Rotations.assign(frames, {0, 0, 0, 32767});
    keyed.TranslationKeys.assign(frames, {1, 2, 3});
    keyed.Wide = false;
    keyed.Size = {0.01f, 0.01f, 0.01f};
    big.Motions = {{"long", std::nullopt, frames, {keyed, keyed}}};
    writeBytes(dir.file("gamedata/meshes/anims/big.omf"), buildOmf(big));
    std::string references;
    // Each round adds three spellings of one file, differing in case and in a leading ".\", so 100
    // rounds make 300 references.
    for (int i = 0; i < 100; ++i)
        references += "anims\\big,ANIMS\\BIG,.\\anims\\big,";
    ArmModelOptions options;
    options.MotionRefs = references;
    writeBytes(dir.file("gamedata/meshes/npc.ogf"), armModel(options));

    // The shell sets the limit, in units of 1024 bytes, then exec replaces it with the viewer,
    // which keeps the limit and gives its own exit status. Three hundred copies of about 40 MB
    // held at once would take 12 GB, far over the 1.2 GB allowed.
    const Outcome run = runWithoutDisplay(
        "/bin/sh", {"-c", "ulimit -v 1200000 && exec \"$0\" \"$@\"", builtViewer().string(),
                    "--info", dir.file("gamedata/meshes/npc.ogf"), "--json"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string listed = "{\"name\": \"long\", \"frames\": 1000000";
    const std::size_t first = run.Out.find(listed);
    ASSERT_NE(first, std::string::npos) << run.Err;
    // A second search, begun one character after the first match, must find nothing. The embedded
    // motions do not matter to it.
    EXPECT_EQ(run.Out.find(listed, first + 1), std::string::npos);
}

// A motion file that needs more memory than the process may have fails alone: its model is
// reported with the reason, the models after it too, and the summary comes.
TEST_F(Motions, AnAllocationFailureIsTheMotionFilesAlone) {
    const MotionSetSpec huge = hugeMotionSet();
    writeBytes(dir.file("tree/meshes/huge.omf"), buildOmf(huge));
    ArmModelOptions options;
    options.MotionRefs = "huge";
    writeBytes(dir.file("tree/meshes/a.ogf"), armModel(options));
    writeBytes(dir.file("tree/meshes/b.ogf"), armModel());

    // 200000 units of 1024 bytes are about 205 MB, less than the 48 MB stored and 192 MB read
    // together. The limit is on the whole process, so one job keeps a second model from using
    // memory at the same time.
    const Outcome run = runWithoutDisplay(
        "/bin/sh", {"-c", "ulimit -v 200000 && exec \"$0\" \"$@\"", builtViewer().string(),
                    "--info", dir.file("tree"), "--jobs", "1"});
    // A motion file that cannot be read does not make its model a failure: both models are "ok",
    // the summary counts 0 failed and the status stays 0.
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find(dir.file("tree/meshes/a.ogf") + ": ok"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find(dir.file("tree/meshes/b.ogf") + ": ok"), std::string::npos) << run.Out;
    EXPECT_NE(run.Err.find("moxtrel: " + dir.file("tree/meshes/a.ogf") + ": " +
                           dir.file("tree/meshes/huge.omf") + ": not enough memory to read it\n"),
              std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("moxtrel: 2 files read, 0 with no mesh, 0 failed"), std::string::npos)
        << run.Err;
}

// A model that needs more memory than the process may have fails alone, with the reason: in a
// batch its line and its message say so, the models after it are reported, and the summary
// counts it failed. Its own motions (chunks 14 and 15) hold the 16 million keys here, so the
// allocation that fails is the model's, not a motion file's.
TEST_F(Motions, AnAllocationFailureIsTheModelsAlone) {
    const MotionSetSpec huge = hugeMotionSet();
    OgfFileSpec file;
    file.Meshes = {armMesh()};
    // The bones come with the motions, all joined into one run of bytes after the mesh, so that
    // the model carries the huge set itself and refers to no other file.
    for (const std::vector<std::uint8_t>& chunk :
         {boneNamesChunk(armBones()), ikChunk(armBones()), motionParamsChunk(huge),
          motionsChunk(huge)})
        file.Trailer.insert(file.Trailer.end(), chunk.begin(), chunk.end());
    writeBytes(dir.file("tree/meshes/a.ogf"), buildOgf(file));
    writeBytes(dir.file("tree/meshes/b.ogf"), armModel());
    const std::string a = dir.file("tree/meshes/a.ogf");

    const Outcome run = runWithoutDisplay(
        "/bin/sh", {"-c", "ulimit -v 200000 && exec \"$0\" \"$@\"", builtViewer().string(),
                    "--info", dir.file("tree"), "--jobs", "1"});
    // Here the model itself is lost, so the batch ends with 65 even though b.ogf is read after it.
    EXPECT_EQ(run.Status, 65) << run.Err;
    EXPECT_NE(run.Out.find(a + ": unreadable: not enough memory to read it\n"), std::string::npos)
        << run.Out;
    EXPECT_NE(run.Out.find(dir.file("tree/meshes/b.ogf") + ": ok"), std::string::npos) << run.Out;
    EXPECT_NE(run.Err.find("moxtrel: " + a + ": not enough memory to read it\n"),
              std::string::npos)
        << run.Err;
    // The failed model is still among the 2 files read; it is counted in both numbers.
    EXPECT_NE(run.Err.find("moxtrel: 2 files read, 0 with no mesh, 1 failed"), std::string::npos)
        << run.Err;
}

} // namespace
