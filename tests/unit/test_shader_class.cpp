#include "gamedata/shader_class.h"
#include "gamedata/game_tree.h"
#include "gamedata/shader_library.h"
#include "tests/support/file_bytes.h"
#include "tests/support/shaders_xr_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

ShaderDraw make(DrawMode mode, int alphaRef = 0, bool unlit = false, bool ignoreAlpha = false) {
    ShaderDraw draw;
    draw.Mode = mode;
    draw.AlphaRef = alphaRef;
    draw.Unlit = unlit;
    draw.IgnoreAlpha = ignoreAlpha;
    return draw;
}

std::string describe(const ShaderDraw& draw) {
    return std::string(drawModeWord(draw.Mode)) + " ref " + std::to_string(draw.AlphaRef) +
           (draw.Unlit ? " unlit" : "") + (draw.IgnoreAlpha ? " ignore-alpha" : "");
}

TEST(ShaderClass, KnownNamesAndNameRules) {
    struct Case {
        const char* name;
        ShaderDraw expected;
    };
    const Case cases[] = {
        // The built-in table.
        {"models\\model", make(DrawMode::Opaque)},
        {"models\\weapons", make(DrawMode::Opaque, 0, false, true)},
        {"models\\model_aref", make(DrawMode::AlphaTest, 128)},
        {"models\\model_fur", make(DrawMode::AlphaTest, 32)},
        {"models\\lfo_black_lens_weapons", make(DrawMode::AlphaTest, 128)},
        {"models\\window", make(DrawMode::Blend)},
        {"models\\transparent", make(DrawMode::Blend)},
        {"models\\selflight", make(DrawMode::Opaque, 0, true)},
        {"models\\compscreen", make(DrawMode::Opaque, 0, true)},
        {"models\\condition", make(DrawMode::Additive, 0, true)},
        {"models\\digiclock_hours_screen", make(DrawMode::Additive, 0, true)},
        {"models\\laserray", make(DrawMode::Effect, 0, true)},
        {"models\\lightplanes", make(DrawMode::Effect, 0, true)},
        {"models_lense_scope", make(DrawMode::Effect, 0, true)},
        {"models\\sniperlenses", make(DrawMode::Opaque, 0, false, true)}, // not a lens effect
        {"MODELS\\Model_Aref", make(DrawMode::AlphaTest, 128)},           // letter case aside
        // The name rules for names the table does not know.
        {"mod\\torch_lightplane2", make(DrawMode::Effect, 0, true)},
        {"mod\\red_reticle", make(DrawMode::Effect, 0, true)},
        {"mod\\glass_lens_x", make(DrawMode::Effect, 0, true)}, // an effect before glass
        {"mod\\car_glass", make(DrawMode::Blend)},
        {"mod\\leaves_aref", make(DrawMode::AlphaTest, 128)},
        {"mod\\bear_fur", make(DrawMode::AlphaTest, 32)},
        {"mod\\emissive_panel", make(DrawMode::Opaque, 0, true)},
        {"mod\\anything", make(DrawMode::Opaque)},
        {"", make(DrawMode::Opaque)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(classifyShaderName(c.name)), describe(c.expected)) << c.name;
}

TEST(ShaderClass, Words) {
    EXPECT_STREQ(drawModeWord(DrawMode::Opaque), "opaque");
    EXPECT_STREQ(drawModeWord(DrawMode::AlphaTest), "alpha-test");
    EXPECT_STREQ(drawModeWord(DrawMode::Blend), "blend");
    EXPECT_STREQ(drawModeWord(DrawMode::Additive), "additive");
    EXPECT_STREQ(drawModeWord(DrawMode::Effect), "effect");
}

ShadersXrBlender blender(const std::string& name, const std::string& classId, bool alpha, int ref,
                         bool strict = false) {
    ShadersXrBlender b;
    b.Name = name;
    b.ClassId = classId;
    b.Version = classId == "MODELEbB" ? 1 : 2;
    b.UseAlpha = alpha;
    b.AlphaBlend = alpha;
    b.AlphaRef = ref;
    b.StrictSorting = strict;
    return b;
}

// The library's entry decides as the engine does, and the name still hides effects and keeps the
// scripts' additive and self-lit states.
TEST(ShaderLibrary, DecidesByClassAndAlpha) {
    std::vector<ShadersXrBlender> blenders = {
        blender("lib\\opaque", "MODEL   ", false, 32),
        blender("lib\\cutout", "MODEL   ", true, 100),
        blender("lib\\low_ref", "MODEL   ", true, 4),
        blender("lib\\strict", "MODEL   ", true, 200, true),
        blender("lib\\env", "MODELEbB", false, 0),
        blender("lib\\env_blend", "MODELEbB", true, 0),
        blender("lib\\lightmap", "LmBmmD  ", true, 0),
        // The library calls these plain opaque; the name knows better.
        blender("models\\laserray", "MODEL   ", true, 4, true),
        blender("models\\condition", "MODEL   ", false, 0),
        blender("models\\selflight", "MODEL   ", false, 0),
        // A library entry wins over the built-in table.
        blender("models\\model_aref", "MODEL   ", true, 200),
    };
    blenders[1].ExtraProperties = true;
    const std::vector<std::uint8_t> bytes = buildShadersXr(blenders);
    const ShaderLibrary library = ShaderLibrary::parse(bytes.data(), bytes.size());
    ASSERT_EQ(library.size(), blenders.size());
    ASSERT_NE(library.find("lib\\cutout"), nullptr);
    EXPECT_EQ(library.find("lib\\cutout")->AlphaRef, 100);
    EXPECT_EQ(library.find("lib\\strict")->Priority, 1);
    EXPECT_EQ(library.find("LIB\\CUTOUT"), nullptr); // the engine's lookup keeps the case

    struct Case {
        const char* name;
        ShaderDraw expected;
    };
    const Case cases[] = {
        {"lib\\opaque", make(DrawMode::Opaque)},
        {"lib\\cutout", make(DrawMode::AlphaTest, 100)},
        {"lib\\low_ref", make(DrawMode::Blend)},
        {"lib\\strict", make(DrawMode::Blend)},
        {"lib\\env", make(DrawMode::Opaque, 0, false, true)},
        {"lib\\env_blend", make(DrawMode::Blend)},
        {"lib\\lightmap", make(DrawMode::Opaque)}, // not a model class: by its name
        {"models\\laserray", make(DrawMode::Effect, 0, true)},
        {"models\\condition", make(DrawMode::Additive, 0, true)},
        {"models\\selflight", make(DrawMode::Opaque, 0, true)},
        {"models\\model_aref", make(DrawMode::AlphaTest, 200)},
        {"models\\window", make(DrawMode::Blend)}, // not in the library: the table
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(classifyShader(c.name, &library)), describe(c.expected)) << c.name;
    EXPECT_EQ(describe(classifyShader("models\\model_aref", nullptr)),
              describe(make(DrawMode::AlphaTest, 128)));
}

// Cut anywhere, the file gives the blenders before the cut and never reads past its end; the
// compressed library holds nothing.
TEST(ShaderLibrary, UntrustedBytes) {
    const std::vector<std::uint8_t> whole =
        buildShadersXr({blender("a", "MODEL   ", true, 100), blender("b", "MODEL   ", true, 150)});
    std::size_t previous = 0;
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        // A copy of exactly size bytes, so that a read past it is a sanitizer's finding.
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + size);
        const ShaderLibrary library = ShaderLibrary::parse(cut.data(), cut.size());
        EXPECT_LE(library.size(), 2u);
        previous = library.size();
    }
    EXPECT_EQ(previous, 2u);

    std::vector<std::uint8_t> compressed = whole;
    compressed.insert(compressed.begin(), {'s', 'h', 'E', 'N', 'G', 'I', 'N', 'E'});
    EXPECT_EQ(ShaderLibrary::parse(compressed.data(), compressed.size()).size(), 0u);

    // A token count far beyond the bytes ends that blender's properties there.
    std::vector<std::uint8_t> hostile = whole;
    const std::string label = "Tessellation";
    auto at = std::search(hostile.begin(), hostile.end(), label.begin(), label.end());
    ASSERT_NE(at, hostile.end());
    const std::size_t count = (at - hostile.begin()) + label.size() + 1 + 4;
    hostile[count + 3] = 0x7f;
    const ShaderLibrary library = ShaderLibrary::parse(hostile.data(), hostile.size());
    ASSERT_NE(library.find("a"), nullptr);
    EXPECT_EQ(library.find("a")->AlphaRef, 100);
}

