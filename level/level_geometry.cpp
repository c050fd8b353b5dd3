#include "common/worker_pool.h"
#include "level/level_reader_parts.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::uint32_t kGeomHeader = 1;
constexpr std::uint32_t kGeomVertices = 9;
constexpr std::uint32_t kGeomIndices = 10;
constexpr std::uint32_t kGeomSwis = 11;

constexpr unsigned kMaxDeclarationElements = 64;
// The bytes read at once while decoding a vertex buffer: the raw file bytes never sit in memory
// whole, only the decoded arrays do.
constexpr std::size_t kDecodeBlockBytes = 256 * 1024;
// The records of the index buffer list and the slide-window list are walked through a block of
// this size: a record of a few bytes is not a system call of its own.
constexpr std::size_t kWalkBlockBytes = 64 * 1024;

// Reads [position, end) of a source in order, a block at a time.
class BlockReader {
public:
    BlockReader(ByteSource& source, std::uint64_t begin, std::uint64_t end)
        : m_source(source), m_position(begin),
          m_end(std::min<std::uint64_t>(end, source.size())), m_block(kWalkBlockBytes) {}

    std::uint64_t position() const { return m_position; }
    std::uint64_t remaining() const { return m_position < m_end ? m_end - m_position : 0; }
    // Reads exactly count bytes into out; false (and no move) when fewer are left or the source
    // delivers fewer.
    bool read(void* out, std::size_t count) {
        if (count > remaining()) {
            return false;
        }
        auto* into = static_cast<std::uint8_t*>(out);
        std::uint64_t at = m_position;
        std::size_t left = count;
        while (left > 0) {
            if (at < m_blockStart || at >= m_blockStart + m_blockSize) {
                m_blockStart = at;
                const std::size_t want = static_cast<std::size_t>(
                    std::min<std::uint64_t>(m_block.size(), m_end - at));
                m_blockSize = m_source.readAt(at, m_block.data(), want);
                if (m_blockSize == 0) {
                    return false;
                }
            }
            const std::size_t from = static_cast<std::size_t>(at - m_blockStart);
            const std::size_t take = std::min(left, m_blockSize - from);
            std::memcpy(into, m_block.data() + from, take);
            into += take;
            at += take;
            left -= take;
        }
        m_position = at;
        return true;
    }
    // Moves past count bytes; false (and no move) when fewer are left.
    bool skip(std::uint64_t count) {
        if (count > remaining()) {
            return false;
        }
        m_position += count;
        return true;
    }

private:
    ByteSource& m_source;
    std::uint64_t m_position;
    std::uint64_t m_end;
    RawVector<std::uint8_t> m_block;
    std::uint64_t m_blockStart = 0;
    std::size_t m_blockSize = 0;
};

// A list that names more records than kMaxLevelRecords is refused whole before any is read: the
// level is given up with the reason, so that memory follows what a level can use and not the
// count a file claims.
bool refuseCount(LevelData& level, std::uint32_t count, const char* what, const char* why) {
    if (count <= kMaxLevelRecords) {
        return false;
    }
    setFailure(level, ReadStatus::TooLarge, std::to_string(count) + " " + what + ": " + why);
    return true;
}

enum Type : std::uint8_t {
    kFloat2 = 1,
    kFloat3 = 2,
    kD3dColor = 4,
    kShort2 = 6,
    kShort4 = 7,
    kUnused = 17,
};
enum Usage : std::uint8_t {
    kPosition = 0,
    kNormal = 3,
    kTexcoord = 5,
    kTangent = 6,
    kBinormal = 7,
    kColor = 10,
};

// The stream-0 element of a usage, usage index 0 unless told; null when absent.
const LevelVertexElement* findElement(const std::vector<LevelVertexElement>& elements,
                                      std::uint8_t usage, std::uint8_t usageIndex = 0) {
    for (const LevelVertexElement& element : elements) {
        if (element.Stream == 0 && element.Usage == usage && element.UsageIndex == usageIndex) {
            return &element;
        }
    }
    return nullptr;
}

float unitByte(std::uint8_t value) { return static_cast<float>(value) * (2.0f / 255.0f) - 1.0f; }

