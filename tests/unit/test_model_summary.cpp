// The text of the side panel's "model" section, built without Qt from what the core shows.
#include "tests/support/core_session.h"
#include "tests/support/dds_writer.h"
#include "tests/support/model_fakes.h"
#include "tests/support/ogf_writer.h"
#include "tests/support/temp_dir.h"
#include "viewer/model_summary.h"
#include "viewer/viewer_core.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

OgfMeshSpec quad(const std::string& texture, const std::string& shader = "models\\model") {
    OgfMeshSpec mesh;
    mesh.Format = kOgfFormat64;
    mesh.TextureField = texture + std::string(1, '\0') + shader + std::string(1, '\0');
    mesh.Vertices = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 0, 1, 1, 1}, {0, 0, 1, 0, 1}};
    mesh.Indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

} // namespace

TEST(ModelSummary, TwoMeshesOneTextureMissingThenClosed) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "textures" / "quads");
    DdsImage red;
    red.top = red.bottom = {255, 0, 0, 255};
    writeBytes(dir.file("textures/quads/red.dds"), makeDds(red));
    OgfFileSpec file;
    file.Meshes = {quad("quads\\red"), quad("quads\\green", "models\\laserray")};
    writeBytes(dir.file("two.ogf"), buildOgf(file));

    RecordingMessageSink messages;
    ViewerCore core(messages, sessionWithoutUpload());
    EXPECT_EQ(describeModel(core), "no model shown\n");

    core.Viewer.TexturePath = dir.file("textures");
    ASSERT_EQ(core.openFile(dir.file("two.ogf")).Status, ReadStatus::Ok);
    ASSERT_EQ(core.Viewer.model()->MeshCount, 2);
    // The names and formats as the reader keeps them from the file.
    core.Viewer.model()->Materials[0].TextureName = "quads\\red";
    core.Viewer.model()->Materials[1].TextureName = "quads\\green";
    core.Viewer.model()->Materials[0].Format = kOgfFormat64;
    core.Viewer.model()->Materials[1].Format = kOgfFormat64;
    // A texture folder chosen after the Open does not hide how the model's textures fared.
    core.Viewer.TexturePath = "/elsewhere";
    EXPECT_EQ(describeModel(core), "two.ogf\n"
                                   "mesh 1: quads\\red\n"
                                   "  texture: loaded\n"
                                   "  4 vertices, 2 triangles\n"
                                   "  format 0x240E3300\n"
                                   "  shader: models\\model, opaque\n"
                                   "mesh 2: quads\\green\n"
                                   "  texture: missing: not found\n"
                                   "  4 vertices, 2 triangles\n"
                                   "  format 0x240E3300\n"
                                   "  shader: models\\laserray, effect, hidden unless effects "
                                   "are shown, unlit\n"
                                   "total: 2 meshes, 8 vertices, 4 triangles\n");

    core.closeAll();
    EXPECT_EQ(describeModel(core), "no model shown\n");
}

// The panel tells the shown model's own shader library warning once, from its report: not the
// warning of a model added beside it, and not twice when the same file is added.
TEST(ModelSummary, ShaderLibraryWarningOfTheShownModelOnly) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "game" / "meshes");
    OgfFileSpec file;
    file.Meshes = {quad("quads\\red")};
    writeBytes(dir.file("game/meshes/in_tree.ogf"), buildOgf(file));
    writeBytes(dir.file("loose.ogf"), buildOgf(file));
    const std::string warning =
        "warning: no shaders.xr in " + dir.file("game") +
        "; the meshes are drawn as their shader names say\n";

    RecordingMessageSink messages;
    ViewerCore core(messages, sessionWithoutUpload());
    ASSERT_EQ(core.openFile(dir.file("game/meshes/in_tree.ogf")).Status, ReadStatus::Ok);
    core.addModel(dir.file("game/meshes/in_tree.ogf"));
    std::string text = describeModel(core);
    ASSERT_NE(text.find(warning), std::string::npos) << text;
    EXPECT_EQ(text.find(warning), text.rfind(warning)) << text;

    ASSERT_EQ(core.openFile(dir.file("loose.ogf")).Status, ReadStatus::Ok);
    core.addModel(dir.file("game/meshes/in_tree.ogf"));
    text = describeModel(core);
    EXPECT_EQ(text.find("warning: no shaders.xr"), std::string::npos) << text;
}
