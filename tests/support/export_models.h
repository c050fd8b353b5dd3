#pragma once

// The models the glTF export is checked on, written as a small game tree
// (ROOT/gamedata/meshes/*.ogf, ROOT/gamedata/textures/export/*.dds), with what each holds, in
// the game's frame, for comparing a reader's view of the export with it.

#include <array>
#include <string>
#include <vector>

struct ExpectedMesh {
    std::string Texture;
    std::size_t Vertices = 0;
    std::size_t Triangles = 0;
    std::array<float, 3> Min{}; // the game's frame
    std::array<float, 3> Max{};
};

struct ExpectedBone {
    std::string Name;
    std::string Parent; // empty for a root
};

struct ExpectedMotion {
    std::string Name;
    unsigned Frames = 0;
};

struct ExportModel {
    std::string Name; // the file's name without ".ogf"
    std::string Path; // the .ogf
    std::vector<ExpectedMesh> Meshes;          // every mesh drawn without --effects
    std::vector<ExpectedBone> Bones;
    std::vector<ExpectedMotion> Motions;
    std::size_t MissingTextures = 0; // meshes whose texture has no file
};

// Writes every model under root and returns them:
//   cube          a static box of six faces, one texture each (-Z red, +Z blue, -X green,
//                 +X yellow, +Y white, -Y grey), x 0.2..1.2, y 0..1, z -0.4..0.6
//   skin1..skin4  the generated arm (two bones, motions "bend" and "raise" in the model) with
//                 1, 2, 3 and 4 links a vertex (3 and 4 name a bone twice in some vertices)
//   omf_motions   the arm with its motions in meshes/arm_moves.omf, named by the model
//   draw_modes    six squares: opaque, alpha-test, blend, additive, unlit and effect (the
//                 effect one is not among Meshes: it is drawn only with --effects)
//   missing       a square whose texture has no file
std::vector<ExportModel> writeExportModels(const std::string& root);

// The texture folder writeExportModels fills.
std::string exportTextureFolder(const std::string& root);
