#include "render/level_draw.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The six planes of the view as a·x + b·y + c·z + d >= 0 inside, from projection × modelview.
struct Frustum {
    float Planes[6][4];

    void load() {
        GLfloat p[16], m[16], c[16];
        glGetFloatv(GL_PROJECTION_MATRIX, p);
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        for (int col = 0; col < 4; ++col) {
            for (int row = 0; row < 4; ++row) {
                c[col * 4 + row] = p[0 * 4 + row] * m[col * 4 + 0] + p[1 * 4 + row] * m[col * 4 + 1] +
                                   p[2 * 4 + row] * m[col * 4 + 2] + p[3 * 4 + row] * m[col * 4 + 3];
            }
        }
        // Row r of the clip matrix is c[r], c[4 + r], c[8 + r], c[12 + r].
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 4; ++k) {
                const float w = c[k * 4 + 3];
                const float v = c[k * 4 + i];
                Planes[2 * i][k] = w + v;
                Planes[2 * i + 1][k] = w - v;
            }
        }
        for (float* plane : Planes) {
            const float length =
                std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
            if (length > 0) {
                for (int k = 0; k < 4; ++k) {
                    plane[k] /= length;
                }
            }
        }
    }

    bool sees(const float* sphere) const {
        for (const float* plane : Planes) {
            if (plane[0] * sphere[0] + plane[1] * sphere[1] + plane[2] * sphere[2] + plane[3] <
                -sphere[3]) {
                return false;
            }
        }
        return true;
    }

    float depth(const float* sphere) const {
        // The near plane's distance: larger is farther.
        const float* near = Planes[4];
        return near[0] * sphere[0] + near[1] * sphere[1] + near[2] * sphere[2] + near[3];
    }
};

struct DrawContext {
    const LevelScene& Scene;
    const RenderStateOptions& Options;
    bool Lightmaps;
    bool Multitexture;
    bool Combine; // a lightmap pair in one pass (levelLightmapPairCombinable)
    GLuint Missing; // the base texture of an item whose own did not load: the checker, or 0
    LevelFrameStats Stats;
};

void drawTriangles(const LevelDrawItem& item) {
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(item.IndexCount), GL_UNSIGNED_SHORT,
                   item.Indices);
}

void combineSource(GLenum source, GLenum operand, int argument, GLenum from, GLenum part) {
    glTexEnvi(GL_TEXTURE_ENV, GLenum(source + argument), GLint(from));
    glTexEnvi(GL_TEXTURE_ENV, GLenum(operand + argument), GLint(part));
}