std::int16_t short16(const std::uint8_t* at) {
    const std::uint16_t bits = decodeUint16(at);
    std::int16_t value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The parts of a declaration the viewer decodes, each an element or null.
struct DecodePlan {
    const LevelVertexElement* Position = nullptr; // FLOAT3
    const LevelVertexElement* Normal = nullptr;   // D3DCOLOR or FLOAT3
    const LevelVertexElement* Tangent = nullptr;  // D3DCOLOR: its alpha is the base U fraction
    const LevelVertexElement* Binormal = nullptr; // D3DCOLOR: its alpha is the base V fraction
    const LevelVertexElement* Uv = nullptr;       // SHORT2 (1/1024), SHORT4 (1/2048) or FLOAT2
    const LevelVertexElement* LightmapUv = nullptr; // SHORT2 (1/32768) or FLOAT2
    const LevelVertexElement* Color = nullptr;    // D3DCOLOR
    bool HemiAsColor = false; // no colour and no lightmap: the normal's alpha is the stored light
};

const LevelVertexElement* typed(const LevelVertexElement* element,
                                std::initializer_list<std::uint8_t> types) {
    if (!element) {
        return nullptr;
    }
    for (std::uint8_t type : types) {
        if (element->Type == type) {
            return element;
        }
    }
    return nullptr;
}

DecodePlan planFor(const std::vector<LevelVertexElement>& elements) {
    DecodePlan plan;
    plan.Position = typed(findElement(elements, kPosition), {kFloat3});
    plan.Normal = typed(findElement(elements, kNormal), {kD3dColor, kFloat3});
    plan.Tangent = typed(findElement(elements, kTangent), {kD3dColor});
    plan.Binormal = typed(findElement(elements, kBinormal), {kD3dColor});
    plan.Uv = typed(findElement(elements, kTexcoord, 0), {kShort2, kShort4, kFloat2});
    plan.LightmapUv = typed(findElement(elements, kTexcoord, 1), {kShort2, kFloat2});
    plan.Color = typed(findElement(elements, kColor), {kD3dColor});
    plan.HemiAsColor =
        !plan.Color && !plan.LightmapUv && plan.Normal && plan.Normal->Type == kD3dColor;
    return plan;
}

// The D3DCOLOR unit bytes as the reader decodes them: 2b/255 - 1.
// and the fractions b/255 of a base UV, by byte.
struct UnitBytes {
    float Values[256];
    float Fractions[256];
    UnitBytes() {
        for (int b = 0; b < 256; ++b) {
            Values[b] = unitByte(static_cast<std::uint8_t>(b));
            Fractions[b] = static_cast<float>(b) / 255.0f;
        }
    }
};
const UnitBytes kUnitBytes;

#if defined(__SSE2__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define MOXTREL_LEVEL_SSE2 1
// The two little-endian signed shorts at t as the first two lanes of floats.
inline __m128 shortPair(const std::uint8_t* t) {
    std::int32_t bits;
    std::memcpy(&bits, t, 4);
    const __m128i v = _mm_cvtsi32_si128(bits);
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
}

// Four vertices' x, y, z (the first three lanes of a, b, c, d) streamed out as twelve floats to
// an address aligned to 16 bytes: written without the lines being read in first.
inline void streamThree(float* out, __m128 a, __m128 b, __m128 c, __m128 d) {
    _mm_stream_ps(out, _mm_shuffle_ps(a, _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 2, 2)),
                                      _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_stream_ps(out + 4, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 0, 2, 1)));
    _mm_stream_ps(out + 8, _mm_shuffle_ps(_mm_shuffle_ps(c, d, _MM_SHUFFLE(0, 0, 2, 2)), d,
                                          _MM_SHUFFLE(2, 1, 2, 0)));
}

inline bool aligned16(const void* at) { return (reinterpret_cast<std::uintptr_t>(at) & 15) == 0; }

// The four bytes at p, p + step, p + 2 step and p + 3 step as the four lanes of a vector.
inline __m128i fourWords(const std::uint8_t* p, std::size_t step) {
    std::int32_t w[4];
    for (int k = 0; k < 4; ++k) {
        std::memcpy(&w[k], p + k * step, 4);
    }
    return _mm_set_epi32(w[3], w[2], w[1], w[0]);
}
#endif

#ifndef MOXTREL_LEVEL_SSE2
// The boxes of the runs of positions of n records of a block whose first record starts a run,
// written from runs on: see LevelVertexBuffer::PositionRuns.
void boxPositionRuns(const std::uint8_t* block, std::size_t n, std::size_t stride,
                     std::size_t offset, float* runs) {
    for (std::size_t start = 0; start < n; start += kLevelPositionRun, runs += 8) {
        const std::size_t end = std::min(n, start + kLevelPositionRun);
        const std::uint8_t* p = block + offset + start * stride;
        float low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
        bool bad = false;
        for (std::size_t v = start; v < end; ++v, p += stride) {
            for (int c = 0; c < 3; ++c) {
                const float value = decodeFloat(p + 4 * c);
                bad = bad || !std::isfinite(value);
                low[c] = std::min(low[c], value);
                high[c] = std::max(high[c], value);
            }
        }
        for (int c = 0; c < 3; ++c) {
            runs[c] = low[c];
            runs[4 + c] = high[c];
        }
        runs[3] = runs[7] = 0.0f;
        if (bad) {
            runs[0] = NAN;
        }
    }
}
#endif

