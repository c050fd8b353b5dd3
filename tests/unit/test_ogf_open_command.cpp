// The Open command: what it does to the shared state, with a fake dialog, a recording message
// sink and a texture folder in memory.
#include "tests/support/model_fakes.h"
#include "tests/support/ogf_writer.h"
#include "viewer/open_command.h"
#include "viewer/viewer_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace {

// Runs openModelFile on real files in a temporary directory and checks what it leaves in the
// viewer, the camera, the texture requests and the messages. SetUp writes a one-mesh file and
// moves the camera off its reset values, and context() hands the fixture's state to the command.
// Tests about replacing or keeping a model call openFirstModel first, then open again or cancel
// and compare. Failed opens share expectCannotOpen, and the last test compares a full model with
// one opened without its draw arrays.
class OpenCommand : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's directory.
        m_dir = testing::TempDir() + "open_command_" + std::to_string(::getpid());
        ::mkdir(m_dir.c_str(), 0700);
        m_file = m_dir + "/model.ogf";
        OgfFileSpec layout;
        layout.Meshes = {makeTriangleMesh(kOgfFormat64, "act\\a")};
        ASSERT_TRUE(writeBytes(m_file, buildOgf(layout)));
        m_viewer.TexturePath = "C:\\textures";
        // Neither value is what a reset gives (PanX 0, Zoom 1.5), so a reset that did not happen
        // is visible.
        m_camera.PanX = 4.0f;
        m_camera.Zoom = 9.0f;
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so the file goes first. A test that creates
        // another file here has to delete it itself.
        std::remove(m_file.c_str());
        ::rmdir(m_dir.c_str());
    }

    // The context refers to the fixture's members, so changes made through it stay visible in
    // m_viewer and m_camera after the temporary is gone.
    OpenContext context(bool resetCamera = true) {
        return OpenContext{m_viewer, m_camera, resetCamera, m_textures, m_messages};
    }

    // File > Open as the window's handler does it: the dialog, then the Open command.
    void openWithDialog(FileDialog& dialog) {
        const std::string fileName = dialog.askOpenFileName();
        // An empty name means the dialog was cancelled, and the command is then not run at all.
        if (!fileName.empty())
            openModelFile(context(), fileName);
    }

    // A first model on screen, as after an earlier Open.
    void openFirstModel() {
        openModelFile(context(), m_file);
        ASSERT_TRUE(m_viewer.ModelShown);
        ASSERT_EQ(m_viewer.model()->MeshCount, 1);
        // Later checks count only their own requests. ReleaseAllCalls is not cleared and stands at
        // 1 after this.
        m_textures.Requests.clear();
    }

    std::string m_dir;
    std::string m_file;
    ViewerState m_viewer;
    CameraState m_camera;
    FakeTextureProvider m_textures;
    RecordingMessageSink m_messages;
};

TEST_F(OpenCommand, CancelChangesNothing) {
    openFirstModel();
    const TOGFModel* before = m_viewer.model();
    // Both values differ from those a reset gives, so an unwanted reset after the cancel would be
    // caught.
    m_camera.PanX = 3.0f;
    m_camera.Zoom = 2.0f;
    FakeFileDialog cancelled("");
    openWithDialog(cancelled);
    EXPECT_EQ(cancelled.Asked, 1);
    EXPECT_EQ(m_viewer.model(), before);
    EXPECT_TRUE(m_viewer.ModelShown);
    EXPECT_EQ(m_camera.PanX, 3.0f);
    EXPECT_EQ(m_camera.Zoom, 2.0f);
    EXPECT_TRUE(m_textures.Requests.empty());
    EXPECT_TRUE(m_messages.Messages.empty());
}

