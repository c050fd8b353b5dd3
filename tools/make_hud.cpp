// Writes the generated HUD pair of the tests (tests/support/hud_models.h) with textures, for
// trying File > "Add Model…" and --with by hand and for the manual's picture:
//
//   make_hud DIR   writes DIR/meshes/hands.ogf, DIR/meshes/weapon.ogf (both with the motion
//                  "shoot") and their textures DIR/textures/hud/hands.dds, weapon.dds
//
// Exit status 0 on success, 1 when a file could not be written (with a message).

#include "tests/support/dds_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hud_models.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_hud DIR\n");
        return 1;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir / "meshes", error);
    std::filesystem::create_directories(dir / "textures" / "hud", error);
    DdsImage hands;
    hands.width = hands.height = 8;
    hands.top = {214, 170, 140, 255};
    hands.bottom = {170, 120, 95, 255};
    DdsImage weapon;
    weapon.width = weapon.height = 8;
    weapon.top = {70, 74, 80, 255};
    weapon.bottom = {40, 42, 46, 255};
    const struct {
        std::filesystem::path Path;
        std::vector<std::uint8_t> Bytes;
    } files[] = {{dir / "meshes" / "hands.ogf", hudHandsModel()},
                 {dir / "meshes" / "weapon.ogf", hudWeaponModel()},
                 {dir / "textures" / "hud" / "hands.dds", makeDds(hands)},
                 {dir / "textures" / "hud" / "weapon.dds", makeDds(weapon)}};
    for (const auto& file : files) {
        if (!writeBytes(file.Path.string(), file.Bytes)) {
            std::fprintf(stderr, "make_hud: cannot write %s\n", file.Path.c_str());
            return 1;
        }
    }
    return 0;
}