// Decodes n records of a block into vertices [first, first + n) of buffer: one tight pass per
// attribute, each kind of element decoded by its own loop, the choice made once per block.
void decodeBlock(const DecodePlan& plan, const std::uint8_t* block, std::size_t n,
                 std::size_t stride, LevelVertexBuffer& buffer, std::size_t first) {
    // With SSE2 on a little-endian host, a vertex's three floats are moved four lanes at a
    // time: sixteen bytes read (the record's own, or the next record's for all vertices but the
    // last) and sixteen written (the fourth lane is the next vertex's, written over right after).
    // The one-by-one loop takes the last vertex.
    // The box of each run of positions is folded from the same loads, four vertices' boxes
    // merged at once, and written at the run's end (PositionRuns).
    std::size_t simd = 0;
#ifdef MOXTREL_LEVEL_SSE2
    simd = n > 0 ? n - 1 : 0;
    {
        const std::uint8_t* p = block + plan.Position->Offset;
        float* out = buffer.Positions.data() + 3 * first;
        float* runs = buffer.PositionRuns.data() + 8 * (first / kLevelPositionRun);
        const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
        const __m128i exponent = _mm_set1_epi32(0x7F800000);
        __m128 lo = _mm_set1_ps(INFINITY), hi = _mm_set1_ps(-INFINITY);
        __m128i odd = _mm_setzero_si128();
        // Lane 3 holds the next vertex's x or a zero: it is masked out of the box.
        const auto oddOf = [&](__m128 value) {
            return _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(value), exponent), exponent);
        };
        const auto flush = [&] {
            __m128 low = _mm_and_ps(lo, xyz);
            if ((_mm_movemask_epi8(odd) & 0x0FFF) != 0) {
                low = _mm_move_ss(low, _mm_set_ss(NAN));
            }
            _mm_storeu_ps(runs, low);
            _mm_storeu_ps(runs + 4, _mm_and_ps(hi, xyz));
            runs += 8;
            lo = _mm_set1_ps(INFINITY);
            hi = _mm_set1_ps(-INFINITY);
            odd = _mm_setzero_si128();
        };
        const auto fold = [&](__m128 value) {
            lo = _mm_min_ps(lo, value);
            hi = _mm_max_ps(hi, value);
            odd = _mm_or_si128(odd, oddOf(value));
        };
        std::size_t v = 0;
        // Where the array is aligned, four vertices a step go out in three streamed stores,
        // which write the lines without reading them in first.
        if (aligned16(out)) {
            for (; v + 4 < n; v += 4, p += 4 * stride, out += 12) {
                const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(p));
                const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(p + stride));
                const __m128 c = _mm_loadu_ps(reinterpret_cast<const float*>(p + 2 * stride));
                const __m128 d = _mm_loadu_ps(reinterpret_cast<const float*>(p + 3 * stride));
                streamThree(out, a, b, c, d);
                lo = _mm_min_ps(lo, _mm_min_ps(_mm_min_ps(a, b), _mm_min_ps(c, d)));
                hi = _mm_max_ps(hi, _mm_max_ps(_mm_max_ps(a, b), _mm_max_ps(c, d)));
                odd = _mm_or_si128(odd, _mm_or_si128(_mm_or_si128(oddOf(a), oddOf(b)),
                                                     _mm_or_si128(oddOf(c), oddOf(d))));
                if ((v + 4) % kLevelPositionRun == 0) {
                    flush();
                }
            }
        }
        for (; v < simd; ++v, p += stride, out += 3) {
            const __m128 value = _mm_loadu_ps(reinterpret_cast<const float*>(p));
            _mm_storeu_ps(out, value);
            fold(value);
            if ((v + 1) % kLevelPositionRun == 0) {
                flush();
            }
        }
        if (n > 0) {
            // The last vertex: twelve bytes read, never past the block.
            const __m128 value =
                _mm_movelh_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))),
                              _mm_load_ss(reinterpret_cast<const float*>(p + 8)));
            fold(value);
            flush();
        }
    }
#else
    boxPositionRuns(block, n, stride, plan.Position->Offset,
                    buffer.PositionRuns.data() + 8 * (first / kLevelPositionRun));
