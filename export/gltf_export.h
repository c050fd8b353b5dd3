#pragma once

// The glTF 2.0 writer. It takes the model as the viewer holds it (the parsed meshes, their draw
// state and the texture file each resolved to, the skeleton and the motions) and writes one
// .glb, or a .gltf with its .bin and PNG files beside it, through TinyGLTF.
//
// The game's frame is left-handed (X right, Y up, Z forward, metres); glTF's is right-handed with
// +Y up, +Z the front of the asset and -X its right. A point (x, y, z) becomes (-x, y, z), every
// triangle's last two corners swap so it still faces outward, and bones, inverse bind matrices
// and motion keys are mirrored the same way (S · M · S with S = diag(-1, 1, 1)). Texture
// coordinates keep the file's values: both put (0, 0) at the top left of the image, and the PNG
// is written top row first.

#include "anim/motion.h"
#include "anim/skeleton.h"
#include "ogf/ogf_parse.h"
#include "gamedata/shader_class.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Geometry given as plain arrays in the game's frame, for what is not one stored mesh (a level's
// visuals of one shader, trees placed by their matrices). Vertex i's values are at [3i, 3i + 3) of
// Positions and Normals and [2i, 2i + 2) of Uvs and LightmapUvs; an empty array is an attribute
// the vertices lack.
struct ExportGeometry {
    std::vector<float> Positions;
    std::vector<float> Normals;
    std::vector<float> Uvs;            // TEXCOORD_0, the base texture's
    std::vector<float> LightmapUvs;    // TEXCOORD_1
    std::vector<std::uint32_t> Indices; // a triangle list
};

struct ExportMesh {
    std::string Name;              // the texture name the file gives
    const OgfMesh* Mesh = nullptr; // the stored mesh: its indices, texture coordinates, links
    // Used when Mesh is null: the vertices and triangles themselves.
    std::shared_ptr<const ExportGeometry> Geometry;
    // The lightmap textures the mesh's TEXCOORD_1 addresses, by name: written into its material's
    // extras (glTF has no place for a lightmap).
    std::vector<std::string> Lightmaps;
    // Posed by a motion: the vertices' positions and normals in the pose (3 floats a vertex, the
    // file's frame); empty: the stored ones.
    std::vector<float> PosedPositions;
    std::vector<float> PosedNormals;
    ShaderDraw Draw;
    // The .dds file the texture name resolved to; empty when none was found (a plain material).
    std::string TexturePath;
    // Empty: the mesh is written with one node, where it stands. Otherwise the mesh is written
    // once and placed by one node per entry: a matrix in the game's frame under which a point is
    // the row vector [x y z 1] times it, stored row by row (OpenGL's column-major layout); its
    // last column is taken as (0, 0, 0, 1).
    std::vector<std::array<float, 16>> Placements;
};

// One motion, as an animation of the same name. Motions of different shown models whose names
// match, letter case aside, are one animation whose channels move each model's bones, as the
// window plays them together.
struct ExportMotion {
    std::string Name;
    const Motion* Clip = nullptr;
    const std::vector<int>* StreamToBone = nullptr; // bindStreams of its set
    // The shown model whose skeleton it moves: 0 the scene's own, k its Added[k - 1].
    std::size_t Model = 0;
};

// A model shown beside the scene's own at the same origin (the weapon a pair of HUD hands holds):
// its meshes and its skeleton, as the scene's own fields hold them for the first model.
struct ExportAddedModel {
    std::string Name;                         // its node's name (the file's name)
    std::shared_ptr<const OgfModelData> Data; // keeps the meshes alive
    std::vector<ExportMesh> Meshes;
    const Skeleton* Bones = nullptr;
};

struct ExportScene {
    std::shared_ptr<const OgfModelData> Data; // keeps the meshes alive
    std::vector<ExportMesh> Meshes;           // every mesh to write, in the file's order
    // Not null: a node per bone, a skin for the skinned meshes, and the motions as animations.
    // Null for a static model and for a posed one (the pose is in PosedPositions).
    const Skeleton* Bones = nullptr;
    std::vector<ExportMotion> Motions;
    std::string Generator = "Moxtrel"; // asset.generator
    // With models added beside it, every model is a node of its own named Name (Added[k].Name)
    // that holds its skeleton and its unskinned meshes, with a skin of its own; its skinned
    // meshes stay at the root of the scene, where a skin wants them. Without, the meshes and the
    // bones are at the root.
    std::string Name = "model";
    std::vector<ExportAddedModel> Added;
};

enum class GltfForm {
    Binary,   // .glb: one file, the PNGs inside
    Separate, // .gltf: the document, NAME.bin and NAME_N.png beside it
};

// The form the name of the output asks for: ".glb" or ".gltf" in any letter case. False for any
// other name.
bool gltfFormOf(const std::string& path, GltfForm& form);

struct ExportReport {
    // Meshes written, and the vertices and triangles of their nodes: a mesh placed by several
    // nodes counts once among the meshes and once per node among the vertices and triangles.
    std::size_t Meshes = 0;
    std::size_t Vertices = 0;
    std::size_t Triangles = 0;
    std::size_t Bones = 0;
    std::size_t Animations = 0;
    std::size_t Images = 0; // PNG images written
    // Each mesh texture that was given no file or whose file did not decode: the mesh has a
    // plain material. One entry per texture name.
    std::vector<std::string> PlainMaterials;
    std::vector<std::string> Warnings; // what was changed on the way, for the user
    std::string Error;                 // why nothing was written
    // Set with Error when nothing was written because the scene has no mesh with a triangle:
    // the input's fault, not the output's.
    bool NothingToWrite = false;
};

// Writes scene to path in the form its name asks for (gltfFormOf). Every file is written under a
// temporary name in the output folder and renamed into place once all are complete
// (StagedOutput), so a failed run leaves none of them. Textures are decoded by the viewer's own
// decoder and encoded as PNG on up to `threads` threads (0: one per core). Names from the game's
// files are written as text by gameText. Returns false with report.Error when the name asks for
// no glTF form, the scene has no mesh with a triangle (report.NothingToWrite), or a file cannot
// be written.
bool writeGltf(const ExportScene& scene, const std::string& path, ExportReport& report,
               unsigned threads = 0);

// The .glb document of scene as writeGltf builds it, made in memory and without textures (every
// mesh has a plain material): for checks of the document that need neither files nor images.
// False with report.Error as writeGltf.
bool gltfBinaryInMemory(const ExportScene& scene, std::string& glb, ExportReport& report);
