#include "scene/level_scene.h"

#include "dds/texture_decoder.h"
#include "common/worker_pool.h"
#include "scene/level_texture_provider.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif
#include <functional>
#include <map>

namespace {

const char* statusWord(const TextureRecord* record) {
    if (!record || !record->LookedUp) {
        return "missing";
    }
    return textureStatusWord(record->Status);
}

bool isLightmapPage(const std::string& name) { return name.rfind("lmap#", 0) == 0; }

// The n vertices from p on placed by the tree matrix m (a point is the row vector [x y z 1]
// times m) into out, which holds 3n + 1 floats (the last one is scratch); four lanes at a time,
// each coordinate summed in the order x, y, z, then the translation.
void placeAll(const float* m, const float* p, std::size_t n, float* out) {
#if defined(__SSE2__)
    const __m128 c0 = _mm_loadu_ps(m), c1 = _mm_loadu_ps(m + 4), c2 = _mm_loadu_ps(m + 8),
                 c3 = _mm_loadu_ps(m + 12);
    for (std::size_t v = 0; v < n; ++v, p += 3, out += 3) {
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(p[0]), c0),
                                                 _mm_mul_ps(_mm_set1_ps(p[1]), c1)),
                                      _mm_mul_ps(_mm_set1_ps(p[2]), c2));
        _mm_storeu_ps(out, _mm_add_ps(sum, c3));
    }
#else
    for (std::size_t v = 0; v < n; ++v, p += 3, out += 3) {
        for (int c = 0; c < 3; ++c) {
            out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
        }
    }
#endif
}

// Whether a float is an infinity or a NaN, from its bits (a test the compiler keeps in the
// loops below without a branch).
inline std::uint32_t nonFinite(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x7F800000u) == 0x7F800000u ? 1u : 0u;
}

// Folds n positions from p on into the box boxLo, boxHi; 1 when one of their coordinates is not
// finite (the box is then of no use). Four vertices (twelve floats) a step, each of the twelve
// kept apart so that the compiler keeps them in vector registers; the lanes are folded by
// coordinate after.
std::uint32_t foldBox(const float* p, std::size_t n, float* boxLo, float* boxHi) {
    float low[12], high[12];
    std::uint32_t odd[12];
    for (int k = 0; k < 12; ++k) {
        low[k] = INFINITY;
        high[k] = -INFINITY;
        odd[k] = 0;
    }
    const std::size_t whole = n / 4 * 4;
    for (std::size_t v = 0; v < whole; v += 4, p += 12) {
        for (int k = 0; k < 12; ++k) {
            const float value = p[k];
            odd[k] |= nonFinite(value);
            low[k] = value < low[k] ? value : low[k];
            high[k] = high[k] < value ? value : high[k];
        }
    }
    for (std::size_t v = whole; v < n; ++v, p += 3) {
        for (int k = 0; k < 3; ++k) {
            odd[k] |= nonFinite(p[k]);
            low[k] = p[k] < low[k] ? p[k] : low[k];
            high[k] = high[k] < p[k] ? p[k] : high[k];
        }
    }
    std::uint32_t bad = 0;
    for (int k = 0; k < 12; ++k) {
        bad |= odd[k];
        boxLo[k % 3] = std::min(boxLo[k % 3], low[k]);
        boxHi[k % 3] = std::max(boxHi[k % 3], high[k]);
    }
    return bad;
}

// The largest of largest and the squared distances from centre of n positions from p on, each
// summed x, y, z in that order; a distance past the float range (an infinity) is left out.
float farthest(const float* p, std::size_t n, const float* centre, float largest) {
    float most[4] = {largest, 0, 0, 0};
    const std::size_t whole = n / 4 * 4;
#if defined(__SSE2__)
    // The four vertices' twelve floats turned into four x, four y and four z.
    const __m128 cx = _mm_set1_ps(centre[0]), cy = _mm_set1_ps(centre[1]),
                 cz = _mm_set1_ps(centre[2]), limit = _mm_set1_ps(FLT_MAX);
    __m128 lanes = _mm_loadu_ps(most);
    for (std::size_t v = 0; v < whole; v += 4, p += 12) {
        const __m128 a = _mm_loadu_ps(p);     // x0 y0 z0 x1
        const __m128 b = _mm_loadu_ps(p + 4); // y1 z1 x2 y2
        const __m128 c = _mm_loadu_ps(p + 8); // z2 x3 y3 z3
        const __m128 bc = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 0, 3, 2)); // x2 y2 z2 x3
        const __m128 x = _mm_shuffle_ps(a, bc, _MM_SHUFFLE(3, 0, 3, 0));
        const __m128 y = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                                        _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)),
                                        _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 z = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)),
                                        _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)),
                                        _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 dx = _mm_sub_ps(x, cx), dy = _mm_sub_ps(y, cy), dz = _mm_sub_ps(z, cz);
        const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)),
                                     _mm_mul_ps(dz, dz));
        lanes = _mm_max_ps(lanes, _mm_and_ps(d2, _mm_cmple_ps(d2, limit)));
    }
    _mm_storeu_ps(most, lanes);