TEST_F(OpenCommand, OpensTheChosenFileHiddenWhileItLoads) {
    // Starts as true, so the test also fails if the hook never runs. The hook fires on the texture
    // request, which is in the middle of the load.
    bool shownDuringLoad = true;
    m_textures.OnRequest = [&] { shownDuringLoad = m_viewer.ModelShown; };
    FakeFileDialog dialog(m_file);
    openWithDialog(dialog);
    EXPECT_FALSE(shownDuringLoad);
    EXPECT_TRUE(m_viewer.ModelShown);
    ASSERT_NE(m_viewer.model(), nullptr);
    EXPECT_EQ(m_viewer.model()->MeshCount, 1);
    ASSERT_EQ(m_textures.Requests.size(), 1u);
    EXPECT_EQ(m_textures.Requests[0].first, "C:\\textures");
    EXPECT_EQ(m_textures.Requests[0].second, "act\\a.dds");
    EXPECT_EQ(m_camera.Zoom, 1.5f);
    EXPECT_EQ(m_camera.PanX, 0.0f);
    EXPECT_TRUE(m_messages.Messages.empty());
}

TEST_F(OpenCommand, ReopeningBuildsANewModelAndResetsOnlyWhatTheBoxSays) {
    openFirstModel();
    m_camera.PanX = 3.0f;
    m_camera.ModelYaw = 20.0f;
    m_camera.Zoom = 4.0f;
    // With the reset off, PanX stays 3, yet ModelYaw goes from 20 to 0 and Zoom from 4 to 1.5:
    // those two are reset for every new model.
    openModelFile(context(false), m_file);
    EXPECT_TRUE(m_viewer.ModelShown);
    EXPECT_EQ(m_viewer.model()->MeshCount, 1);
    EXPECT_EQ(m_textures.Requests.size(), 1u) << "a new model loads its textures again";
    EXPECT_EQ(m_camera.PanX, 3.0f);
    EXPECT_EQ(m_camera.ModelYaw, 0.0f);
    EXPECT_EQ(m_camera.Zoom, 1.5f);
}

TEST_F(OpenCommand, ReplacingAModelGivesBackItsTexturesButCloseAllDoesNot) {
    m_textures.Available["act\\a.dds"] = 7;
    openFirstModel();
    ASSERT_EQ(m_viewer.model()->Materials[0].Texture, 7u);
    m_viewer.ModelShown = false; // "Close All": the model and its texture stay
    EXPECT_EQ(m_textures.ReleaseAllCalls, 1) << "only the first Open's, with no model yet";
    // A new number for the same file name tells a fresh request from a texture kept over from the
    // first model.
    m_textures.Available["act\\a.dds"] = 8;
    openModelFile(context(), m_file);
    EXPECT_EQ(m_textures.ReleaseAllCalls, 2);
    EXPECT_EQ(m_viewer.model()->Materials[0].Texture, 8u);
}

TEST_F(OpenCommand, MissingFileShowsAnEmptyModelWithoutAMessage) {
    openFirstModel();
    // A missing file counts as an empty model: it replaces the old one, is shown, and resets the
    // camera. Only a file that exists but cannot be read leads to a message and a hidden model.
    const LoadResult result = openModelFile(context(), m_dir + "/no_such.ogf");
    EXPECT_EQ(result.Status, ReadStatus::NotFound);
    EXPECT_TRUE(m_viewer.ModelShown);
    ASSERT_NE(m_viewer.model(), nullptr);
    EXPECT_EQ(m_viewer.model()->MeshCount, 0);
    EXPECT_TRUE(m_messages.Messages.empty());
    EXPECT_EQ(m_camera.Zoom, 1.5f);
}

// A file that exists but cannot be read: the user is told which and why, and nothing is shown.
void expectCannotOpen(const OpenContext& context, const std::string& name,
                      const RecordingMessageSink& messages, const std::string& reason) {
    // The sink must be empty beforehand, since exactly one message is expected, and it must be the
    // one the context refers to. The old model is gone even though the open failed: an empty one
    // takes its place.
    const LoadResult result = openModelFile(context, name);
    EXPECT_EQ(result.Status, ReadStatus::CannotOpen);
    EXPECT_EQ(result.Reason, reason);
    EXPECT_FALSE(context.Viewer.ModelShown);
    ASSERT_NE(context.Viewer.model(), nullptr);
    EXPECT_EQ(context.Viewer.model()->MeshCount, 0);
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_TRUE(messages.Messages[0].Error);
    EXPECT_EQ(messages.Messages[0].Text, "Не удалось открыть файл " + name + ": " + reason);
}

TEST_F(OpenCommand, DirectoryIsReportedAndNotShown) {
    openFirstModel();
    expectCannotOpen(context(), m_dir, m_messages, "Is a directory");
}

