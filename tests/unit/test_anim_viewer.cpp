// The viewer's animation of a model read from a file: the skin links of every link count as the
// skinning uses them, the stored vertices untouched while no motion is chosen, the arm posed by
// its motions, playing with and without looping, and posed bounds for Fit to Model.
#include "tests/support/file_bytes.h"
#include "tests/support/core_session.h"
#include "tests/support/hud_models.h"
#include "tests/support/model_fakes.h"
#include "tests/support/skeletal_model.h"
#include "tests/support/temp_dir.h"
#include "viewer/model_bounds.h"
#include "viewer/viewer_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string writeFile(const TempDir& dir, const std::string& name,
                      const std::vector<std::uint8_t>& bytes) {
    writeBytes(dir.file(name), bytes);
    return dir.file(name);
}

struct Opened {
    TempDir dir;
    RecordingMessageSink messages;
    ViewerCore core{messages, sessionWithoutUpload()};

    explicit Opened(const std::vector<std::uint8_t>& model, const std::string& name = "m.ogf") {
        core.openFile(writeFile(dir, name, model));
    }
    const TMaterial& mesh(std::size_t i) const { return core.Viewer.model()->Materials[i]; }
};

TEST(AnimViewer, EachLinkCountSkinsByItsStoredFields) {
    // Two root bones at the origin: "still", and "lifted", which the motion moves 10 up. A
    // vertex then rises by 10 times the weight its links give "lifted".
    const std::vector<SkelBoneSpec> bones = {{"still", ""}, {"lifted", ""}};
    MotionSetSpec set;
    set.Parts = {partOf({"still", "lifted"})};
    MotionTrackSpec lifted;
    lifted.Translation = {0, 10, 0};
    set.Motions = {{"lift", std::nullopt, 1, {MotionTrackSpec{}, lifted}}};
    struct Case {
        std::uint32_t format;
        std::vector<std::uint32_t> bones;
        std::vector<float> weights; // as stored
        double liftedShare;
    };
    const Case cases[] = {{kOgfFormat60, {1}, {}, 1.0},
                          {1, {0}, {}, 0.0},
                          {kOgfFormat64, {0, 1}, {0.25f}, 0.25}, // the stored weight is bone 1's
                          {2, {1, 0}, {0.25f}, 0.75},
                          {3, {1, 0, 0}, {0.125f, 0.5f}, 0.125},
                          {3, {0, 0, 1}, {0.125f, 0.5f}, 0.375},
                          {4, {0, 1, 0, 1}, {0.1f, 0.2f, 0.3f}, 0.6},
                          {kOgfFormat76, {1, 1, 1, 0}, {0.1f, 0.2f, 0.3f}, 0.6},
                          {4, {7, 1, 0, 0}, {0.5f, 0.25f, 0.125f}, 0.25}}; // 7 names no bone
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " first bone " << c.bones[0]);
        OgfMeshSpec mesh = makeTriangleMesh(c.format, "t");
        for (OgfVertex& v : mesh.Vertices) {
            v.NX = 0;
            v.NY = 0;
            v.NZ = 2; // not unit length
            v.Bones = c.bones;
            v.Weights = c.weights;
        }
        OgfFileSpec file;
        file.Meshes = {mesh};
        file.Trailer = boneNamesChunk(bones);
        for (const auto& chunk : {ikChunk(bones), motionParamsChunk(set), motionsChunk(set)})
            file.Trailer.insert(file.Trailer.end(), chunk.begin(), chunk.end());
        Opened opened(buildOgf(file));
        ModelAnimator& animator = opened.core.Animator;
        ASSERT_EQ(animator.motions().size(), 1u);
        animator.choose(0);
        const TRenderVertex* posed = animator.posedVertices(0);
        ASSERT_NE(posed, nullptr);
        for (std::size_t v = 0; v < 3; ++v) {
            const TRenderVertex& stored = opened.mesh(0).Vertices[v];
            EXPECT_NEAR(posed[v].X, stored.X, 1e-5);
            EXPECT_NEAR(posed[v].Y, stored.Y + 10 * c.liftedShare, 1e-5);
            EXPECT_EQ(posed[v].U, stored.U);
            EXPECT_EQ(posed[v].V, stored.V);
            EXPECT_NEAR(animator.posedMeshes()->Normals[0][3 * v + 2], 1.0, 1e-6);
        }
    }
}

