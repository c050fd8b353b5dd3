#pragma once

#include "common/read_status.h"
#include "gamedata/shader_class.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

// One blender of a game's shaders.xr, as far as the draw state needs it.
struct ShaderBlender {
    std::string ClassId; // eight characters, e.g. "MODEL   ", "MODELEbB"
    std::uint16_t Version = 0;
    int Priority = 0;
    bool StrictSorting = false;
    bool UseAlpha = false;   // MODEL: "Use alpha-channel"
    int AlphaRef = 0;        // MODEL: "Alpha ref"
    bool AlphaBlend = false; // MODELEbB: "Alpha-Blend"
};

// The blender library of a game tree (gamedata/shaders.xr). The file is untrusted: every size
// and count is checked against the bytes, and what cannot be read is left out.
class ShaderLibrary {
public:
    // Reads the bytes of a shaders.xr. Top-level chunks (u32 id, u32 size) are walked; chunk 2
    // holds one sub-chunk per blender: a 176-byte descriptor (class id u64 read as eight characters
    // from its most significant byte, name char[128], computer char[32], time u32, version u16,
    // two pad bytes) and then properties (u32 type, zero-terminated label, data sized by type).
    // A blender cut short keeps the properties read before the cut. A file starting with
    // "shENGINE" (the compressed library) and compressed chunks hold nothing this reads.
    static ShaderLibrary parse(const std::uint8_t* data, std::size_t size);
    // Reads the file at path into library (empty when it cannot be read): NotFound (no such file,
    // or a part of the path is no folder; Reason in the system's words), CannotOpen
    // (Reason in the system's words, or "not a regular file") or TooLarge (over kMaxFileSize)
    // when it is not read, Ok otherwise.
    static ReadStatus readFile(const std::string& path, ShaderLibrary& library);
    static constexpr std::size_t kMaxFileSize = 64u << 20;

    // The blender named exactly name (the engine's lookup keeps the case), or null.
    const ShaderBlender* find(const std::string& name) const;
    std::size_t size() const { return m_blenders.size(); }
    const std::map<std::string, ShaderBlender>& blenders() const { return m_blenders; }

    // The draw state the engine gives a blender of a model class, or nothing for a class that is
    // not one (the name then goes by its name): "MODEL   " without alpha is Opaque; with alpha,
    // a reference under 16 or strict sorting blends (the forward pass), otherwise it is alpha-
    // tested at the reference. "MODELEbB" blends with "Alpha-Blend" and is Opaque otherwise, its
    // texture's alpha a reflection mask.
    static std::optional<ShaderDraw> draw(const ShaderBlender& blender);

private:
    std::map<std::string, ShaderBlender> m_blenders;
};
