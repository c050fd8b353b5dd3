// Writes the large generated level (makeLargeTestLevel: 1,500 visuals, 2.1 million triangles)
// into a game tree under the folder given, with textures for each of its shaders:
//   FOLDER/gamedata/levels/generated/level, level.geom, lmap#1_1.dds, lmap#1_2.dds
//   FOLDER/gamedata/textures/...
// Open FOLDER/gamedata/levels/generated/level.geom with the viewer.
#include "tests/support/dds_writer.h"
#include "tests/support/level_writer.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Makes the parent folders before writing, so a caller can name a path whose folder does not exist
// yet. Returns false when the write fails.
bool texture(const std::filesystem::path& path, DdsColour top, DdsColour bottom) {
    // A folder that already exists is no error. This overload throws when it cannot make one, so
    // that case does not come back as false.
    std::filesystem::create_directories(path.parent_path());
    DdsImage image;
    image.kind = DdsKind::Rgba32;
    image.width = 64;
    image.height = 64;
    image.top = top;
    image.bottom = bottom;
    return writeBytes(path.string(), makeDds(image));
}

} // namespace

// Exit status 0 on success, 1 when a write fails, 2 for a wrong argument count.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_level FOLDER\n");
        return 2;
    }
    const std::filesystem::path root = std::filesystem::path(argv[1]) / "gamedata";
    const std::filesystem::path folder = root / "levels" / "generated";
    const std::filesystem::path textures = root / "textures";
    std::filesystem::create_directories(folder);
    const TestLevel level = makeLargeTestLevel();
    bool ok = writeTestLevelFolder(folder.string(), level);
    // Once one write has failed, each && skips the writes after it and ok stays false; files
    // already written stay in place.
    ok = ok && texture(textures / "terrain" / "terrain_grass.dds", {70, 130, 40, 255}, {90, 150, 50, 255});
    ok = ok && texture(textures / "terrain" / "terrain_grass_lm.dds", {230, 230, 220, 255}, {170, 170, 160, 255});
    ok = ok && texture(textures / "crete" / "crete_plates.dds", {170, 170, 165, 255}, {140, 140, 135, 255});
    ok = ok && texture(textures / "grnd" / "grnd_earth.dds", {150, 110, 70, 255}, {120, 90, 60, 255});
    ok = ok && texture(textures / "trees" / "trees_spruce.dds", {30, 90, 40, 255}, {60, 45, 30, 255});
    ok = ok && texture(textures / "level_lods.dds", {30, 90, 40, 255}, {30, 90, 40, 255});
    // These two go into the level's own folder, not under textures like the ones above.
    ok = ok && texture(folder / "lmap#1_1.dds", {255, 240, 220, 255}, {150, 150, 170, 255});
    ok = ok && texture(folder / "lmap#1_2.dds", {200, 200, 200, 255}, {200, 200, 200, 255});
    if (!ok) {
        std::fprintf(stderr, "make_level: cannot write into %s\n", argv[1]);
        return 1;
    }
    // The path goes to stdout and errors to stderr, so a script can capture the path alone.
    std::printf("%s\n", (folder / "level.geom").string().c_str());
    return 0;
}
