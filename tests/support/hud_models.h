#pragma once

// A generated HUD pair for the tests and the manual's picture: first-person hands and a weapon,
// two skeletal models of one bone each at the same origin that share the motion "shoot" (11
// frames). The hands' bone turns about Z from 0 to kHandsShootTurn over the motion; the
// weapon's turns about Y from 0 to kWeaponShootTurn. Each model has a motion of its own besides
// ("hands_idle", "weapon_idle", 2 frames, standing still).

#include <cstdint>
#include <string>
#include <vector>

constexpr std::uint32_t kHudShootFrames = 11;
constexpr double kHandsShootTurn = 3.14159265358979323846 / 2;  // radians about Z
constexpr double kWeaponShootTurn = -3.14159265358979323846 / 4; // radians about Y

// The hands: a box from (0.2, -0.1, -0.1) to (0.6, 0.1, 0.1), textured textureName.
std::vector<std::uint8_t> hudHandsModel(const std::string& textureName = "hud\\hands");
// The weapon: a box from (-0.5, -0.05, -0.05) to (0.1, 0.05, 0.05) with a wide end at x = -0.5
// (its muzzle), textured textureName.
std::vector<std::uint8_t> hudWeaponModel(const std::string& textureName = "hud\\weapon");

// A rifle of two meshes and two bones: its body, a box from (-0.5, -0.05, -0.05) to
// (0.1, 0.05, 0.05) with a sight on top from (-0.3, 0.05, -0.02) to (-0.1, 0.09, 0.02), on the
// root bone "wpn_body", and its magazine, a box from (-0.2, -0.15, -0.03)
// to (-0.1, -0.05, 0.03) on "wpn_mag", a child at the body's origin. Motions: "idle" (2 frames,
// everything in its stored place) and "reload" (2 frames), in which the magazine is thrown
// kRifleThrow metres along +X, as HUD motions hide a part.
constexpr float kRifleThrow = 20.0f;
std::vector<std::uint8_t> hudRifleModel(const std::string& textureName = "hud\\rifle");

// The stored vertices of each, in file order (x, y, z a vertex), for the hand computations.
std::vector<float> hudHandsVertices();
std::vector<float> hudWeaponVertices();

// A character standing on the ground, facing +Z as the game's models do: a body box from
// (-0.3, 0, -0.2) to (0.3, 1.8, 0.2) textured bodyTexture, and its face, a square from
// (-0.15, 1.4) to (0.15, 1.7) just in front of the body at z = 0.21, facing +Z, textured
// faceTexture. Seen from behind, the body hides the face.
std::vector<std::uint8_t> markedFaceModel(const std::string& bodyTexture = "people\\body",
                                          const std::string& faceTexture = "people\\face");

// Two squares side by side facing +Z, each with its texture coordinates over 0..1: the left one
// (x -1.1 .. -0.1) textured leftTexture, the right one (x 0.1 .. 1.1) rightTexture; y 0 .. 1.
std::vector<std::uint8_t> twoSquaresModel(const std::string& leftTexture,
                                          const std::string& rightTexture);