// Sets the three units of a lightmap pair in one pass (below), each unit's texture coordinate
// array on for the pointers the caller gives; the base's only when it has UVs. Leaves unit 2
// active, for the client state too.
void setLightmapPairUnits(GLuint lightmap1, GLuint lightmap2, GLuint base, bool baseUvs) {
    static const GLfloat kTwoThirds[4] = {2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f};
    static const GLfloat kThreeQuarters[4] = {0.75f, 0.75f, 0.75f, 0.75f};
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, lightmap1);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kTwoThirds);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
    combineSource(GL_SOURCE0_RGB, GL_OPERAND0_RGB, 0, GL_TEXTURE, GL_SRC_COLOR);
    combineSource(GL_SOURCE0_RGB, GL_OPERAND0_RGB, 1, GL_TEXTURE, GL_SRC_ALPHA);
    combineSource(GL_SOURCE0_RGB, GL_OPERAND0_RGB, 2, GL_CONSTANT, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    combineSource(GL_SOURCE0_ALPHA, GL_OPERAND0_ALPHA, 0, GL_PRIMARY_COLOR, GL_SRC_ALPHA);
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);

    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, lightmap2);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kThreeQuarters);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
    combineSource(GL_SOURCE0_RGB, GL_OPERAND0_RGB, 0, GL_PREVIOUS, GL_SRC_COLOR);
    combineSource(GL_SOURCE0_RGB, GL_OPERAND0_RGB, 1, GL_TEXTURE, GL_SRC_ALPHA);
    combineSource(GL_SOURCE0_RGB, GL_OPERAND0_RGB, 2, GL_CONSTANT, GL_SRC_COLOR);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    combineSource(GL_SOURCE0_ALPHA, GL_OPERAND0_ALPHA, 0, GL_PREVIOUS, GL_SRC_ALPHA);
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);

    glActiveTexture(GL_TEXTURE2);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, base);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glClientActiveTexture(GL_TEXTURE2);
    if (baseUvs)
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Units 1 and 2 as they were before setLightmapPairUnits (off, nothing bound); unit 0
// modulating again, its client array left for the caller to turn off. Expects unit 2 active.
void endLightmapPairUnits() {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE1);
    glClientActiveTexture(GL_TEXTURE1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// A lightmap pair in one pass, the base colour white (no stored or GL light), on three units:
//   unit 0, lmap_1: 2/3 rgb + 1/3 a                         (INTERPOLATE by a constant 2/3)
//   unit 1, lmap_2: 3/4 previous + 1/4 a, times 2           (INTERPOLATE by 3/4, scale 2)
//                   = rgb_1 + a_1 / 2 + a_2 / 2, clamped to 1 by the stage
//   unit 2, base:   base times that, the base's alpha kept.
void drawLightmapPairCombined(const LevelDrawItem& item, GLuint base, const float* uvs,
                              const float* lightmapUvs) {
    setLightmapPairUnits(item.LightmapTexture, item.LightmapTexture2, base, uvs != nullptr);
    glClientActiveTexture(GL_TEXTURE0);
    glTexCoordPointer(2, GL_FLOAT, 0, lightmapUvs);
    glClientActiveTexture(GL_TEXTURE1);
    glTexCoordPointer(2, GL_FLOAT, 0, lightmapUvs);
    glClientActiveTexture(GL_TEXTURE2);
    if (uvs)
        glTexCoordPointer(2, GL_FLOAT, 0, uvs);

    drawTriangles(item);
    endLightmapPairUnits();
}

// A lightmap pair by passes over what the first pass drew, on its depths, writing no depth: the
// light is built in the colour buffer (lmap_1's colour, plus half its alpha, plus half the alpha
// of lmap_2, clamped there), then the base pass is drawn again multiplying it. The first pass has
// already set the client arrays of the base; the caller restores the pass's own state after.
void drawLightmapPairPasses(const LevelDrawItem& item, GLuint base, const float* uvs,
                            const float* lightmapUvs, bool vertexLight) {
    static const GLfloat kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const bool lit = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);
    glDepthFunc(GL_EQUAL);
    glDepthMask(GL_FALSE);
    if (vertexLight) {
        glDisableClientState(GL_COLOR_ARRAY);
    }
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, lightmapUvs);
    // The baked light.
    glDisable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, item.LightmapTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    drawTriangles(item);
    // Half the sun, then half the sky: white weighted by the page's alpha (the texture
    // environment's "blend" makes the colour white and the alpha the page's times one half).
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kWhite);
    glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
    drawTriangles(item);
    glBindTexture(GL_TEXTURE_2D, item.LightmapTexture2);
    drawTriangles(item);
    // The base multiplies it, with its stored or GL light as the first pass had it.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (lit) {
        glEnable(GL_LIGHTING);
    }
    if (vertexLight) {
        glEnableClientState(GL_COLOR_ARRAY);
    }
    glBindTexture(GL_TEXTURE_2D, base);
    if (uvs) {
        glTexCoordPointer(2, GL_FLOAT, 0, uvs);
    } else {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    drawTriangles(item);
    glPopAttrib();
}

