/*
 * Reads and edits INI text held in one string, changing only the bytes an edit concerns, so
 * comments, spacing and line order survive. Each read or write splits the text afresh into lines
 * that carry offsets and views into it, and looks up the section, then the key, ignoring ASCII
 * case. The typed reads build on readValue and the typed writes on writeString. Because a line's
 * offsets go stale once the text changes, a write makes a single splice and returns.
 */
#include "settings/ini_file.h"

#include "common/basics.h"

#include <climits>
#include <vector>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Other covers blank lines, comments and lines that fit neither form; lookups pass over them.
enum class LineKind { Other, Section, Key };

// One line of the text, as offsets into it, so that edits can splice the exact bytes.
struct Line {
    std::size_t begin = 0;
    std::size_t end = 0; // past the line ending, if any
    bool hasEnding = false;
    LineKind kind = LineKind::Other;
    // A view into the parsed text, as the offsets are: it must not be used after that text is
    // edited.
    std::string_view name; // section name or key, trimmed
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
    bool blank = false;
};

// Without this skip a byte order mark would stand before the first line's '[' and the section
// would not be recognised.
std::size_t bodyStart(const std::string& text) {
    return text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0 ? kByteOrderMark.size() : 0;
}

// contentEnd is the offset of the '\n', or the end of the text on a last line without one; the
// caller fills in end and hasEnding.
Line parseLine(const std::string& text, std::size_t begin, std::size_t contentEnd) {
    Line line;
    line.begin = begin;
    std::string_view content(text.data() + begin, contentEnd - begin);
    // trim does not count '\r' as blank, so in a "\r\n" file it would otherwise end up in every
    // value.
    if (!content.empty() && content.back() == '\r') {
        content.remove_suffix(1);
    }
    const std::string_view trimmed = trim(content);
    line.blank = trimmed.empty();
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') {
        return line;
    }
    // Text after the ']' is ignored. A line that opens with '[' but has no ']' stays Other even if
    // it contains '='.
    if (trimmed.front() == '[') {
        const std::size_t close = trimmed.find(']');
        if (close != std::string_view::npos) {
            line.kind = LineKind::Section;
            line.name = trim(trimmed.substr(1, close - 1));
        }
        return line;
    }
    // The first '=' splits the line, so a value may contain more of them. Comments are recognised
    // only at the start of a line: in "a=1 ; x" the value is "1 ; x".
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) {
        return line;
    }
    line.name = trim(content.substr(0, equals));
    if (line.name.empty()) {
        return line;
    }
    line.kind = LineKind::Key;
    // The value is trimmed by moving offsets, since writeString needs its exact place. For "k = ab
    // " starting at offset 10, the '=' is at 2, the value runs from 4 to 6 in the line, and 14 to
    // 16 is stored. An empty value gives two equal offsets, where a write simply inserts.
    std::size_t valueBegin = equals + 1;
    while (valueBegin < content.size() && isBlank(content[valueBegin])) {
        ++valueBegin;
    }
    std::size_t valueEnd = content.size();
    while (valueEnd > valueBegin && isBlank(content[valueEnd - 1])) {
        --valueEnd;
    }
    line.valueBegin = begin + valueBegin;
    line.valueEnd = begin + valueEnd;
    return line;
}

std::vector<Line> splitLines(const std::string& text) {
    std::vector<Line> lines;
    std::size_t pos = bodyStart(text);
    // Text that ends in a newline gives no extra empty line after it, and empty text gives no
    // lines at all.
    while (pos < text.size()) {
        const std::size_t newline = text.find('\n', pos);
        const std::size_t contentEnd = newline == std::string::npos ? text.size() : newline;
        Line line = parseLine(text, pos, contentEnd);
        line.hasEnding = newline != std::string::npos;
        line.end = line.hasEnding ? newline + 1 : text.size();
        lines.push_back(line);
        pos = line.end;
    }
    return lines;
}

// "\r\n" when it ends more lines than a bare "\n" does, else "\n".
std::string_view dominantEnding(const std::string& text) {
    std::size_t crlf = 0;
    std::size_t lf = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            (i > 0 && text[i - 1] == '\r') ? ++crlf : ++lf;
        }
    }
    return crlf > lf ? "\r\n" : "\n";
}

// Index of the first section line with this name, or lines.size().
std::size_t findSection(const std::vector<Line>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == LineKind::Section && equalsIgnoringAsciiCase(lines[i].name, section)) {
            return i;
        }
    }
    return lines.size();
}

// Index past the last line of the section whose header is at index header.
std::size_t sectionEnd(const std::vector<Line>& lines, std::size_t header) {
    std::size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != LineKind::Section) {
        ++i;
    }
    return i;
}

// Only the first section of the name is searched and its first matching key wins; later duplicates
// are not seen. The pointer returned points into lines.
const Line* findKey(const std::vector<Line>& lines, std::string_view section,
                    std::string_view key) {
    const std::size_t header = findSection(lines, section);
    if (header == lines.size()) {
        return nullptr;
    }
    const std::size_t end = sectionEnd(lines, header);
    for (std::size_t i = header + 1; i < end; ++i) {
        if (lines[i].kind == LineKind::Key && equalsIgnoringAsciiCase(lines[i].name, key)) {
            return &lines[i];
        }
    }
    return nullptr;
}

bool hasAny(std::string_view text, std::string_view characters) {
    return text.find_first_of(characters) != std::string_view::npos;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = asciiLower(c);
    if (lower >= 'a' && lower <= 'f') {
        return lower - 'a' + 10;
    }
    return -1;
}

} // namespace

