// The texture set owns every GL texture of the model: one per name, deleted when the model is
// replaced or the context ends, none lost to a mesh block that is refused after its texture
// loaded. Counted with glIsTexture in a real context.
#include "render/texture_set.h"
#include "tests/support/dds_writer.h"
#include "tests/support/gl_context.h"
#include "tests/support/model_fakes.h"
#include "tests/support/ogf_writer.h"
#include "tests/support/temp_dir.h"
#include "viewer/viewer_core.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <vector>

namespace {

class TextureOwnership : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_ctx.ok()) << m_ctx.error();
        std::filesystem::create_directories(m_dir.path() / "tex");
        for (const char* name : {"a", "b", "c"})
            ASSERT_TRUE(
                writeBytes(m_dir.file(std::string("tex/") + name + ".dds"), makeDds(DdsImage{})));
        m_core.startRendering(64, 64, false);
        m_core.Viewer.TexturePath = m_dir.file("tex");
    }
    void TearDown() override { m_core.endRendering(); }

    std::string model(const std::string& name, const std::vector<OgfMeshSpec>& meshes) {
        OgfFileSpec file;
        file.Meshes = meshes;
        const std::string path = m_dir.file(name);
        EXPECT_TRUE(writeBytes(path, buildOgf(file)));
        return path;
    }

    // Texture objects alive in the context: Mesa hands out small names and takes deleted ones
    // back, so a scan of the low names finds every one this test made.
    static int liveTextures() {
        int live = 0;
        for (GLuint name = 1; name < 4096; ++name)
            live += glIsTexture(name) ? 1 : 0;
        return live;
    }

    GlContext m_ctx{64, 64};
    TempDir m_dir;
    RecordingMessageSink m_messages;
    ViewerCore m_core{m_messages};
};

TEST_F(TextureOwnership, SharedNamesRefusedBlocksAndReplacedModelsLeaveNoTextureBehind) {
    // Two meshes naming the same texture share one texture object.
    m_core.openFile(model(
        "shared.ogf", {makeTriangleMesh(kOgfFormat64, "a"), makeTriangleMesh(kOgfFormat60, "a")}));
    ASSERT_EQ(m_core.Viewer.model()->MeshCount, 2);
    EXPECT_NE(m_core.Viewer.model()->Materials[0].Texture, 0u);
    EXPECT_EQ(m_core.Viewer.model()->Materials[0].Texture, m_core.Viewer.model()->Materials[1].Texture);
    EXPECT_EQ(m_core.textures().liveCount(), 1u);
    EXPECT_EQ(liveTextures(), 1);

    // The first block loads "b" and is then refused (its vertex count is more than the file
    // holds); the second block takes the same entry with "c". "b" belongs to the set all the
    // same and goes with the model.
    OgfMeshSpec refused = makeTriangleMesh(kOgfFormat64, "b");
    refused.NV = std::numeric_limits<std::int32_t>::max();
    m_core.openFile(model("refused.ogf", {refused, makeTriangleMesh(kOgfFormat60, "c")}));
    ASSERT_EQ(m_core.Viewer.model()->MeshCount, 1);
    EXPECT_EQ(m_core.textures().liveCount(), 2u) << "b and c, while their model is shown";
    EXPECT_EQ(liveTextures(), 2) << "the first model's texture is gone";

    // Close All hides the model and keeps it, with its textures.
    m_core.closeAll();
    EXPECT_EQ(liveTextures(), 2);

    for (int i = 0; i < 3; ++i) {
        m_core.openFile(model("again.ogf", {makeTriangleMesh(kOgfFormat64, "a")}));
        EXPECT_EQ(liveTextures(), 1) << "open " << i;
    }

    m_core.endRendering();
    EXPECT_EQ(liveTextures(), 0) << "the context's end takes the rest";
}

// Every spelling of one file, and a link to it, is decoded once and made into one GL texture;
// each spelling still has its own record, found as the file. A name that leads out is refused
// without a decode.
TEST_F(TextureOwnership, SpellingsOfOneFileAreDecodedOnce) {
    std::filesystem::create_directories(m_dir.path() / "tex" / "sub");
    std::filesystem::create_symlink("c.dds", m_dir.file("tex/link.dds"));
    int decodes = 0;
    m_core.textures().setDecoder(
        [&decodes](const std::string& path, const TextureRequest& request) {
            ++decodes;
            return TextureSet::decodeSerially(path, request);
        });
    struct Case {
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {"c", true},          {"C", true},         {".\\c", true},  {".\\.\\c", true},
        {".\\\\c", true}, {"./c", true},       {"sub\\..\\c", false}, {"sub\\.\\..\\c", false},
        {"link", true},       {"LINK", true},      {"c.", false},
    };
    std::vector<OgfMeshSpec> meshes;
    for (const Case& c : cases)
        meshes.push_back(makeTriangleMesh(kOgfFormat64, c.name));
    m_core.openFile(model("spellings.ogf", meshes));
    ASSERT_EQ(m_core.Viewer.model()->MeshCount, static_cast<int>(std::size(cases)));
    EXPECT_EQ(decodes, 1);
    EXPECT_EQ(m_core.textures().liveCount(), 1u);
    EXPECT_EQ(liveTextures(), 1);
    const std::uint32_t texture = m_core.Viewer.model()->Materials[0].Texture;
    EXPECT_NE(texture, 0u);
    const std::string canonical =
        std::filesystem::canonical(m_dir.file("tex/c.dds")).string();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(m_core.Viewer.model()->Materials[i].Texture, c.found ? texture : 0u) << c.name;
        const TextureRecord* record =
            m_core.textures().find(m_core.Viewer.TexturePath, std::string(c.name) + ".dds");
        ASSERT_NE(record, nullptr) << c.name;
        if (c.found) {
            EXPECT_EQ(record->Path, canonical) << c.name;
        }
    }
}

} // namespace
