#pragma once

#include <string>

class ViewerCore;

// The text of the side panel's "model" section for what core shows, lines ending in '\n':
//
//   no model shown                       (before the first Open, after "Close All", or when the
//                                         last Open could not open its file)
//
//   NAME.ogf                             (the file's name, without its folder)
//   mesh 1: TEXTURE NAME                 ("(none)" for an empty name)
//     texture: loaded                    (or "missing: REASON", "refused: REASON",
//                                         "undecodable: REASON", "not looked up: no texture
//                                         folder", "not asked" when the loader never asked)
//     4 vertices, 2 triangles            (VertexCount, IndexCount / 3)
//     format 0x240E3300
//     shader: models\model, opaque      (the shader name, "(none)" for an empty one, and the
//                                         draw mode in words: drawModeText)
//   ...                                  (each of the first MeshCount meshes)
//   total: 2 meshes, 8 vertices, 4 triangles
//   3 bones, 2 motions                   (a model with bones)
//   missing motion files:                (the .omf files its references name that were not
//     REFERENCE (WHERE LOOKED)            found)
//   warning: no shaders.xr in ROOT; ...  (the shader library of its game tree could not be used:
//                                         its ShaderLibrary report entry)
//
// A texture's record is the one the texture set keeps for the folder the model was loaded with
// and the texture name with ".dds".
std::string describeModel(const ViewerCore& core);
