#pragma once

#include "common/read_status.h"
#include "gamedata/game_tree.h"

#include <memory>
#include <string>

class ShaderLibrary;
class TOGFModel;

// The shader library of a game tree (its shaders.xr), read once and kept while its file stays
// the same size and age; null when it cannot be had, status then saying why: NotFound when the
// tree has no shaders.xr, CannotOpen or TooLarge as ShaderLibrary::readFile says. A model in no
// game tree gets null and an Ok status with no path.
std::shared_ptr<const ShaderLibrary> readShaderLibrary(const GameTree& tree, ReadStatus& status);

// Gives every mesh of model its draw state (TMaterial::Draw) from its shader name, with library
// when there is one, and the middle of the box around its vertices (TMaterial::Centre), by which
// blended meshes are sorted; a mesh without draw arrays keeps the centre (0, 0, 0).
void classifyMeshDrawModes(TOGFModel& model, const ShaderLibrary* library);