// The library and the tree's textures are found beside the nearest "meshes" folder above the
// model, in any letter case.
TEST(GameTree, FoundAboveTheModelInAnyLetterCase) {
    TempDir dir;
    const fs::path root = dir.path() / "mod" / "GameData";
    fs::create_directories(root / "Meshes" / "weapons" / "ak");
    fs::create_directories(root / "TEXTURES");
    ASSERT_TRUE(writeBytes((root / "Shaders.XR").string(),
                           buildShadersXr({blender("x", "MODEL   ", false, 0)})));
    const std::string model = (root / "Meshes" / "weapons" / "ak" / "wpn_ak.ogf").string();
    const GameTree tree = findGameTree(model);
    EXPECT_EQ(tree.Root, root.string());
    EXPECT_EQ(tree.Meshes, (root / "Meshes").string());
    EXPECT_EQ(tree.ShadersXr, (root / "Shaders.XR").string());
    EXPECT_EQ(tree.Textures, (root / "TEXTURES").string());
    ShaderLibrary library;
    EXPECT_TRUE(ShaderLibrary::readFile(tree.ShadersXr, library).ok());
    EXPECT_EQ(library.size(), 1u);

    // A model not under a meshes folder, and one named "meshes" itself.
    const GameTree loose = findGameTree(dir.file("loose.ogf"));
    EXPECT_EQ(loose.Root, "");
    EXPECT_EQ(loose.Meshes, "");
    EXPECT_EQ(loose.ShadersXr, "");
    EXPECT_EQ(findGameTree((root / "meshes").string()).Textures, "");
    const ReadStatus none = ShaderLibrary::readFile(dir.file("none.xr"), library);
    EXPECT_EQ(none.Status, ReadStatus::NotFound);
    EXPECT_EQ(none.Path, dir.file("none.xr"));
    EXPECT_EQ(library.size(), 0u);
    EXPECT_EQ(ShaderLibrary::readFile(dir.path().string(), library).Status,
              ReadStatus::CannotOpen);
    // A game folder that is a file holds no shader library: missing, as the model readers say.
    const ReadStatus throughFile =
        ShaderLibrary::readFile(dir.write("plain", "x") + "/shaders.xr", library);
    EXPECT_EQ(throughFile.Status, ReadStatus::NotFound);
    EXPECT_EQ(throughFile.Reason, "Not a directory");
}

} // namespace