TEST(AnimViewer, NoMotionDrawsTheStoredVerticesAndTheArmBendsByItsMotions) {
    Opened opened(armModel());
    ModelAnimator& animator = opened.core.Animator;
    ASSERT_EQ(animator.skeleton().bones.size(), 2u);
    ASSERT_EQ(animator.motions().size(), 2u);
    EXPECT_EQ(animator.motions()[0].Name, "bend");
    EXPECT_EQ(animator.motions()[0].Frames, 31u);
    EXPECT_EQ(animator.motions()[1].Source, "embedded");
    // Nothing chosen: the frame gets no posed vertices, so it draws the stored arrays.
    EXPECT_EQ(animator.posedMeshes(), nullptr);
    EXPECT_EQ(animator.posedVertices(0), nullptr);

    // "bend" at frame 15: the shoulder at 22.5°, the elbow 45° more, 67.5° in all. The tip of
    // the arm, the ring at x = 2 (all elbow), is at joint + R(67.5°)·(1, -0.1, -0.1).
    animator.choose(0);
    animator.setFrame(15.0);
    const double a = kPi / 8;
    const double jointX = std::cos(a), jointY = std::sin(a);
    const Vec3 elbow = animator.bonePosition(0);
    EXPECT_NEAR(elbow.x, jointX, 1e-4);
    EXPECT_NEAR(elbow.y, jointY, 1e-4);
    const TRenderVertex& tipCorner = animator.posedVertices(0)[20]; // ring 5, corner (-0.1, -0.1)
    const double c = std::cos(3 * a), s = std::sin(3 * a);
    EXPECT_NEAR(tipCorner.X, jointX + c * 1.0 - s * -0.1, 1e-4);
    EXPECT_NEAR(tipCorner.Y, jointY + s * 1.0 + c * -0.1, 1e-4);
    EXPECT_NEAR(tipCorner.Z, -0.1, 1e-5);

    // Posed bounds for Fit to Model: the tip rose above y = 1.
    float low[3], high[3];
    ASSERT_TRUE(drawnModelBounds(*opened.core.Viewer.model(), low, high, animator.posedMeshes()));
    EXPECT_GT(high[1], 1.0f);
    ASSERT_TRUE(drawnModelBounds(*opened.core.Viewer.model(), low, high));
    EXPECT_FLOAT_EQ(high[1], 0.1f);

    // Fit to Model frames the pose that is drawn, not the stored arm.
    ASSERT_TRUE(opened.core.fitToModel());
    const CameraState posedFit = opened.core.Camera;

    // Back to no motion: the stored arrays again, and the bones in their bind pose.
    animator.choose(-1);
    EXPECT_EQ(animator.posedMeshes(), nullptr);
    EXPECT_NEAR(animator.bonePosition(0).y, 0.0, 1e-6);
    ASSERT_TRUE(opened.core.fitToModel());
    const CameraState storedFit = opened.core.Camera;
    EXPECT_FALSE(posedFit.Zoom == storedFit.Zoom && posedFit.CameraLift == storedFit.CameraLift &&
                 posedFit.PanX == storedFit.PanX && posedFit.PanZ == storedFit.PanZ);
}

TEST(AnimViewer, PlayingLoopsOrStopsAtTheEnd) {
    Opened opened(armModel());
    ModelAnimator& animator = opened.core.Animator;
    animator.choose(1); // "raise", 16 frames
    animator.Playing = true;
    EXPECT_TRUE(opened.core.advanceAnimation(0.25)); // 7.5 frames
    EXPECT_NEAR(animator.frame(), 7.5, 1e-9);
    animator.Speed = 2.0;
    opened.core.advanceAnimation(0.25); // 15 frames more: 22.5, wrapped to 6.5
    EXPECT_NEAR(animator.frame(), 6.5, 1e-9);
    animator.Loop = false;
    opened.core.advanceAnimation(1.0);
    EXPECT_NEAR(animator.frame(), 15.0, 1e-9);
    EXPECT_FALSE(animator.Playing);
    EXPECT_FALSE(opened.core.advanceAnimation(1.0));
    // The raise turned the shoulder by 60°: the elbow stands at (cos 60°, sin 60°).
    EXPECT_NEAR(animator.bonePosition(0).x, 0.5, 1e-4);
    EXPECT_NEAR(animator.bonePosition(0).y, std::sqrt(3.0) / 2, 1e-4);
}

