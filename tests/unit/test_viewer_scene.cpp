// The scene beyond one model: a HUD pair (hands and weapon) posed by one motion at one frame,
// each against a hand computation; meshes hidden and framed; the named views; the motion list's
// sources, repeated names, order and filter.
#include "tests/support/file_bytes.h"
#include "tests/support/core_session.h"
#include "tests/support/hud_models.h"
#include "tests/support/model_fakes.h"
#include "tests/support/skeletal_model.h"
#include "tests/support/temp_dir.h"
#include "viewer/model_bounds.h"
#include "viewer/motion_list.h"
#include "viewer/viewer_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

std::string writeFile(const TempDir& dir, const std::string& name,
                      const std::vector<std::uint8_t>& bytes) {
    writeBytes(dir.file(name), bytes);
    return dir.file(name);
}

struct Hud {
    TempDir dir;
    RecordingMessageSink messages;
    ViewerCore core{messages, sessionWithoutUpload()};
    Hud() {
        core.openFile(writeFile(dir, "hands.ogf", hudHandsModel()));
        EXPECT_EQ(core.addModel(writeFile(dir, "weapon.ogf", hudWeaponModel())).Status,
                  ReadStatus::Ok);
    }
    ModelAnimator& weapon() { return core.addedModels().at(0)->Animator; }
};

// The posed vertex i of a mesh against the stored one turned by angle about axis (1 y, 2 z).
void expectTurned(const TRenderVertex* posed, const std::vector<float>& stored, int axis,
                  double angle, const char* what) {
    ASSERT_NE(posed, nullptr) << what;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (std::size_t i = 0; i < stored.size() / 3; ++i) {
        const double x = stored[3 * i], y = stored[3 * i + 1], z = stored[3 * i + 2];
        double expected[3];
        if (axis == 2) {
            expected[0] = x * c - y * s;
            expected[1] = x * s + y * c;
            expected[2] = z;
        } else {
            expected[0] = x * c + z * s;
            expected[1] = y;
            expected[2] = -x * s + z * c;
        }
        EXPECT_NEAR(posed[i].X, expected[0], 1e-3) << what << " vertex " << i;
        EXPECT_NEAR(posed[i].Y, expected[1], 1e-3) << what << " vertex " << i;
        EXPECT_NEAR(posed[i].Z, expected[2], 1e-3) << what << " vertex " << i;
    }
}

TEST(ViewerScene, HandsAndWeaponPlayOneMotionAtOneFrame) {
    Hud hud;
    ViewerCore& core = hud.core;
    ASSERT_EQ(core.addedModels().size(), 1u);
    const int shoot = core.Animator.findMotion("shoot");
    ASSERT_GE(shoot, 0);
    core.chooseMotion(shoot);
    // The weapon names it "SHOOT": the same motion, letter case aside.
    ASSERT_NE(hud.weapon().chosenMotion(), nullptr);
    EXPECT_EQ(hud.weapon().chosenMotion()->Name, "SHOOT");

    for (const double frame : {4.0, 7.5}) {
        core.setMotionFrame(frame);
        const double share = frame / (kHudShootFrames - 1);
        expectTurned(core.Animator.posedVertices(0), hudHandsVertices(), 2,
                     kHandsShootTurn * share, "hands");
        expectTurned(hud.weapon().posedVertices(0), hudWeaponVertices(), 1,
                     kWeaponShootTurn * share, "weapon");
    }

    // Time passing moves both: 0.1 s at 30 frames a second is 3 frames on.
    core.setMotionFrame(1.0);
    core.Animator.Playing = true;
    core.Animator.Loop = false;
    EXPECT_TRUE(core.advanceAnimation(0.1));
    EXPECT_NEAR(core.Animator.frame(), 4.0, 1e-9);
    EXPECT_NEAR(hud.weapon().frame(), 4.0, 1e-9);
    expectTurned(hud.weapon().posedVertices(0), hudWeaponVertices(), 1,
                 kWeaponShootTurn * 0.4, "weapon after playing");

    // A motion the weapon lacks: it stands in its stored pose.
    core.chooseMotion(core.Animator.findMotion("hands_idle"));
    EXPECT_EQ(hud.weapon().chosenMotion(), nullptr);
    EXPECT_EQ(hud.weapon().posedVertices(0), nullptr);
}

TEST(ViewerScene, AddedModelsAreFramedRemovedAndGoWithCloseAllAndOpen) {
    Hud hud;
    ViewerCore& core = hud.core;
    // Fit to Model frames both: the weapon's muzzle at x = -0.6 lies in the framed points.
    float low = 0.0f;
    for (const auto& added : core.addedModels())
        forEachShownVertex(*added->Model, false, [&](float x, float, float) { low = std::min(low, x); });
    EXPECT_FLOAT_EQ(low, -0.6f);
    const CameraState before = core.Camera;
    core.Render.FieldOfView = 85;
    EXPECT_TRUE(core.fitToModel());
    const CameraState both = core.Camera;
    core.removeAddedModel(0);
    EXPECT_TRUE(core.addedModels().empty());
    core.Camera = before;
    EXPECT_TRUE(core.fitToModel());
    EXPECT_NE(core.Camera.PanX, both.PanX); // the hands alone are framed elsewhere

    core.addModel(hud.dir.file("weapon.ogf"));
    ASSERT_EQ(core.addedModels().size(), 1u);
    core.closeAll();
    EXPECT_TRUE(core.addedModels().empty());
    EXPECT_FALSE(core.Viewer.ModelShown);

    // With no model shown, Add Model opens the file as the model.
    EXPECT_EQ(core.addModel(hud.dir.file("weapon.ogf")).Status, ReadStatus::Ok);
    EXPECT_TRUE(core.Viewer.ModelShown);
    EXPECT_TRUE(core.addedModels().empty());
    EXPECT_EQ(core.CurrentFile, hud.dir.file("weapon.ogf"));
    core.addModel(hud.dir.file("hands.ogf"));
    core.openFile(hud.dir.file("hands.ogf"));
    EXPECT_TRUE(core.addedModels().empty());

    // A missing file adds nothing.
    EXPECT_EQ(core.addModel(hud.dir.file("nowhere.ogf")).Status, ReadStatus::NotFound);
    EXPECT_TRUE(core.addedModels().empty());
}