void drawItem(const LevelDrawItem& item, DrawContext& context) {
    const LevelVertexBuffer& vb = *item.Buffer;
    const std::size_t first = item.VertexOffset;
    glVertexPointer(3, GL_FLOAT, 0, vb.Positions.data() + 3 * first);
    const bool uvs = !vb.Uvs.empty();
    if (uvs) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, vb.Uvs.data() + 2 * first);
    }
    const float* litNormals =
        context.Options.Lighting && vb.hasNormals() ? context.Scene.litNormals(vb) : nullptr;
    const bool normals = litNormals != nullptr;
    if (normals) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, litNormals + 3 * first);
    }
    const bool vertexLight = context.Lightmaps && !vb.Colors.empty();
    if (vertexLight) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, vb.Colors.data() + 4 * first);
    }
    const bool lightmap =
        context.Lightmaps && item.LightmapTexture != 0 && !vb.LightmapUvs.empty();
    if (item.Transform) {
        glPushMatrix();
        glMultMatrixf(item.Transform);
    }
    // Texture 0 holds no image: a base texture that did not load shows the checker when one is
    // given, as a model's mesh does, or else the current colour.
    const GLuint base = item.BaseTexture != 0 ? item.BaseTexture : context.Missing;
    glBindTexture(GL_TEXTURE_2D, base);
    const bool pair = lightmap && item.LightmapTexture2 != 0;
    const float* uvArray = uvs ? vb.Uvs.data() + 2 * first : nullptr;
    const float* lightmapUvArray = lightmap ? vb.LightmapUvs.data() + 2 * first : nullptr;
    if (pair && context.Combine && !vertexLight && !normals) {
        drawLightmapPairCombined(item, base, uvArray, lightmapUvArray);
    } else if (pair) {
        drawTriangles(item);
        drawLightmapPairPasses(item, base, uvArray, lightmapUvArray, vertexLight);
    } else if (lightmap && context.Multitexture) {
        glActiveTexture(GL_TEXTURE1);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, item.LightmapTexture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glClientActiveTexture(GL_TEXTURE1);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, vb.LightmapUvs.data() + 2 * first);
        drawTriangles(item);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glClientActiveTexture(GL_TEXTURE0);
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    } else {
        drawTriangles(item);
        if (lightmap) {
            // The second pass multiplies what the first left by the lightmap, on the same
            // depths, writing no depth.
            glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glDisable(GL_LIGHTING);
            glDisable(GL_ALPHA_TEST);
            glEnable(GL_BLEND);
            glBlendFunc(GL_DST_COLOR, GL_ZERO);
            glDepthFunc(GL_EQUAL);
            glDepthMask(GL_FALSE);
            if (vertexLight) {
                glDisableClientState(GL_COLOR_ARRAY);
            }
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            glBindTexture(GL_TEXTURE_2D, item.LightmapTexture);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 0, vb.LightmapUvs.data() + 2 * first);
            drawTriangles(item);
            glPopAttrib();
            if (!uvs) {
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
        }
    }
    if (item.Transform) {
        glPopMatrix();
    }
    if (vertexLight) {
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (normals) {
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    if (uvs || lightmap) {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    ++context.Stats.Visuals;
    context.Stats.Triangles += item.IndexCount / 3;
}

// Whether b can be drawn with the state set up for a: the same arrays, textures and draw mode.
bool sameSetup(const LevelDrawItem& a, const LevelDrawItem& b) {
    return a.Buffer == b.Buffer && a.BaseTexture == b.BaseTexture &&
           a.LightmapTexture == b.LightmapTexture && a.LightmapTexture2 == b.LightmapTexture2 &&
           a.Draw == b.Draw;
}

// How a run of items that share their setup is drawn. Plain, Multitexture and Combined set their
// texture units and client arrays once for the whole run, so that the driver sees the same state
// from one draw to the next and validates it once; the multi-pass ways go item by item, as each
// pass needs the one before it on that item's pixels.
enum class RunWay { Plain, Multitexture, Combined, ItemByItem };

struct RunSetup {
    RunWay Way = RunWay::Plain;
    bool Uvs = false;
    const float* LitNormals = nullptr;
    bool VertexLight = false;
};

RunSetup beginRun(const LevelDrawItem& lead, DrawContext& context) {
    const LevelVertexBuffer& vb = *lead.Buffer;
    RunSetup setup;
    setup.Uvs = !vb.Uvs.empty();
    setup.LitNormals =
        context.Options.Lighting && vb.hasNormals() ? context.Scene.litNormals(vb) : nullptr;
    setup.VertexLight = context.Lightmaps && !vb.Colors.empty();
    const bool lightmap =
        context.Lightmaps && lead.LightmapTexture != 0 && !vb.LightmapUvs.empty();
    const bool pair = lightmap && lead.LightmapTexture2 != 0;
    if (pair && context.Combine && !setup.VertexLight && !setup.LitNormals) {
        setup.Way = RunWay::Combined;
    } else if (pair) {
        setup.Way = RunWay::ItemByItem;
    } else if (lightmap && context.Multitexture) {
        setup.Way = RunWay::Multitexture;
    } else if (lightmap) {
        setup.Way = RunWay::ItemByItem;
    }
    if (setup.Way == RunWay::ItemByItem) {
        return setup;
    }
    if (setup.Uvs) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (setup.LitNormals) {
        glEnableClientState(GL_NORMAL_ARRAY);
    }
    if (setup.VertexLight) {
        glEnableClientState(GL_COLOR_ARRAY);
    }
    const GLuint base = lead.BaseTexture != 0 ? lead.BaseTexture : context.Missing;
    glBindTexture(GL_TEXTURE_2D, base);
    if (setup.Way == RunWay::Multitexture) {
        glActiveTexture(GL_TEXTURE1);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, lead.LightmapTexture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glClientActiveTexture(GL_TEXTURE1);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    } else if (setup.Way == RunWay::Combined) {
        // As drawLightmapPairCombined sets the three units, the arrays' pointers aside.
        setLightmapPairUnits(lead.LightmapTexture, lead.LightmapTexture2, base, setup.Uvs);
    }
    return setup;
}

// Draws count indices of item (its own, or its own and those of the items after it that follow
// on in the same index buffer from the same first vertex) with the run's setup.
void drawInRun(const LevelDrawItem& item, std::uint32_t count, const RunSetup& setup) {
    const LevelVertexBuffer& vb = *item.Buffer;
    const std::size_t first = item.VertexOffset;
    glVertexPointer(3, GL_FLOAT, 0, vb.Positions.data() + 3 * first);
    const float* uvs = setup.Uvs ? vb.Uvs.data() + 2 * first : nullptr;
    switch (setup.Way) {
    case RunWay::Plain:
        if (uvs) {
            glTexCoordPointer(2, GL_FLOAT, 0, uvs);
        }
        break;
    case RunWay::Multitexture:
        glClientActiveTexture(GL_TEXTURE0);
        if (uvs) {
            glTexCoordPointer(2, GL_FLOAT, 0, uvs);
        }
        glClientActiveTexture(GL_TEXTURE1);
        glTexCoordPointer(2, GL_FLOAT, 0, vb.LightmapUvs.data() + 2 * first);
        break;
    case RunWay::Combined:
        glClientActiveTexture(GL_TEXTURE0);
        glTexCoordPointer(2, GL_FLOAT, 0, vb.LightmapUvs.data() + 2 * first);
        glClientActiveTexture(GL_TEXTURE1);
        glTexCoordPointer(2, GL_FLOAT, 0, vb.LightmapUvs.data() + 2 * first);
        glClientActiveTexture(GL_TEXTURE2);
        if (uvs) {
            glTexCoordPointer(2, GL_FLOAT, 0, uvs);
        }
        break;
    case RunWay::ItemByItem:
        break;
    }
    if (setup.LitNormals) {
        glNormalPointer(GL_FLOAT, 0, setup.LitNormals + 3 * first);
    }
    if (setup.VertexLight) {
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, vb.Colors.data() + 4 * first);
    }
    if (item.Transform) {
        glPushMatrix();
        glMultMatrixf(item.Transform);
    }
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT, item.Indices);
    if (item.Transform) {
        glPopMatrix();
    }
}