#endif
    {
        const std::uint8_t* p = block + plan.Position->Offset + simd * stride;
        float* out = buffer.Positions.data() + 3 * (first + simd);
        for (std::size_t v = simd; v < n; ++v, p += stride, out += 3) {
            out[0] = decodeFloat(p);
            out[1] = decodeFloat(p + 4);
            out[2] = decodeFloat(p + 8);
        }
    }
    if (plan.Normal) {
        const std::uint8_t* p = block + plan.Normal->Offset;
        if (plan.Normal->Type == kD3dColor) {
            // Kept as stored, four bytes a vertex: LevelVertexBuffer::normal decodes them.
            std::uint8_t* out = buffer.NormalBytes.data() + 4 * first;
            std::size_t v = 0;
#ifdef MOXTREL_LEVEL_SSE2
            if (aligned16(out)) {
                for (; v + 4 <= n; v += 4, p += 4 * stride, out += 16) {
                    _mm_stream_si128(reinterpret_cast<__m128i*>(out), fourWords(p, stride));
                }
            }
#endif
            for (; v < n; ++v, p += stride, out += 4) {
                std::memcpy(out, p, 4);
            }
        } else {
            float* out = buffer.Normals.data() + 3 * first;
            for (std::size_t v = 0; v < n; ++v, p += stride, out += 3) {
                out[0] = decodeFloat(p);
                out[1] = decodeFloat(p + 4);
                out[2] = decodeFloat(p + 8);
            }
        }
    }
    if (plan.Uv) {
        const std::uint8_t* t = block + plan.Uv->Offset;
        float* out = buffer.Uvs.data() + 2 * first;
        if (plan.Uv->Type == kShort2) {
            // The integer part of uv*1024 in the shorts, the fraction in the alpha bytes of the
            // tangent and binormal (none: no fraction).
            static const std::uint8_t kNoFraction[4] = {0, 0, 0, 0};
            const std::uint8_t* fu =
                plan.Tangent ? block + plan.Tangent->Offset + 3 : kNoFraction;
            const std::uint8_t* fv =
                plan.Binormal ? block + plan.Binormal->Offset + 3 : kNoFraction;
            const std::size_t stepU = plan.Tangent ? stride : 0;
            const std::size_t stepV = plan.Binormal ? stride : 0;
            const float* fraction = kUnitBytes.Fractions;
#ifdef MOXTREL_LEVEL_SSE2
            const __m128 scale = _mm_set1_ps(1.0f / 1024.0f);
            const auto uv = [&](std::size_t k) {
                const __m128 fractions = _mm_unpacklo_ps(_mm_set_ss(fraction[fu[k * stepU]]),
                                                         _mm_set_ss(fraction[fv[k * stepV]]));
                return _mm_mul_ps(_mm_add_ps(shortPair(t + k * stride), fractions), scale);
            };
            std::size_t v = 0;
            if (aligned16(out)) {
                for (; v + 4 <= n; v += 4, t += 4 * stride, fu += 4 * stepU, fv += 4 * stepV,
                                   out += 8) {
                    _mm_stream_ps(out, _mm_movelh_ps(uv(0), uv(1)));
                    _mm_stream_ps(out + 4, _mm_movelh_ps(uv(2), uv(3)));
                }
            }
            for (; v < n; ++v, t += stride, fu += stepU, fv += stepV, out += 2) {
                _mm_storel_pi(reinterpret_cast<__m64*>(out), uv(0));
            }
#else
            for (std::size_t v = 0; v < n; ++v, t += stride, fu += stepU, fv += stepV, out += 2) {
                out[0] = (static_cast<float>(short16(t)) + fraction[*fu]) * (1.0f / 1024.0f);
                out[1] = (static_cast<float>(short16(t + 2)) + fraction[*fv]) * (1.0f / 1024.0f);
            }
#endif
        } else if (plan.Uv->Type == kShort4) {
            for (std::size_t v = 0; v < n; ++v, t += stride, out += 2) {
                out[0] = static_cast<float>(short16(t)) * (1.0f / 2048.0f);
                out[1] = static_cast<float>(short16(t + 2)) * (1.0f / 2048.0f);
            }
        } else {
            for (std::size_t v = 0; v < n; ++v, t += stride, out += 2) {
                out[0] = decodeFloat(t);
                out[1] = decodeFloat(t + 4);
            }
        }
    }
    if (plan.LightmapUv) {
        const std::uint8_t* t = block + plan.LightmapUv->Offset;
        float* out = buffer.LightmapUvs.data() + 2 * first;
        if (plan.LightmapUv->Type == kShort2) {
#ifdef MOXTREL_LEVEL_SSE2
            const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
            std::size_t v = 0;
            if (aligned16(out)) {
                for (; v + 4 <= n; v += 4, t += 4 * stride, out += 8) {
                    _mm_stream_ps(out, _mm_movelh_ps(_mm_mul_ps(shortPair(t), scale),
                                                     _mm_mul_ps(shortPair(t + stride), scale)));
                    _mm_stream_ps(out + 4,
                                  _mm_movelh_ps(_mm_mul_ps(shortPair(t + 2 * stride), scale),
                                                _mm_mul_ps(shortPair(t + 3 * stride), scale)));
                }
            }
            for (; v < n; ++v, t += stride, out += 2) {
                _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm_mul_ps(shortPair(t), scale));
            }
#else
            for (std::size_t v = 0; v < n; ++v, t += stride, out += 2) {
                out[0] = static_cast<float>(short16(t)) * (1.0f / 32768.0f);
                out[1] = static_cast<float>(short16(t + 2)) * (1.0f / 32768.0f);
            }
#endif
        } else {
            for (std::size_t v = 0; v < n; ++v, t += stride, out += 2) {
                out[0] = decodeFloat(t);
                out[1] = decodeFloat(t + 4);
            }
        }
    }
    if (plan.Color || plan.HemiAsColor) {
        // The light a vertex is modulated by: the baked colour plus the sky (the normal's alpha)
        // and the sun (the colour's alpha) at half strength each, as the vertex-lit shaders
        // add them under a neutral sky; a tree has only its sky light, over a floor of half.
        static const std::uint8_t kFullSky[4] = {255, 255, 255, 255};
        const bool hemiStored = plan.Normal && plan.Normal->Type == kD3dColor;
        const std::uint8_t* hemi = hemiStored ? block + plan.Normal->Offset + 3 : kFullSky;
        const std::size_t hemiStep = hemiStored ? stride : 0;
        std::uint8_t* out = buffer.Colors.data() + 4 * first;
        if (plan.Color) {
            const std::uint8_t* c = block + plan.Color->Offset;
            std::size_t v = 0;
#ifdef MOXTREL_LEVEL_SSE2
            if (aligned16(out)) {
                // Four vertices a step: the stored bytes are b, g, r, sun; the sums saturate at
                // 255 as the one-by-one loop's min does, and r and b change places.
                const __m128i low = _mm_set1_epi32(0xFF);
                const __m128i green = _mm_set1_epi32(0xFF00);
                const __m128i opaque = _mm_set1_epi32(static_cast<std::int32_t>(0xFF000000u));
                for (; v + 4 <= n; v += 4, c += 4 * stride, hemi += 4 * hemiStep, out += 16) {
                    const __m128i colour = fourWords(c, stride);
                    const __m128i sky =
                        hemiStored ? _mm_srli_epi32(fourWords(hemi - 3, hemiStep), 24) : low;
                    const __m128i added =
                        _mm_srli_epi32(_mm_add_epi32(_mm_srli_epi32(colour, 24), sky), 1);
                    const __m128i lit = _mm_adds_epu8(
                        colour, _mm_or_si128(added, _mm_or_si128(_mm_slli_epi32(added, 8),
                                                                 _mm_slli_epi32(added, 16))));
                    const __m128i rgba = _mm_or_si128(
                        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(lit, 16), low),
                                     _mm_and_si128(lit, green)),
                        _mm_or_si128(_mm_slli_epi32(_mm_and_si128(lit, low), 16), opaque));
                    _mm_stream_si128(reinterpret_cast<__m128i*>(out), rgba);
                }
            }