// Takes leading blanks, one sign, then decimal digits or hexadecimal after "$", "x" or "0x". The
// rest must be digits to the very end, so "5 " gives no value.
std::optional<std::int32_t> parseIniInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::size_t hexStart = std::string_view::npos;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hexStart = i + 1;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hexStart = i + 2;
    }
    if (hexStart != std::string_view::npos) {
        // A prefix with no digits after it, such as "$", is not a number.
        if (hexStart >= text.size()) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (std::size_t j = hexStart; j < text.size(); ++j) {
            const int digit = hexDigit(text[j]);
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<std::uint64_t>(digit);
            // Checked after each digit, so value stays far below the 64-bit limit however long the
            // text is.
            if (value > 0xFFFFFFFFu) {
                return std::nullopt;
            }
        }
        // Hexadecimal text gives all 32 bits, sign included: "$FFFFFFFF" reads as -1.
        std::uint32_t bits = static_cast<std::uint32_t>(value);
        // Negation wraps in 32 bits: "-$10" turns 0x00000010 into 0xFFFFFFF0, which is -16.
        if (negative) {
            bits = 0u - bits;
        }
        return static_cast<std::int32_t>(bits);
    }
    if (i >= text.size()) {
        return std::nullopt;
    }
    std::int64_t magnitude = 0;
    for (std::size_t j = i; j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (text[j] - '0');
        // One more than INT32_MAX is let through here because "-2147483648" needs that magnitude;
        // the check after the loop refuses it when there is no minus sign.
        if (magnitude > static_cast<std::int64_t>(INT32_MAX) + 1) {
            return std::nullopt;
        }
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// A key with nothing after its '=' gives an empty string, distinct from the nullopt of a missing
// key.
std::optional<std::string> IniFile::readValue(std::string_view section,
                                              std::string_view key) const {
    const std::vector<Line> lines = splitLines(m_text);
    const Line* line = findKey(lines, section, key);
    if (line == nullptr) {
        return std::nullopt;
    }
    std::string_view value(m_text.data() + line->valueBegin, line->valueEnd - line->valueBegin);
    // Removes one matching pair of quotes, keeping blanks inside them. The size test stops a lone
    // quote character from counting as both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

// The default stands in only for a missing key; an empty value is returned as empty. Longer values
// are cut to kMaxStringLength bytes.
std::string IniFile::readString(std::string_view section, std::string_view key,
                                const std::string& defaultValue) const {
    std::optional<std::string> value = readValue(section, key);
    if (!value) {
        return defaultValue;
    }
    if (value->size() > kMaxStringLength) {
        value->resize(kMaxStringLength);
    }
    return *value;
}

// The default also covers text that is no number or is out of range.
int IniFile::readInteger(std::string_view section, std::string_view key, int defaultValue) const {
    const std::optional<std::string> value = readValue(section, key);
    if (!value) {
        return defaultValue;
    }
    return parseIniInteger(*value).value_or(defaultValue);
}

// Any nonzero integer counts as true. A word such as "yes" is not an integer, so it gives
// defaultValue.
bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

// Sets the key's value, adding the key or section if needed. It returns false with the text
// untouched when a name is empty or a character would break the line structure, such as a newline,
// a ']' in the section or an '=' in the key.
bool IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    if (section.empty() || key.empty() || hasAny(section, "\r\n]") || hasAny(key, "\r\n=") ||
        hasAny(value, "\r\n")) {
        return false;
    }
    std::vector<Line> lines = splitLines(m_text);
    // Taken before the edit, so that added lines match the rest; the view is of a literal and
    // stays valid while m_text changes.
    const std::string_view eol = dominantEnding(m_text);
    const std::string keyLine = std::string(key) + "=" + std::string(value);

    // Puts a new line after the given one; a last line without an ending keeps having none.
    auto insertAfter = [&](const Line& line, const std::string& newLine) {
        if (line.hasEnding) {
            m_text.insert(line.end, newLine + std::string(eol));
        } else {
            m_text.insert(line.end, std::string(eol) + newLine);
        }
    };

    const std::size_t header = findSection(lines, section);
    if (header == lines.size()) {
        std::string added;
        // Sets the new section off by a blank line unless the text already ends in one. "a=1"
        // without an ending first gets its ending, then the blank line, then "[s]" and "k=v",
        // again without a final ending.
        if (!lines.empty()) {
            const Line& last = lines.back();
            if (!last.hasEnding) {
                added += eol;
            }
            if (!last.blank) {
                added += eol;
            }
        }
        added += "[" + std::string(section) + "]";
        const bool keepMissingEnding = !lines.empty() && !lines.back().hasEnding;
        if (keepMissingEnding) {
            added += std::string(eol) + keyLine;
        } else {
            added += std::string(eol) + keyLine + std::string(eol);
        }
        m_text += added;
        return true;
    }

    const std::size_t end = sectionEnd(lines, header);
    // Starting at the header puts the first key of a section without keys right below it.
    // Otherwise a new key follows the last one, ahead of any blank lines or comments that close
    // the section.
    std::size_t lastKey = header;
    for (std::size_t i = header + 1; i < end; ++i) {
        if (lines[i].kind != LineKind::Key) {
            continue;
        }
        if (equalsIgnoringAsciiCase(lines[i].name, key)) {
            // Only the trimmed value is replaced: writing 7 over "k  = 5  " gives "k  = 7  ".
            m_text.replace(lines[i].valueBegin, lines[i].valueEnd - lines[i].valueBegin, value);
            return true;
        }
        lastKey = i;
    }
    insertAfter(lines[lastKey], keyLine);
    return true;
}

bool IniFile::writeInteger(std::string_view section, std::string_view key, int value) {
    return writeString(section, key, std::to_string(value));
}

// Written as digits because readBool goes through the integer reader.
bool IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    return writeString(section, key, value ? "1" : "0");
}