// Leaves the state as drawItem leaves it after an item drawn the run's way.
void endRun(const RunSetup& setup) {
    if (setup.Way == RunWay::Multitexture) {
        glClientActiveTexture(GL_TEXTURE1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glClientActiveTexture(GL_TEXTURE0);
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    } else if (setup.Way == RunWay::Combined) {
        endLightmapPairUnits();
    }
    if (setup.VertexLight) {
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (setup.LitNormals) {
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    if (setup.Uvs || setup.Way != RunWay::Plain) {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}

// Draws the item at first and the items after it, up to end, that share its setup and that
// shown() lets through; consecutive ones whose indices follow on in one index buffer from the same
// first vertex go in one draw. Returns the index of the first item not of the run.
template <class Shown>
std::size_t drawRun(const LevelScene& scene, std::size_t first, std::size_t end, Shown shown,
                    DrawContext& context) {
    const LevelDrawItem& lead = scene.Items[first];
    const RunSetup setup = beginRun(lead, context);
    std::size_t at = first;
    while (at < end && (at == first || sameSetup(lead, scene.Items[at]))) {
        const LevelDrawItem& item = scene.Items[at];
        if (at != first && !shown(item)) {
            ++at;
            continue;
        }
        if (setup.Way == RunWay::ItemByItem) {
            drawItem(item, context);
            ++at;
            continue;
        }
        std::uint32_t count = item.IndexCount;
        ++context.Stats.Visuals;
        context.Stats.Triangles += item.IndexCount / 3;
        ++at;
        while (!item.Transform && at < end) {
            const LevelDrawItem& next = scene.Items[at];
            if (next.Transform || next.VertexOffset != item.VertexOffset ||
                next.Indices != item.Indices + count || !sameSetup(lead, next) || !shown(next)) {
                break;
            }
            count += next.IndexCount;
            ++context.Stats.Visuals;
            context.Stats.Triangles += next.IndexCount / 3;
            ++at;
        }
        drawInRun(item, count, setup);
    }
    if (setup.Way != RunWay::ItemByItem) {
        endRun(setup);
    }
    return at;
}

} // namespace

bool levelLightmapPairCombinable() {
    if (!levelMultitextureAvailable()) {
        return false;
    }
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const bool combine = (extensions && std::strstr(extensions, "GL_ARB_texture_env_combine")) ||
                         (version && (version[0] > '1' || (version[0] == '1' && version[1] == '.' &&
                                                           version[2] >= '3')));
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    return combine && units >= 3;
}

bool levelMultitextureAvailable() {
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!extensions || !std::strstr(extensions, "GL_ARB_multitexture")) {
        return false;
    }
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    return units >= 2;
}

LevelFrameStats drawLevel(const LevelScene& scene, const RenderStateOptions& options,
                          bool lightmaps, LightmapMethod method) {
    const bool multitexture = method == LightmapMethod::Auto && levelMultitextureAvailable();
    DrawContext context{scene, options, lightmaps, multitexture,
                        multitexture && levelLightmapPairCombinable(),
                        options.MissingChecker ? GLuint(options.MissingTexture) : 0u, {}};
    Frustum frustum;
    frustum.load();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    const ShaderDraw* current = nullptr;
    scene.BlendOrder.clear();
    // The items come by pass: opaque and alpha-tested ones are drawn as met, blended ones wait to
    // go back to front (their order's room was made when the scene was bound), additive ones
    // come last.
    // Runs of items that share buffer, textures and draw mode are drawn with one setup (the items
    // are sorted by pass and textures when the scene is bound).
    std::size_t additive = scene.Items.size();
    const auto seen = [&](const LevelDrawItem& item) { return frustum.sees(item.Sphere); };
    for (std::size_t i = 0; i < scene.Items.size();) {
        const LevelDrawItem& item = scene.Items[i];
        if (item.Pass == 3) {
            additive = i;
            break;
        }
        if (!frustum.sees(item.Sphere)) {
            ++i;
            continue;
        }
        if (item.Pass == 2) {
            if (scene.BlendOrder.size() < scene.BlendOrder.capacity()) {
                scene.BlendDepth[i] = frustum.depth(item.Sphere);
                scene.BlendOrder.push_back(static_cast<std::uint32_t>(i));
            }
            ++i;
            continue;
        }
        if (!current || !(*current == item.Draw)) {
            setMeshDrawState(item.Draw, options);
            current = &item.Draw;
        }
        i = drawRun(scene, i, scene.Items.size(), seen, context);
    }
    std::sort(scene.BlendOrder.begin(), scene.BlendOrder.end(),
              [&](std::uint32_t a, std::uint32_t b) {
                  return scene.BlendDepth[a] > scene.BlendDepth[b];
              });
    for (std::uint32_t i : scene.BlendOrder) {
        const LevelDrawItem& item = scene.Items[i];
        setMeshDrawState(item.Draw, options);
        drawItem(item, context);
    }
    current = nullptr;
    const auto shownAdditive = [&](const LevelDrawItem& item) {
        return !(item.Draw.Mode == DrawMode::Effect && !options.Effects) &&
               frustum.sees(item.Sphere);
    };
    for (std::size_t i = additive; i < scene.Items.size();) {
        const LevelDrawItem& item = scene.Items[i];
        if (!shownAdditive(item)) {
            ++i;
            continue;
        }
        if (!current || !(*current == item.Draw)) {
            setMeshDrawState(item.Draw, options);
            current = &item.Draw;
        }
        i = drawRun(scene, i, scene.Items.size(), shownAdditive, context);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindTexture(GL_TEXTURE_2D, 0);
    endMeshDrawState(options);
    return context.Stats;
}