#else
    for (std::size_t v = 0; v < whole; v += 4, p += 12) {
        float square[12];
        for (int k = 0; k < 12; ++k) {
            const float d = p[k] - centre[k % 3];
            square[k] = d * d;
        }
        for (int j = 0; j < 4; ++j) {
            const float d2 = square[3 * j] + square[3 * j + 1] + square[3 * j + 2];
            most[j] = std::max(most[j], d2 <= FLT_MAX ? d2 : 0.0f);
        }
    }
#endif
    for (std::size_t v = whole; v < n; ++v, p += 3) {
        const float dx = p[0] - centre[0], dy = p[1] - centre[1], dz = p[2] - centre[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        most[0] = std::max(most[0], d2 <= FLT_MAX ? d2 : 0.0f);
    }
    return std::max(std::max(most[0], most[1]), std::max(most[2], most[3]));
}

// The most a squared distance from centre (x, y, z, 0) of a point in a run's box (eight floats:
// see LevelVertexBuffer::PositionRuns) can come to, computed as farthest computes it: each
// coordinate's difference lies between those of the box's faces, and the rounded squares and
// sums only grow with them.
inline float farthestInRun(const float* box, const float* centre) {
#if defined(__SSE2__)
    const __m128 c = _mm_loadu_ps(centre);
    const __m128 a = _mm_sub_ps(_mm_loadu_ps(box), c), b = _mm_sub_ps(_mm_loadu_ps(box + 4), c);
    const __m128 square = _mm_max_ps(_mm_mul_ps(a, a), _mm_mul_ps(b, b));
    return _mm_cvtss_f32(
        _mm_add_ss(_mm_add_ss(square, _mm_shuffle_ps(square, square, _MM_SHUFFLE(1, 1, 1, 1))),
                   _mm_shuffle_ps(square, square, _MM_SHUFFLE(2, 2, 2, 2))));
#else
    float square[3];
    for (int k = 0; k < 3; ++k) {
        const float a = box[k] - centre[k], b = box[4 + k] - centre[k];
        square[k] = std::max(a * a, b * b);
    }
    return square[0] + square[1] + square[2];
#endif
}

// Folds the boxes of runs [first, end) into boxLo, boxHi; 1 when one of them holds a coordinate
// that is not finite.
std::uint32_t foldRuns(const float* runs, std::size_t first, std::size_t end, float* boxLo,
                       float* boxHi) {
#if defined(__SSE2__)
    __m128 lo = _mm_setr_ps(boxLo[0], boxLo[1], boxLo[2], 0.0f);
    __m128 hi = _mm_setr_ps(boxHi[0], boxHi[1], boxHi[2], 0.0f);
    __m128 odd = _mm_setzero_ps();
    for (std::size_t r = first; r < end; ++r) {
        const __m128 low = _mm_loadu_ps(runs + 8 * r);
        odd = _mm_or_ps(odd, _mm_cmpunord_ps(low, low));
        lo = _mm_min_ps(lo, low);
        hi = _mm_max_ps(hi, _mm_loadu_ps(runs + 8 * r + 4));
    }
    float low[4], high[4];
    _mm_storeu_ps(low, lo);
    _mm_storeu_ps(high, hi);
    std::copy(low, low + 3, boxLo);
    std::copy(high, high + 3, boxHi);
    return _mm_movemask_ps(odd) != 0 ? 1u : 0u;
#else
    std::uint32_t bad = 0;
    for (std::size_t r = first; r < end; ++r) {
        const float* box = runs + 8 * r;
        bad |= std::isnan(box[0]) ? 1u : 0u;
        for (int c = 0; c < 3; ++c) {
            boxLo[c] = std::min(boxLo[c], box[c]);
            boxHi[c] = std::max(boxHi[c], box[4 + c]);
        }
    }
    return bad;
#endif
}