TEST(AnimViewer, ReferencedAndAddedMotionFilesAndMissingOnes) {
    TempDir game;
    const std::filesystem::path meshes = game.path() / "gamedata" / "meshes";
    std::filesystem::create_directories(meshes / "arms");
    const std::vector<std::uint8_t> omf = buildOmf(armMotions());
    writeFile(game, "gamedata/meshes/arms/Arm_Anims.omf", omf);
    RecordingMessageSink messages;
    ViewerCore core(messages, sessionWithoutUpload({writeFile(game, "extra.omf", omf)}));
    ArmModelOptions options;
    options.EmbeddedMotions = false;
    options.MotionRefs = "arms\\arm_anims,arms\\gone";
    const std::string model = writeFile(game, "gamedata/meshes/arms/arm.ogf", armModel(options));
    core.openFile(model);
    const ModelAnimator& animator = core.Animator;
    ASSERT_EQ(animator.motions().size(), 4u);
    EXPECT_EQ(animator.motions()[0].Source, (meshes / "arms" / "Arm_Anims.omf").string());
    EXPECT_EQ(animator.motions()[2].Source, game.file("extra.omf"));
    ASSERT_EQ(animator.animation().missing.size(), 1u);
    EXPECT_EQ(animator.animation().missing[0].tried, (meshes / "arms" / "gone.omf").string());
}

// The file is read once: the bones and motions come from the chunks the parse kept, so a model
// bound after its file is gone still has them, and its embedded motions pose it.
TEST(AnimViewer, BonesAndMotionsComeFromTheReadNotTheFile) {
    TempDir game;
    std::filesystem::create_directories(game.path() / "gamedata" / "meshes");
    const std::string model = writeFile(game, "gamedata/meshes/arm.ogf", armModel());
    const ModelRead read = readModel(model);
    ASSERT_TRUE(read.Data->ok());
    EXPECT_EQ(read.Tree.Meshes, game.file("gamedata/meshes"));
    std::filesystem::remove(model);

    RecordingMessageSink messages;
    ViewerCore core(messages, sessionWithoutUpload());
    EXPECT_TRUE(core.openRead(read).ok());
    const ModelAnimator& animator = core.Animator;
    EXPECT_FALSE(animator.skeleton().empty());
    ASSERT_FALSE(animator.motions().empty());
    EXPECT_EQ(animator.motions()[0].Source, "embedded");
    core.Animator.choose(0);
    core.Animator.setFrame(5.0);
    EXPECT_NE(core.Animator.posedVertices(0), nullptr);
    EXPECT_TRUE(messages.Messages.empty());
}

} // namespace

TEST(AnimViewer, FitToModelLeavesOutAMeshAMotionThrowsAway) {
    Opened opened(hudRifleModel());
    ViewerCore& core = opened.core;
    ASSERT_EQ(core.Viewer.model()->MeshCount, 2);
    core.Render.ViewportWidth = core.Render.ViewportHeight = 601;
    auto fitWith = [&](int motion, bool magazineHidden) {
        core.chooseMotion(motion);
        core.setMeshHidden(1, magazineHidden);
        core.Camera = CameraState{};
        core.lookFrom(NamedView::Front);
        const CameraState camera = core.Camera;
        core.setMeshHidden(1, false);
        return camera;
    };
    const int idle = core.Animator.findMotion("idle");
    const int reload = core.Animator.findMotion("reload");
    ASSERT_GE(idle, 0);
    ASSERT_GE(reload, 0);
    // The motion does throw the magazine 20 m off.
    core.chooseMotion(reload);
    float low[3], high[3];
    ASSERT_TRUE(drawnModelBounds(*core.Viewer.model(), low, high, core.Animator.posedMeshes()));
    EXPECT_GT(high[0], kRifleThrow - 1.0f);

    // Framed as if the magazine were hidden: the body fills the view, not a 20 m box.
    const CameraState thrown = fitWith(reload, false);
    EXPECT_EQ(thrown, fitWith(reload, true));
    // A motion that keeps the magazine in place frames it as before: the box of every mesh.
    EXPECT_NE(fitWith(idle, false), fitWith(idle, true));
}
