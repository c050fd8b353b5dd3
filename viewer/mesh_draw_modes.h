#pragma once

#include <string>

#include <memory>

class ShaderLibrary;
class TOGFModel;

// The shader library of the game tree modelFile lies in (findGameTree), read once and kept
// while its file stays the same size and age; null when the tree has none.
std::shared_ptr<const ShaderLibrary> shaderLibraryFor(const std::string& modelFile);

// Gives every mesh of model its draw state (TMaterial::Draw) from its shader name, with the
// shader library of the game tree modelFile lies in when it has one (findGameTree; each
// library file is read once and kept while it stays the same size and age), and the middle of
// the box around its vertices (TMaterial::Centre), by which blended meshes are sorted.
void classifyMeshDrawModes(TOGFModel& model, const std::string& modelFile);
