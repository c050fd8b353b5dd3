// Writes the generated arm of the tests (tests/support/skeletal_model.h) with a texture and its
// motions as an .omf, for trying the viewer's bones and motions by hand and for the manual's
// picture; and joins PNG pictures side by side.
//
//   make_arm DIR                      writes DIR/meshes/arm.ogf (its own motions "bend" and
//                                     "raise"), DIR/meshes/arm_moves.omf (the same motions) and
//                                     DIR/textures/arm/skin.dds
//   make_arm --join OUT.png IN.png... writes the pictures IN side by side into OUT (RGB)
//
// Exit status 0 on success, 1 when a file could not be read or written (with a message).

#include "tests/support/dds_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/skeletal_model.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Picture {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Rgb;
};

bool readPicture(const std::string& path, Picture& picture) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    png.format = PNG_FORMAT_RGB;
    picture.Rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, picture.Rgb.data(), 0, nullptr))
        return false;
    picture.Width = static_cast<int>(png.width);
    picture.Height = static_cast<int>(png.height);
    return true;
}

int join(const std::string& out, const std::vector<std::string>& inputs) {
    std::vector<Picture> pictures(inputs.size());
    int width = 0;
    int height = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!readPicture(inputs[i], pictures[i])) {
            std::fprintf(stderr, "make_arm: cannot read %s\n", inputs[i].c_str());
            return 1;
        }
        width += pictures[i].Width;
        height = std::max(height, pictures[i].Height);
    }
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, 255);
    int left = 0;
    for (const Picture& picture : pictures) {
        for (int y = 0; y < picture.Height; ++y)
            std::copy_n(&picture.Rgb[static_cast<std::size_t>(y) * picture.Width * 3],
                        static_cast<std::size_t>(picture.Width) * 3,
                        &rgb[(static_cast<std::size_t>(y) * width + left) * 3]);
        left += picture.Width;
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, out.c_str(), 0, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "make_arm: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--join")
        return join(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_arm DIR | make_arm --join OUT.png IN.png...\n");
        return 1;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir / "meshes", error);
    std::filesystem::create_directories(dir / "textures" / "arm", error);
    DdsImage skin;
    skin.kind = DdsKind::Rgb24;
    skin.width = skin.height = 16;
    skin.top = {230, 140, 60, 255};
    skin.bottom = {120, 70, 40, 255};
    const bool written = writeBytes((dir / "meshes" / "arm.ogf").string(), armModel()) &&
                         writeBytes((dir / "meshes" / "arm_moves.omf").string(),
                                    buildOmf(armMotions())) &&
                         writeBytes((dir / "textures" / "arm" / "skin.dds").string(),
                                    makeDds(skin));
    if (!written) {
        std::fprintf(stderr, "make_arm: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