#endif
            for (; v < n; ++v, c += stride, hemi += hemiStep, out += 4) {
                const unsigned added = (unsigned{*hemi} + c[3]) / 2;
                const std::uint8_t rgba[4] = {
                    static_cast<std::uint8_t>(std::min(255u, c[2] + added)),
                    static_cast<std::uint8_t>(std::min(255u, c[1] + added)),
                    static_cast<std::uint8_t>(std::min(255u, c[0] + added)), 255};
                std::memcpy(out, rgba, 4);
            }
        } else {
            for (std::size_t v = 0; v < n; ++v, hemi += hemiStep, out += 4) {
                const auto grey = static_cast<std::uint8_t>(128 + *hemi / 2);
                out[0] = out[1] = out[2] = grey;
                out[3] = 255;
            }
        }
    }
#ifdef MOXTREL_LEVEL_SSE2
    _mm_sfence(); // the streamed stores are seen before the arrays are handed on
#endif
}

// One vertex buffer whose declaration and count were read and whose arrays are sized: its
// records, Offset on in the file, wait to be decoded.
struct VertexJob {
    std::size_t Buffer = 0;      // its place in level.VertexBuffers
    std::uint64_t Offset = 0;    // of its first record in the file
    std::size_t Count = 0;       // its vertices
    std::size_t PerBlock = 0;    // vertices decoded at once: whole runs of positions
    std::size_t WarningsBefore = 0; // the walk's warnings that come before its own
};

// Reads one buffer's declaration and count, sizes its arrays and notes where its vertices lie
// (jobs), moving past them. Its warnings go to pending. False when the rest of the chunk cannot
// be walked (the end of the declaration or the size of a vertex is unknown).
bool readVertexBuffer(ByteReader& reader, std::size_t index, LevelData& level,
                      std::vector<std::string>& pending, std::vector<VertexJob>& jobs) {
    LevelVertexBuffer buffer;
    const std::string name = "vertex buffer " + std::to_string(index);
    // The declaration and the count after it are read in one go and walked in memory: a read
    // of eight bytes at a time costs a system call each. The reader is moved past what was used
    // once the count is read; a false return ends the walk, so it is left as it is then.
    std::uint8_t head[8 * (kMaxDeclarationElements + 1) + 4];
    const std::uint64_t start = reader.position();
    std::size_t held =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof head, reader.remaining()));
    if (!reader.read(head, held)) {
        held = 0;
    }
    std::size_t at = 0;
    bool ended = false;
    for (unsigned e = 0; e <= kMaxDeclarationElements; ++e, at += 8) {
        if (at + 8 > held) {
            pending.push_back(name + ": its declaration is cut short");
            return false;
        }
        const std::uint8_t* raw = head + at;
        LevelVertexElement element;
        element.Stream = decodeUint16(raw);
        element.Offset = decodeUint16(raw + 2);
        element.Type = raw[4];
        element.Method = raw[5];
        element.Usage = raw[6];
        element.UsageIndex = raw[7];
        if (element.Stream == 0xFF) {
            ended = true;
            at += 8;
            break;
        }
        buffer.Elements.push_back(element);
    }
    if (!ended) {
        pending.push_back(name + ": its declaration has no end within " +
                          std::to_string(kMaxDeclarationElements) +
                          " elements; the buffers from it on are not read");
        return false;
    }
    if (at + 4 > held) {
        pending.push_back(name + ": its vertex count is cut short");
        return false;
    }
    const std::uint32_t declared = decodeUint32(head + at);
    reader.seek(static_cast<std::int64_t>(start + at + 4));

    std::uint32_t stride = 0;
    for (const LevelVertexElement& element : buffer.Elements) {
        if (element.Stream != 0) {
            continue;
        }
        const unsigned size = vertexElementSize(element.Type);
        if (size == 0) {
            buffer.Unreadable = "its declaration has an element type the viewer does not know (" +
                                vertexElementText(element) + ")";
            pending.push_back(name + ": " + buffer.Unreadable +
                              "; the buffers from it on are not read");
            level.VertexBuffers.push_back(std::move(buffer));
            return false;
        }
        stride = std::max<std::uint32_t>(stride, element.Offset + size);
    }
    buffer.Stride = stride;
    const std::uint64_t bytes = static_cast<std::uint64_t>(declared) * stride;
    if (stride == 0 || bytes > reader.remaining()) {
        const std::uint64_t held = stride == 0 ? 0 : reader.remaining() / stride;
        pending.push_back(name + ": it names " + std::to_string(declared) +
                          " vertices, the file holds " + std::to_string(held));
        buffer.Unreadable = "it names more vertices than the file holds";
        level.VertexBuffers.push_back(std::move(buffer));
        return false;
    }
    // Each element has bytes of its own: declarations whose elements share bytes would be
    // decoded into more arrays than the record holds bytes, so such a buffer is not read.
    for (std::size_t i = 0; i < buffer.Elements.size(); ++i) {
        const LevelVertexElement& one = buffer.Elements[i];
        for (std::size_t j = i + 1; j < buffer.Elements.size() && buffer.Unreadable.empty(); ++j) {
            const LevelVertexElement& other = buffer.Elements[j];
            if (one.Stream == 0 && other.Stream == 0 &&
                one.Offset < other.Offset + vertexElementSize(other.Type) &&
                other.Offset < one.Offset + vertexElementSize(one.Type)) {
                buffer.Unreadable = "its declaration's elements " + vertexElementText(one) +
                                    " and " + vertexElementText(other) + " share bytes";
            }
        }
    }
    if (!buffer.Unreadable.empty()) {
        pending.push_back(name + ": " + buffer.Unreadable);
        reader.skip(bytes);
        level.VertexBuffers.push_back(std::move(buffer));
        return true;
    }
    const DecodePlan plan = planFor(buffer.Elements);
    if (!plan.Position) {
        buffer.Unreadable = "its declaration has no FLOAT3 position";
        pending.push_back(name + ": " + buffer.Unreadable);
        reader.skip(bytes);
        level.VertexBuffers.push_back(std::move(buffer));
        return true;
    }
    const std::size_t count = declared;
    buffer.Positions.resize(3 * count);
    buffer.PositionRuns.resize(8 * ((count + kLevelPositionRun - 1) / kLevelPositionRun));
    if (plan.Normal && plan.Normal->Type == kD3dColor) {
        buffer.NormalBytes.resize(4 * count);
    } else if (plan.Normal) {
        buffer.Normals.resize(3 * count);
    }
    if (plan.Uv) {
        buffer.Uvs.resize(2 * count);
    }
    if (plan.LightmapUv) {
        buffer.LightmapUvs.resize(2 * count);
    }
    if (plan.Color || plan.HemiAsColor) {
        buffer.Colors.resize(4 * count);
    }
    VertexJob job;
    job.Buffer = level.VertexBuffers.size();
    job.Offset = reader.position();
    job.Count = count;
    // Whole runs of positions, a multiple of four vertices, so that every piece starts a run
    // and every piece but the last starts the arrays aligned.
    job.PerBlock = std::max<std::size_t>(
        kLevelPositionRun, kDecodeBlockBytes / stride / kLevelPositionRun * kLevelPositionRun);
    job.WarningsBefore = pending.size();
    jobs.push_back(job);
    reader.skip(bytes);
    buffer.VertexCount = declared;
    level.VertexBuffers.push_back(std::move(buffer));
    return true;
}

