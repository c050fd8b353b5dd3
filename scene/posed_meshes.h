#pragma once

#include <vector>

struct TRenderVertex;

// What the frame draws in place of a model's stored vertices while it is posed by a motion. Per
// entry of the model's Materials: a vertex array of VertexCount + 1 records laid out as the
// stored one (same U and V, same extra zero vertex) and its normals (3 floats a vertex, same
// count), or null to draw the stored ones. Entries past the vectors' length draw as stored.
struct PosedMeshes {
    std::vector<const TRenderVertex*> Vertices;
    std::vector<const float*> Normals;
};

// The skeleton drawn over the model: a line from each bone to its parent and a point at each
// joint, in model coordinates.
struct BoneOverlay {
    std::vector<float> Lines;  // x, y, z of both ends of each line
    std::vector<float> Joints; // x, y, z of each joint
};