TEST(ViewerScene, HiddenMeshesAreNeitherDrawnNorFramedUntilTheNextOpen) {
    TempDir dir;
    RecordingMessageSink messages;
    ViewerCore core{messages, sessionWithoutUpload()};
    const std::string weapon = writeFile(dir, "weapon.ogf", hudWeaponModel());
    const std::string hands = writeFile(dir, "hands.ogf", hudHandsModel());
    core.openFile(weapon);
    ASSERT_EQ(core.hiddenMeshes(), std::vector<bool>{false});
    float min[3], max[3];
    core.setMeshHidden(0, true);
    EXPECT_EQ(core.hiddenMeshes(), std::vector<bool>{true});
    EXPECT_FALSE(isMeshShown(core.Viewer.model()->Materials[0], true));
    EXPECT_FALSE(drawnModelBounds(*core.Viewer.model(), min, max));
    EXPECT_FALSE(core.fitToModel()); // nothing left to frame
    core.setMeshHidden(5, true);     // no such mesh: nothing
    EXPECT_EQ(core.hiddenMeshes(), std::vector<bool>{true});
    core.setMeshHidden(0, false);
    EXPECT_TRUE(drawnModelBounds(*core.Viewer.model(), min, max));
    core.setMeshHidden(0, true);
    core.openFile(hands);
    EXPECT_EQ(core.hiddenMeshes(), std::vector<bool>{false});
}

TEST(ViewerScene, NamedViewsTurnTheCameraAlongTheGameAxes) {
    TempDir dir;
    RecordingMessageSink messages;
    ViewerCore core{messages, sessionWithoutUpload()};
    core.openFile(writeFile(dir, "hands.ogf", hudHandsModel()));
    // The direction from the model to the eye, worked out from the frame's turns:
    // rotX(20) rotY(180) rotX(pitch) rotY(-50 + orbit + model) applied to model axes.
    // The direction from the model to the eye: the frame turns model points by
    // rotX(20 - pitch) rotY(180) rotY(-50 + orbit + model) and the eye looks along -Z, so the eye
    // lies along that turn undone applied to (0, 0, 1).
    const auto eyeDirection = [&](double out[3]) {
        const double d = M_PI / 180.0;
        const double yaw = (-50.0 + core.Camera.OrbitYaw + core.Camera.ModelYaw) * d;
        const double tilt = (20.0 - core.Camera.OrbitPitch) * d;
        out[0] = std::cos(tilt) * std::sin(yaw);
        out[1] = std::sin(tilt);
        out[2] = -std::cos(tilt) * std::cos(yaw);
    };
    struct Case {
        NamedView view;
        double eye[3];
    };
    const Case cases[] = {{NamedView::Front, {0, 0, 1}},
                          {NamedView::Back, {0, 0, -1}},
                          {NamedView::Right, {1, 0, 0}},
                          {NamedView::Left, {-1, 0, 0}},
                          {NamedView::Top, {0, 1, 0}}};
    for (const Case& c : cases) {
        core.Camera.ModelYaw = 33.0f;
        core.lookFrom(c.view, false);
        EXPECT_EQ(core.Camera.ModelYaw, 0.0f);
        double eye[3];
        eyeDirection(eye);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(eye[k], c.eye[k], 1e-6) << static_cast<int>(c.view) << " axis " << k;
    }
    NamedView parsed = NamedView::Top;
    EXPECT_TRUE(parseNamedView("back", parsed));
    EXPECT_EQ(parsed, NamedView::Back);
    EXPECT_FALSE(parseNamedView("Front", parsed));
}

std::vector<MotionEntry> entries(const std::vector<std::pair<std::string, std::string>>& list) {
    std::vector<MotionEntry> out;
    for (const auto& [name, source] : list) {
        MotionEntry entry;
        entry.Name = name;
        entry.Source = source;
        out.push_back(entry);
    }
    return out;
}

TEST(ViewerScene, MotionListSourcesRepeatsOrderAndFilter) {
    const std::vector<MotionEntry> motions =
        entries({{"walk", "embedded"},
                 {"Idle", "/game/meshes/anims/stalker.omf"},
                 {"idle", "C:\\mod\\hands.omf"},
                 {"attack_walk", "embedded"}});
    EXPECT_EQ(motionSourceNames(motions),
              (std::vector<std::string>{"embedded", "stalker.omf", "hands.omf", "embedded"}));
    EXPECT_EQ(repeatedMotionNames(motions), (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(motionOrder(motions, MotionSort::FileOrder),
              (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(motionOrder(motions, MotionSort::ByName), (std::vector<std::size_t>{3, 1, 2, 0}));
    struct Case {
        const char* filter;
        std::vector<bool> matches;
    };
    const Case cases[] = {{"", {true, true, true, true}},
                          {"WALK", {true, false, false, true}},
                          {"dl", {false, true, true, false}},
                          {"k_w", {false, false, false, true}},
                          {"walks", {false, false, false, false}}};
    for (const Case& c : cases)
        for (std::size_t i = 0; i < motions.size(); ++i)
            EXPECT_EQ(motionNameMatches(motions[i].Name, c.filter), c.matches[i])
                << c.filter << " " << motions[i].Name;
}

} // namespace
