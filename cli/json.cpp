/*
 * Turns a JsonValue tree into one line of JSON text. writeJsonLine asks jsonText for the whole
 * line, and appendJson walks the tree depth first, appending to a single string as it goes. Keys
 * and strings pass through jsonString, which decodes bytes that are not UTF-8 while it escapes,
 * and floats through jsonNumber, which takes its digits from decimalText. Nothing is kept between
 * calls.
 */
#include "cli/json.h"

#include "common/game_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at bytes[at], or 0 when none starts there.
std::size_t utf8SequenceLength(const std::string& bytes, std::size_t at) {
    // The cast matters where char is signed: byte 0xE0 would otherwise compare as -32 and pass for
    // ASCII.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80;  // the bounds of the second byte, which rule out overlong forms,
    unsigned char high = 0xBF; // surrogates and code points past U+10FFFF
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 the next byte must be A0 or more: E0 80 AF would spell a slash in three bytes,
        // and its 80 falls below low.
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // at must lie inside bytes, so the subtraction cannot wrap. A sequence cut off by the end
    // counts as invalid, which also keeps the reads below in range.
    if (bytes.size() - at < length)
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    return length;
}

} // namespace

std::string jsonString(const std::string& bytes) {
    std::string text = "\"";
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = utf8SequenceLength(bytes, at);
        // Only one byte is consumed before trying again, so E2 82 followed by a quote gives two
        // Windows-1251 characters and the quote is still escaped.
        if (length == 0) {
            // Not UTF-8: a byte of a name the game stores in Windows-1251.
            appendUtf8(text, cp1251CodePoint(static_cast<unsigned char>(bytes[at++])));
            continue;
        }
        if (length > 1) {
            text.append(bytes, at, length);
            at += length;
            continue;
        }
        const char c = bytes[at++];
        switch (c) {
        case '"':
            text += "\\\"";
            break;
        case '\\':
            text += "\\\\";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\t':
            text += "\\t";
            break;
        case '\b':
            text += "\\b";
            break;
        case '\f':
            text += "\\f";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                char escaped[7];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                text += escaped;
            } else {
                text += c;
            }
        }
    }
    text += '"';
    return text;
}

std::string decimalText(float value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[32];
    // The float overload gives the shortest digits that read back as this float; widened to
    // double, 0.1f would come out as 0.10000000149011612. No terminator is written, so result.ptr
    // marks the end.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string jsonNumber(float value) {
    if (!std::isfinite(value))
        return "null";
    return decimalText(value);
}

namespace {

// Appends to text instead of returning pieces that would need joining; an array of 1 and 2 under
// the key a gives {"a": [1, 2]}. The separator starts empty, which keeps a comma from the front
// and gives {} and [] for empty containers.
void appendJson(std::string& text, const JsonValue& value) {
    switch (value.type()) {
    case JsonValue::value_t::object: {
        text += '{';
        const char* separator = "";
        for (const auto& [key, member] : value.items()) {
            text += separator;
            text += jsonString(key);
            text += ": ";
            appendJson(text, member);
            separator = ", ";
        }
        text += '}';
        break;
    }
    case JsonValue::value_t::array: {
        text += '[';
        const char* separator = "";
        for (const JsonValue& item : value) {
            text += separator;
            appendJson(text, item);
            separator = ", ";
        }
        text += ']';
        break;
    }
    case JsonValue::value_t::string:
        text += jsonString(value.get_ref<const std::string&>());
        break;
    case JsonValue::value_t::boolean:
        text += value.get<bool>() ? "true" : "false";
        break;
    case JsonValue::value_t::number_integer:
        text += std::to_string(value.get<std::int64_t>());
        break;
    case JsonValue::value_t::number_unsigned:
        text += std::to_string(value.get<std::uint64_t>());
        break;
    case JsonValue::value_t::number_float:
        text += jsonNumber(value.get<float>());
        break;
    default: // null; the reports hold no binary values
        text += "null";
        break;
    }
}

} // namespace

std::string jsonText(const JsonValue& value) {
    std::string text;
    appendJson(text, value);
    return text;
}

void writeJsonLine(std::ostream& out, const JsonValue& value) {
    out << jsonText(value) << '\n';
}