// The centre of the box around the item's first count vertices and the farthest of them from
// it. The vertices the indices use: a visual's range may hold vertices a coarser window skips,
// but all of them lie in its part of the world, so the whole range up to the largest index is
// taken. A vertex with a coordinate that is not finite is left out.
//
// A static visual's box and farthest vertex come from the boxes the reader keeps for each run of
// its buffer's positions: a run wholly inside the visual's range is taken by its box, and its
// vertices are looked at only when its box reaches farther out than the farthest vertex found.
// The result is the one a pass over every vertex gives.
bool fitSphere(LevelDrawItem& item, std::uint32_t count, float* lo, float* hi) {
    float boxLo[3] = {INFINITY, INFINITY, INFINITY};
    float boxHi[3] = {-INFINITY, -INFINITY, -INFINITY};
    const LevelVertexBuffer& buffer = *item.Buffer;
    const float* stored = buffer.Positions.data() + 3 * std::size_t{item.VertexOffset};
    // A tree's vertices are placed by its matrix first, into this thread's scratch, and taken
    // from there as a static visual's are, without the runs; so is the one-by-one pass.
    const float* positions = stored;
    if (item.Transform) {
        thread_local RawVector<float> placed;
        placed.resize(3 * std::size_t{count} + 1);
        placeAll(item.Transform, stored, count, placed.data());
        positions = placed.data();
    }
    // The runs wholly inside [begin, end): [firstRun, endRun).
    const std::size_t begin = item.VertexOffset, end = begin + count;
    const std::size_t firstRun = (begin + kLevelPositionRun - 1) / kLevelPositionRun;
    const std::size_t endRun = end / kLevelPositionRun;
    const bool byRuns = !item.Transform && firstRun < endRun &&
                        buffer.PositionRuns.size() >= 8 * endRun;
    const std::size_t head = byRuns ? firstRun * kLevelPositionRun - begin : count;
    const std::size_t tailFirst = byRuns ? endRun * kLevelPositionRun - begin : count;
    const float* runs = buffer.PositionRuns.data();
    // The usual case first: every coordinate finite.
    std::uint32_t bad = foldBox(positions, head, boxLo, boxHi);
    bad |= foldBox(positions + 3 * tailFirst, count - tailFirst, boxLo, boxHi);
    if (byRuns) {
        bad |= foldRuns(runs, firstRun, endRun, boxLo, boxHi);
    }
    // A zero at an edge of the box may be +0 or -0 depending on the order the vertices are
    // taken in: the one-by-one pass below settles it as it always has.
    for (int c = 0; c < 3; ++c) {
        bad |= boxLo[c] == 0.0f || boxHi[c] == 0.0f ? 1u : 0u;
    }
    bool any = bad == 0 && count > 0;
    if (bad != 0) {
        for (int c = 0; c < 3; ++c) {
            boxLo[c] = INFINITY;
            boxHi[c] = -INFINITY;
        }
        for (std::uint32_t v = 0; v < count; ++v) {
            const float* p = positions + 3 * std::size_t{v};
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
                continue;
            }
            any = true;
            for (int c = 0; c < 3; ++c) {
                boxLo[c] = std::min(boxLo[c], p[c]);
                boxHi[c] = std::max(boxHi[c], p[c]);
            }
        }
    }
    if (!any) {
        return false;
    }
    float radius2 = 0;
    for (int c = 0; c < 3; ++c) {
        item.Sphere[c] = (boxLo[c] + boxHi[c]) * 0.5f;
        lo[c] = std::min(lo[c], boxLo[c]);
        hi[c] = std::max(hi[c], boxHi[c]);
    }
    if (bad == 0) {
        const float centre[3] = {item.Sphere[0], item.Sphere[1], item.Sphere[2]};
        float largest = farthest(positions, head, centre, 0.0f);
        largest = farthest(positions + 3 * tailFirst, count - tailFirst, centre, largest);
        // The run whose box reaches farthest is looked at first: it most often holds the
        // farthest vertex, and then every other run is passed over.
        const float centre4[4] = {centre[0], centre[1], centre[2], 0.0f};
        std::size_t reaching = endRun;
        float reach = -1.0f;
        for (std::size_t r = firstRun; byRuns && r < endRun; ++r) {
            const float most = farthestInRun(runs + 8 * r, centre4);
            if (most > reach) {
                reach = most;
                reaching = r;
            }
        }
        if (reaching < endRun) {
            largest = farthest(buffer.Positions.data() + 3 * reaching * kLevelPositionRun,
                               kLevelPositionRun, centre, largest);
        }
        for (std::size_t r = firstRun; byRuns && r < endRun; ++r) {
            if (r != reaching && farthestInRun(runs + 8 * r, centre4) > largest) {
                largest = farthest(buffer.Positions.data() + 3 * r * kLevelPositionRun,
                                   kLevelPositionRun, centre, largest);
            }
        }
        radius2 = largest;
    } else {
        for (std::uint32_t v = 0; v < count; ++v) {
            const float* p = positions + 3 * std::size_t{v};
            const float dx = p[0] - item.Sphere[0], dy = p[1] - item.Sphere[1],
                        dz = p[2] - item.Sphere[2];
            const float d2 = dx * dx + dy * dy + dz * dz;
            if (std::isfinite(d2)) {
                radius2 = std::max(radius2, d2);
            }
        }
    }
    item.Sphere[3] = std::sqrt(radius2) * 1.0001f;
    return true;
}

} // namespace