// Decodes the noted buffers, a piece of each at a time on several threads, each thread reading
// its pieces' bytes into its own block. Then gives the walk's warnings in the order a reading
// from start to end gives them: a buffer whose bytes cannot be read ends the list there.
void decodeVertexBuffers(ByteSource& geom, const std::vector<VertexJob>& jobs, LevelData& level,
                         const std::vector<std::string>& pending, LevelWarnings& warn) {
    struct Piece {
        std::size_t Job, First, Count;
    };
    std::vector<Piece> pieces;
    std::size_t largestBlock = 0;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const VertexJob& job = jobs[j];
        const std::size_t stride = level.VertexBuffers[job.Buffer].Stride;
        for (std::size_t first = 0; first < job.Count; first += job.PerBlock) {
            const std::size_t n = std::min(job.PerBlock, job.Count - first);
            pieces.push_back({j, first, n});
            largestBlock = std::max(largestBlock, n * stride);
        }
    }
    const unsigned threads = parallelThreads(pieces.size());
    std::vector<RawVector<std::uint8_t>> blocks(pieces.empty() ? 0 : threads);
    for (RawVector<std::uint8_t>& block : blocks) {
        block.resize(largestBlock);
    }
    std::vector<DecodePlan> plans;
    plans.reserve(jobs.size());
    for (const VertexJob& job : jobs) {
        plans.push_back(planFor(level.VertexBuffers[job.Buffer].Elements));
    }
    // Written by the one thread that takes the piece, read after all are joined.
    std::vector<std::uint8_t> unread(pieces.size(), 0);
    runInParallel(pieces.size(), threads, [&](unsigned thread, std::size_t p) {
        const Piece& piece = pieces[p];
        const VertexJob& job = jobs[piece.Job];
        LevelVertexBuffer& buffer = level.VertexBuffers[job.Buffer];
        const std::size_t stride = buffer.Stride;
        const std::size_t bytes = piece.Count * stride;
        std::uint8_t* block = blocks[thread].data();
        if (geom.readAt(job.Offset + piece.First * stride, block, bytes) != bytes) {
            unread[p] = 1;
            return;
        }
        decodeBlock(plans[piece.Job], block, piece.Count, stride, buffer, piece.First);
    });
    std::vector<std::uint8_t> jobUnread(jobs.size(), 0);
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        jobUnread[pieces[p].Job] |= unread[p];
    }
    std::size_t given = 0;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const VertexJob& job = jobs[j];
        for (; given < job.WarningsBefore; ++given) {
            warn.add(-1, pending[given]);
        }
        if (jobUnread[j]) {
            warn.add(-1, "vertex buffer " + std::to_string(job.Buffer) +
                             ": its vertices cannot be read");
            LevelVertexBuffer& buffer = level.VertexBuffers[job.Buffer];
            buffer = LevelVertexBuffer{};
            buffer.Unreadable = "its vertices cannot be read";
            level.VertexBuffers.resize(job.Buffer + 1);
            return;
        }
    }
    for (; given < pending.size(); ++given) {
        warn.add(-1, pending[given]);
    }
}