TEST_F(OpenCommand, PipeIsReportedWithoutWaitingOnIt) {
    const std::string pipe = m_dir + "/pipe.ogf";
    // A plain blocking open of a pipe for reading waits until a writer appears, and none ever does
    // here, so such an open would hang the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    expectCannotOpen(context(), pipe, m_messages, "not a regular file");
    // A fatal failure in expectCannotOpen returns only from that helper, so the pipe is still
    // deleted and TearDown can remove the directory.
    std::remove(pipe.c_str());
}

TEST_F(OpenCommand, UnreadableFileIsReportedAndNotShown) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads files whatever their permissions";
    }
    // TearDown can still delete the file, because deleting needs write permission on the directory
    // and not on the file.
    ASSERT_EQ(::chmod(m_file.c_str(), 0), 0);
    expectCannotOpen(context(), m_file, m_messages, "Permission denied");
}

} // namespace

// A model opened for its report only (--info) is the drawable one without its arrays: each mesh's
// names, counts, format, texture and draw mode the same, the textures asked for alike, nothing
// for a frame to draw.
TEST_F(OpenCommand, ReportOnlyModelKeepsAllButTheDrawArrays) {
    OgfFileSpec layout;
    layout.Meshes = {makeTriangleMesh(kOgfFormat64, "act\\a"),
                     makeTriangleMesh(kOgfFormat60, "act\\b")};
    // Length 20 covers both strings with their zeros: 5 + 1 for the texture name, 13 + 1 for the
    // shader name.
    layout.Meshes[1].TextureField = std::string("act\\b\0models\\window\0", 20);
    layout.Meshes[1].Indices = {0, 1, 2, 2, 1, 0};
    ASSERT_TRUE(writeBytes(m_file, buildOgf(layout)));
    m_textures.Available["act\\a.dds"] = 7;
    ASSERT_EQ(openModelFile(context(), m_file).Status, ReadStatus::Ok);
    const auto drawnRequests = m_textures.Requests;
    // Takes ownership of the first model, since the next open replaces the document and would
    // destroy it. std::get throws if the document holds another kind of content.
    const std::unique_ptr<TOGFModel> drawn = std::move(std::get<std::unique_ptr<TOGFModel>>(
        m_viewer.Document));
    m_textures.Requests.clear();
    OpenContext reportOnly = context();
    reportOnly.DrawArrays = false;
    ASSERT_EQ(openModelFile(reportOnly, m_file).Status, ReadStatus::Ok);
    EXPECT_EQ(m_textures.Requests, drawnRequests);
    const TOGFModel& model = *m_viewer.model();
    ASSERT_EQ(model.MeshCount, drawn->MeshCount);
    // Equality with the first model alone would also hold if both were empty.
    ASSERT_EQ(model.MeshCount, 2);
    for (std::size_t i = 0; i < 2; ++i) {
        const TMaterial& got = model.Materials[i];
        const TMaterial& want = drawn->Materials[i];
        EXPECT_EQ(got.VertexCount, want.VertexCount) << i;
        EXPECT_EQ(got.IndexCount, want.IndexCount) << i;
        EXPECT_EQ(got.StoredIndexCount, want.StoredIndexCount) << i;
        EXPECT_EQ(got.IndexMax, want.IndexMax) << i;
        EXPECT_EQ(got.Format, want.Format) << i;
        EXPECT_EQ(got.TextureName, want.TextureName) << i;
        EXPECT_EQ(got.ShaderName, want.ShaderName) << i;
        EXPECT_EQ(got.Texture, want.Texture) << i;
        EXPECT_EQ(got.Draw.Mode, want.Draw.Mode) << i;
        EXPECT_EQ(got.Draw.Unlit, want.Draw.Unlit) << i;
        // The counts above must match while the arrays are empty, so in such a model a count says
        // nothing about an array's size.
        EXPECT_TRUE(got.Vertices.empty() && got.Normals.empty() && got.Indices.empty()) << i;
    }
    EXPECT_EQ(model.Materials[1].IndexCount, 6);
    // The two meshes have different draw modes, so the comparison of modes in the loop covers more
    // than one value.
    EXPECT_NE(model.Materials[1].Draw.Mode, model.Materials[0].Draw.Mode);
}