const float* LevelScene::litNormals(const LevelVertexBuffer& buffer) const {
    if (!buffer.Normals.empty()) {
        return buffer.Normals.data();
    }
    // Only the scene's own buffers have a place to keep their normals.
    const std::less<const LevelVertexBuffer*> before;
    const LevelVertexBuffer* begin = Data.VertexBuffers.data();
    if (before(&buffer, begin) || !before(&buffer, begin + Data.VertexBuffers.size())) {
        return nullptr;
    }
    const auto index = static_cast<std::size_t>(&buffer - begin);
    if (LitNormals.size() != Data.VertexBuffers.size()) {
        LitNormals.resize(Data.VertexBuffers.size());
    }
    RawVector<float>& normals = LitNormals[index];
    if (normals.empty()) {
        normals.resize(3 * std::size_t{buffer.VertexCount});
        buffer.decodeNormals(normals.data());
    }
    return normals.data();
}

std::size_t LevelScene::texturesFound(bool lightmaps) const {
    std::size_t count = 0;
    for (const LevelTextureEntry& entry : Textures) {
        count += entry.Lightmap == lightmaps && entry.Found ? 1 : 0;
    }
    return count;
}

std::size_t LevelScene::texturesMissing(bool lightmaps) const {
    std::size_t count = 0;
    for (const LevelTextureEntry& entry : Textures) {
        count += entry.Lightmap == lightmaps && !entry.Found ? 1 : 0;
    }
    return count;
}