void readVertexBuffers(ByteSource& geom, const Chunk& chunk, LevelData& level,
                       LevelWarnings& warn) {
    ByteReader reader(geom);
    reader.setEnd(chunk.bodyOffset + chunk.bodySize);
    reader.seek(static_cast<std::int64_t>(chunk.bodyOffset));
    std::uint8_t countBytes[4];
    if (!reader.read(countBytes, 4)) {
        warn.add(-1, "level.geom: the vertex buffer list is cut short");
        return;
    }
    // First the declarations and counts, walked in order; then the vertices, decoded in pieces
    // on several threads.
    std::vector<std::string> pending;
    std::vector<VertexJob> jobs;
    const std::uint32_t count = decodeUint32(countBytes);
    if (refuseCount(level, count, "vertex buffers", "more than a level can use")) {
        return;
    }
    for (std::uint32_t b = 0; b < count; ++b) {
        if (reader.remaining() == 0) {
            pending.push_back("level.geom: it names " + std::to_string(count) +
                              " vertex buffers, the file holds " + std::to_string(b));
            break;
        }
        if (!readVertexBuffer(reader, b, level, pending, jobs)) {
            break;
        }
    }
    decodeVertexBuffers(geom, jobs, level, pending, warn);
}

// The largest of each whole or last run of kIndexRun indices of [0, count) (count a multiple
// of kIndexRun except at the buffer's end), into runs from run first / kIndexRun on.
void takeRunMaxima(const std::uint16_t* indices, std::size_t first, std::size_t count,
                   std::uint16_t* runs) {
    for (std::size_t at = 0; at < count; at += kIndexRun) {
        const std::size_t end = std::min(count, at + kIndexRun);
        std::uint16_t largest = 0;
        for (std::size_t i = at; i < end; ++i) {
            largest = std::max(largest, indices[first + i]);
        }
        runs[(first + at) / kIndexRun] = largest;
    }
}

void readIndexBuffers(ByteSource& geom, const Chunk& chunk, LevelData& level,
                      LevelWarnings& warn, LevelIndexRuns& runs) {
    BlockReader reader(geom, chunk.bodyOffset, chunk.bodyOffset + chunk.bodySize);
    std::uint8_t countBytes[4];
    if (!reader.read(countBytes, 4)) {
        warn.add(-1, "level.geom: the index buffer list is cut short");
        return;
    }
    // First the counts, walked in order, each buffer sized; then the indices, read straight into
    // the buffers a piece at a time on several threads, each piece's run maxima taken while it is
    // in the cache.
    constexpr std::size_t kPiece = 128 * 1024; // indices: 256 KiB, a whole number of runs
    struct Piece {
        std::size_t Buffer, First, Count;
        std::uint64_t Offset;
    };
    std::vector<Piece> pieces;
    const std::uint32_t count = decodeUint32(countBytes);
    if (refuseCount(level, count, "index buffers", "more than a level can use")) {
        return;
    }
    level.IndexBuffers.reserve(count);
    runs.Largest.reserve(count);
    for (std::uint32_t b = 0; b < count; ++b) {
        if (!reader.read(countBytes, 4)) {
            warn.add(-1, "level.geom: it names " + std::to_string(count) +
                             " index buffers, the file holds " + std::to_string(b));
            break;
        }
        const std::uint32_t declared = decodeUint32(countBytes);
        const std::uint64_t held = reader.remaining() / 2;
        LevelIndexBuffer buffer;
        const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(declared, held));
        if (declared > held) {
            warn.add(-1, "index buffer " + std::to_string(b) + ": it names " +
                             std::to_string(declared) + " indices, the file holds " +
                             std::to_string(held));
        }
        buffer.Indices.resize(kept);
        RawVector<std::uint16_t> largest((kept + kIndexRun - 1) / kIndexRun);
        for (std::size_t first = 0; first < kept; first += kPiece) {
            pieces.push_back({level.IndexBuffers.size(), first, std::min(kPiece, kept - first),
                              reader.position() + 2 * first});
        }
        reader.skip(2 * std::uint64_t{kept});
        level.IndexBuffers.push_back(std::move(buffer));
        runs.Largest.push_back(std::move(largest));
        if (declared > held) {
            break;
        }
    }
    // Written by the one thread that takes the piece, read after all are joined.
    std::vector<std::uint8_t> unread(pieces.size(), 0);
    runInParallel(pieces.size(), parallelThreads(pieces.size()), [&](unsigned, std::size_t p) {
        const Piece& piece = pieces[p];
        std::uint16_t* indices = level.IndexBuffers[piece.Buffer].Indices.data();
        const std::size_t bytes = 2 * piece.Count;
        if (geom.readAt(piece.Offset, indices + piece.First, bytes) != bytes) {
            unread[p] = 1;
            return;
        }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        for (std::size_t i = piece.First; i < piece.First + piece.Count; ++i) {
            indices[i] = static_cast<std::uint16_t>(indices[i] >> 8 | indices[i] << 8);
        }
#endif
        takeRunMaxima(indices, piece.First, piece.Count, runs.Largest[piece.Buffer].data());
    });
    // A buffer whose bytes cannot be read keeps no index.
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        if (unread[p]) {
            level.IndexBuffers[pieces[p].Buffer].Indices.clear();
            runs.Largest[pieces[p].Buffer].clear();
        }
    }
}

