/*
 * Builds the bytes of a shader library file from a list of blender descriptions. A small byte
 * buffer appends little-endian numbers, text and labelled properties; each blender gets its own
 * buffer, which is wrapped as a numbered chunk inside a list buffer, and that list is wrapped in
 * the file buffer. Nothing is patched afterwards, so a chunk's body must be complete before it is
 * added, and properties come out in the order of the calls.
 */
#include "tests/support/shaders_xr_writer.h"

#include <algorithm>
#include <cstring>

namespace {

class Bytes {
public:
    void u32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void u64(std::uint64_t value) {
        for (int i = 0; i < 8; ++i)
            m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void s32(int value) { u32(static_cast<std::uint32_t>(value)); }
    void f32(float value) {
        std::uint32_t raw;
        std::memcpy(&raw, &value, sizeof raw);
        u32(raw);
    }
    void stringZ(const std::string& text) {
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
    }
    // text in a zero-filled field of size bytes.
    void field(const std::string& text, std::size_t size) {
        // At most size - 1 bytes are copied, so the field always ends in a zero: a 130-byte name
        // in a 128-byte field keeps 127. size must be at least 1, or the subtraction wraps.
        std::vector<std::uint8_t> bytes(size, 0);
        std::memcpy(bytes.data(), text.data(), std::min(text.size(), size - 1));
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }
    void chunk(std::uint32_t id, const Bytes& body) {
        u32(id);
        u32(static_cast<std::uint32_t>(body.m_bytes.size()));
        m_bytes.insert(m_bytes.end(), body.m_bytes.begin(), body.m_bytes.end());
    }
    // Properties: type, label, data.
    void marker(const std::string& label) {
        u32(0);
        stringZ(label);
    }
    void integer(const std::string& label, int value) {
        // value is written as given and is not clamped to the 0 and 255 after it.
        u32(4);
        stringZ(label);
        s32(value);
        s32(0);
        s32(255);
    }
    void boolean(const std::string& label, bool value) {
        u32(6);
        stringZ(label);
        u32(value ? 1 : 0);
    }
    void texture(const std::string& label, const std::string& value) {
        u32(3);
        stringZ(label);
        field(value, 64);
    }
    void matrix(const std::string& label) {
        u32(1);
        stringZ(label);
        field("$null", 64);
    }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// The first character goes into the highest byte, and short ids are padded with spaces. u64 then
// writes the lowest byte first, so "MODEL   " lies in the file as three spaces followed by
// "LEDOM". Characters past the eighth are ignored.
std::uint64_t classIdValue(const std::string& classId) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i)
        value = value << 8 | static_cast<unsigned char>(i < classId.size() ? classId[i] : ' ');
    return value;
}

Bytes blenderBytes(const ShadersXrBlender& blender) {
    Bytes out;
    out.u64(classIdValue(blender.ClassId));
    out.field(blender.Name, 128);
    out.field("builder", 32);
    out.u32(0x5F000000);      // time
    out.u32(blender.Version); // version and two pad bytes
    out.marker("General");
    out.integer("Priority", blender.Priority);
    out.boolean("Strict sorting", blender.StrictSorting);
    out.marker("Base Texture");
    out.texture("Name", "$base0");
    out.matrix("Transform");
    // The match is exact and decides which settings reach the file: AlphaBlend here, UseAlpha and
    // the tessellation tokens otherwise.
    if (blender.ClassId == "MODELEbB") {
        out.marker("Environment map");
        out.texture("Name", "$null");
        out.matrix("Transform");
        out.boolean("Alpha-Blend", blender.AlphaBlend);
    } else {
        out.boolean("Use alpha-channel", blender.UseAlpha);
        out.integer("Alpha ref", blender.AlphaRef);
        // Tessellation: one of four tokens.
        out.u32(7);
        out.stringZ("Tessellation");
        out.u32(0);
        // Must equal the number of tokens in the loop below.
        out.u32(4);
        for (const char* token : {"NO_TESS", "TESS_PN", "TESS_HM", "TESS_PN+HM"}) {
            out.u32(0);
            out.field(token, 64);
        }
    }
    if (blender.ExtraProperties) {
        out.u32(5);
        out.stringZ("A float");
        out.f32(0.5f);
        out.f32(0.0f);
        out.f32(1.0f);
        out.u32(8);
        out.stringZ("A class");
        out.u64(classIdValue("MODEL   "));
        // Must equal the number of class ids that follow.
        out.u32(2);
        out.u64(classIdValue("MODEL   "));
        out.u64(classIdValue("MODELEbB"));
        out.u32(10);
        out.stringZ("A string");
        out.field("text", 64);
        // A property after the unusual ones, read only when they were stepped over right.
        out.integer("Alpha ref", blender.AlphaRef);
    }
    return out;
}

} // namespace

std::vector<std::uint8_t> buildShadersXr(const std::vector<ShadersXrBlender>& blenders) {
    Bytes file;
    // An empty chunk still takes 8 bytes, its id and a zero size.
    file.chunk(0, Bytes());
    file.chunk(1, Bytes());
    Bytes list;
    for (std::size_t i = 0; i < blenders.size(); ++i)
        list.chunk(static_cast<std::uint32_t>(i), blenderBytes(blenders[i]));
    file.chunk(2, list);
    Bytes names;
    // With no blenders the list chunk is empty and this one holds just the zero count. Names are
    // written here in full, while a blender's own record cuts them at 127 bytes.
    names.u32(static_cast<std::uint32_t>(blenders.size()));
    for (const ShadersXrBlender& blender : blenders)
        names.stringZ(blender.Name);
    file.chunk(3, names);
    return file.bytes();
}