LevelScene bindLevelScene(LevelData data, const std::string& folder,
                          LevelTextureProvider* textures, const ShaderLibrary* library,
                          const std::string& treeTextures) {
    LevelScene scene;
    scene.Data = std::move(data);
    scene.Folder = folder;
    const LevelData& level = scene.Data;

    // Each texture name once: its GL texture and its entry.
    std::map<std::string, std::uint32_t> names;
    const auto texture = [&](const std::string& name, bool lightmap) -> std::uint32_t {
        const auto known = names.find(name);
        if (known != names.end()) {
            return known->second;
        }
        LevelTextureEntry entry;
        entry.Texture = name;
        entry.Lightmap = lightmap;
        std::uint32_t gl = 0;
        if (textures) {
            const std::string fileName = LevelTextureProvider::textureFileName(name);
            const TextureRecord* record = nullptr;
            if (isLightmapPage(name)) {
                // The compiler writes the lightmap pages into the level's own folder.
                textures->setTreeFolder(folder);
                gl = textures->lookUpTexture(folder, fileName);
                record = textures->find(folder, fileName);
            } else {
                textures->setTreeFolder(treeTextures);
                gl = textures->meshTexture(name);
                record = textures->findTexture(name);
            }
            if (record) {
                entry.Path = record->Path;
                entry.Found = record->LookedUp && record->Status == ReadStatus::Ok;
            }
            entry.Status = statusWord(record);
        } else {
            entry.Status = "missing";
        }
        names.emplace(name, gl);
        scene.Textures.push_back(entry);
        return gl;
    };

    // Every shader's textures are looked up in the shader list's order, used or not, so that the
    // report lists them all.
    std::vector<std::uint32_t> baseOf(level.Shaders.size(), 0);
    std::vector<std::uint32_t> lightmapOf(level.Shaders.size(), 0);
    std::vector<std::uint32_t> lightmap2Of(level.Shaders.size(), 0);
    std::vector<ShaderDraw> drawOf(level.Shaders.size());
    for (std::size_t s = 0; s < level.Shaders.size(); ++s) {
        const LevelShader& shader = level.Shaders[s];
        if (shader.Textures.empty()) {
            continue;
        }
        baseOf[s] = texture(shader.Textures[0], false);
        for (std::size_t t = 1; t < shader.Textures.size(); ++t) {
            const std::uint32_t gl = texture(shader.Textures[t], true);
            // The first lightmap: `lmap#N_1` (baked light, the sun in its alpha) or the `_lm`
            // texture; `lmap#N_2` (the sky in its alpha) beside a `lmap#N_1` page.
            if (t == 1) {
                lightmapOf[s] = gl;
            } else if (t == 2 && isLightmapPage(shader.Textures[1]) &&
                       isLightmapPage(shader.Textures[2])) {
                lightmap2Of[s] = gl;
            }
        }
        drawOf[s] = classifyShader(shader.EngineShader, library);
    }
    if (textures) {
        // The set keeps no tree folder of a level beyond the binding.
        textures->setTreeFolder(std::string());
    }

    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    std::vector<LevelDrawItem> candidates;
    std::vector<std::uint32_t> vertexCounts;
    for (std::size_t v = 0; v < level.Visuals.size(); ++v) {
        const LevelVisual& visual = level.Visuals[v];
        if (!visual.Drawn || visual.DrawIndexCount == 0) {
            continue;
        }
        LevelDrawItem item;
        item.Visual = static_cast<std::uint32_t>(v);
        item.Buffer = &level.VertexBuffers[visual.VertexBuffer];
        item.VertexOffset = visual.VertexOffset;
        item.Indices = level.IndexBuffers[visual.IndexBuffer].Indices.data() + visual.DrawIndexOffset;
        item.IndexCount = visual.DrawIndexCount;
        item.Transform = visual.HasTransform ? visual.Transform.data() : nullptr;
        if (visual.Shader < level.Shaders.size()) {
            item.BaseTexture = baseOf[visual.Shader];
            item.LightmapTexture = lightmapOf[visual.Shader];
            item.LightmapTexture2 = lightmapOf[visual.Shader] != 0 ? lightmap2Of[visual.Shader] : 0;
            item.Draw = drawOf[visual.Shader];
        }
        item.Pass = passOf(item.Draw.Mode, true);
        candidates.push_back(item);
        vertexCounts.push_back(visual.DrawVertexCount);
    }
    // The spheres are fitted on several threads, each item's box kept apart; the boxes are then
    // taken into the bounds in the visuals' order, as one pass over them would.
    struct Fit {
        float Lo[3] = {INFINITY, INFINITY, INFINITY};
        float Hi[3] = {-INFINITY, -INFINITY, -INFINITY};
        bool Fitted = false;
    };
    std::vector<Fit> fits(candidates.size());
    // A task fits a batch of visuals that follow one another: in the file's order their ranges
    // follow one another in their buffers too, so each visual's first vertices are in the cache
    // lines the one before it ended in, and the runs' boxes are read as one stream.
    constexpr std::size_t kFitBatch = 32;
    const std::size_t batches = (candidates.size() + kFitBatch - 1) / kFitBatch;
    runInParallel(batches, parallelThreads(batches), [&](unsigned, std::size_t batch) {
        const std::size_t end = std::min(candidates.size(), (batch + 1) * kFitBatch);
        for (std::size_t i = batch * kFitBatch; i < end; ++i) {
            Fit& fit = fits[i];
            fit.Fitted = fitSphere(candidates[i], vertexCounts[i], fit.Lo, fit.Hi);
        }
    });
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!fits[i].Fitted) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], fits[i].Lo[c]);
            hi[c] = std::max(hi[c], fits[i].Hi[c]);
        }
        scene.DrawnTriangles += candidates[i].IndexCount / 3;
        scene.Items.push_back(candidates[i]);
    }
    std::stable_sort(scene.Items.begin(), scene.Items.end(),
                     [](const LevelDrawItem& a, const LevelDrawItem& b) {
                         if (a.Pass != b.Pass) {
                             return a.Pass < b.Pass;
                         }
                         if (a.BaseTexture != b.BaseTexture) {
                             return a.BaseTexture < b.BaseTexture;
                         }
                         if (a.LightmapTexture != b.LightmapTexture) {
                             return a.LightmapTexture < b.LightmapTexture;
                         }
                         return a.LightmapTexture2 < b.LightmapTexture2;
                     });
    if (!scene.Items.empty()) {
        scene.HasBounds = true;
        std::copy(lo, lo + 3, scene.BoundsMin);
        std::copy(hi, hi + 3, scene.BoundsMax);
    }
    std::size_t blended = 0;
    for (const LevelDrawItem& item : scene.Items) {
        blended += item.Pass == 2 ? 1 : 0;
    }
    scene.BlendOrder.reserve(blended);
    scene.BlendDepth.resize(scene.Items.size());
    return scene;
}