void readSwis(ByteSource& geom, const Chunk& chunk, LevelData& level, LevelWarnings& warn) {
    BlockReader reader(geom, chunk.bodyOffset, chunk.bodyOffset + chunk.bodySize);
    std::uint8_t bytes[20];
    if (!reader.read(bytes, 4)) {
        warn.add(-1, "level.geom: the slide-window list is cut short");
        return;
    }
    const std::uint32_t count = decodeUint32(bytes);
    for (std::uint32_t r = 0; r < count; ++r) {
        if (!reader.read(bytes, 20)) {
            warn.add(-1, "level.geom: it names " + std::to_string(count) +
                             " slide-window records, the file holds " + std::to_string(r));
            return;
        }
        const std::uint32_t windows = decodeUint32(bytes + 16);
        const std::uint64_t held = reader.remaining() / 8;
        LevelSwi swi;
        const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(windows, held));
        swi.Windows.resize(kept);
        for (std::size_t w = 0; w < kept; ++w) {
            std::uint8_t window[8];
            if (!reader.read(window, 8)) {
                swi.Windows.resize(w); // the source gave fewer bytes than it is long
                break;
            }
            swi.Windows[w].IndexOffset = decodeUint32(window);
            swi.Windows[w].TriangleCount = decodeUint16(window + 4);
            swi.Windows[w].VertexCount = decodeUint16(window + 6);
        }
        level.Swis.push_back(std::move(swi));
        if (windows > held) {
            warn.add(-1, "slide-window record " + std::to_string(r) + ": it names " +
                             std::to_string(windows) + " windows, the file holds " +
                             std::to_string(held));
            return;
        }
    }
}

// The top-level chunks of level.geom by id (the first of each id). A chunk whose size points
// past the end of the file is taken up to the end, so that a file cut short keeps what it has.
struct GeomChunks {
    std::optional<Chunk> Header, Vertices, Indices, Swis;
    bool CutShort = false;
};

GeomChunks findGeomChunks(ByteSource& geom) {
    GeomChunks found;
    const std::uint64_t size = geom.size();
    std::uint64_t at = 0;
    // The file holds four chunks; garbage is not walked to its end.
    for (int looked = 0; size - at >= 8 && looked < 64; ++looked) {
        std::uint8_t head[8];
        if (geom.readAt(at, head, 8) != 8) {
            found.CutShort = true;
            break;
        }
        Chunk chunk;
        chunk.id = decodeUint32(head) & 0x7FFFFFFFu;
        chunk.compressed = (decodeUint32(head) & 0x80000000u) != 0;
        chunk.bodyOffset = at + 8;
        chunk.bodySize = decodeUint32(head + 4);
        if (chunk.bodySize > size - chunk.bodyOffset) {
            chunk.bodySize = size - chunk.bodyOffset;
            found.CutShort = true;
        }
        std::optional<Chunk>* slot = chunk.id == kGeomHeader     ? &found.Header
                                     : chunk.id == kGeomVertices ? &found.Vertices
                                     : chunk.id == kGeomIndices  ? &found.Indices
                                     : chunk.id == kGeomSwis     ? &found.Swis
                                                                 : nullptr;
        if (slot && !*slot) {
            *slot = chunk;
        }
        at = chunk.bodyOffset + chunk.bodySize;
    }
    if (at < size) {
        found.CutShort = true;
    }
    return found;
}

} // namespace

void LevelVertexBuffer::normal(std::size_t vertex, float* out) const {
    if (!NormalBytes.empty()) {
        // D3DCOLOR is stored B, G, R, A: x is the red byte.
        const std::uint8_t* bytes = NormalBytes.data() + 4 * vertex;
        out[0] = kUnitBytes.Values[bytes[2]];
        out[1] = kUnitBytes.Values[bytes[1]];
        out[2] = kUnitBytes.Values[bytes[0]];
    } else {
        std::copy_n(Normals.data() + 3 * vertex, 3, out);
    }
}

void LevelVertexBuffer::decodeNormals(float* out) const {
    if (NormalBytes.empty()) {
        std::copy(Normals.begin(), Normals.end(), out);
        return;
    }
    for (std::size_t v = 0; v < VertexCount; ++v, out += 3) {
        normal(v, out);
    }
}

void readLevelGeometry(ByteSource& geom, LevelData& level, LevelWarnings& warn,
                       LevelIndexRuns& runs) {
    const GeomChunks top = findGeomChunks(geom);
    const auto& header = top.Header;
    std::uint8_t headerBytes[4] = {0, 0, 0, 0};
    if (!header || header->bodySize < 4 || geom.readAt(header->bodyOffset, headerBytes, 4) != 4) {
        warn.add(-1, "level.geom is damaged: it has no header; no geometry is drawn");
        return;
    }
    const std::uint16_t version = decodeUint16(headerBytes);
    if (version != kLevelVersion) {
        warn.add(-1, "level.geom is of version " + std::to_string(version) + ", not " +
                         std::to_string(kLevelVersion) + "; no geometry is drawn");
        return;
    }
    level.GeometryRead = true;
    if (top.CutShort) {
        warn.add(-1, "level.geom is cut short");
    }
    if (const auto& chunk = top.Vertices) {
        readVertexBuffers(geom, *chunk, level, warn);
    } else {
        warn.add(-1, "level.geom is damaged: it has no vertex buffers");
    }
    if (!level.ok()) {
        return;
    }
    if (const auto& chunk = top.Indices) {
        readIndexBuffers(geom, *chunk, level, warn, runs);
        if (!level.ok()) {
            return;
        }
    } else {
        warn.add(-1, "level.geom is damaged: it has no index buffers");
    }
    if (const auto& chunk = top.Swis) {
        readSwis(geom, *chunk, level, warn);
    }
}
