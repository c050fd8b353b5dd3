#pragma once

#include <cstddef>

// One drawable vertex, in the exact layout the GL client arrays read: the vertex array from X
// and the texture-coordinate array from U, both with a stride of 20 bytes.
struct TRenderVertex {
    float X;
    float Y;
    float Z;
    float U;
    float V; // the file's V with its sign flipped
};
static_assert(sizeof(TRenderVertex) == 20, "TRenderVertex must be 20 packed bytes");
static_assert(offsetof(TRenderVertex, X) == 0, "X at 0");
static_assert(offsetof(TRenderVertex, Y) == 4, "Y at 4");
static_assert(offsetof(TRenderVertex, Z) == 8, "Z at 8");
static_assert(offsetof(TRenderVertex, U) == 12, "U at 12");
static_assert(offsetof(TRenderVertex, V) == 16, "V at 16");
