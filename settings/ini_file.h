#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// INI text kept as the exact bytes of the file, so that a write changes only what it must.
//
// Reading rules:
// - A section begins with a line "[name]"; a key line is "key=value". Blanks (spaces, tabs)
//   around section names, keys and values are ignored, and one pair of matching quotes ('' or "")
//   around a whole value is dropped.
// - Section and key names match without regard to ASCII letter case. Of duplicate keys the first
//   one wins; of duplicate sections only the first is looked at.
// - Lines starting with ';' or '#', lines without '=' and key lines before the first section are
//   never read and never changed. A UTF-8 byte-order mark before the first line is skipped.
// - Line endings may be "\n" or "\r\n". The text is bytes: no decoding of any code page.
//
// Writing rules:
// - An existing key gets new value text in place; the key's spelling, the blanks around '=' and
//   everything after the value stay.
// - A missing key is added right after the last key line of its section (after the section's
//   line when it has none).
// - A missing section is added at the end of the text, after a blank line unless the text is
//   empty or already ends with a blank line.
// - New lines use the text's dominant line ending ("\n" when there is none or a tie). When a new
//   line lands at the very end of a text whose last line has no line ending, the line ending goes
//   before the new line instead, so the text still ends without one.
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(std::string text) : m_text(std::move(text)) {}

    const std::string& text() const { return m_text; }

    // The value of a key with blanks and quotes removed; nullopt when the section or key is
    // missing. An empty value is an empty string, not nullopt.
    std::optional<std::string> readValue(std::string_view section, std::string_view key) const;

    // The value cut to its first kMaxStringLength bytes; defaultValue when the key is missing.
    std::string readString(std::string_view section, std::string_view key,
                           const std::string& defaultValue) const;

    // The value as parsed by parseIniInteger; defaultValue when the key is missing, empty or not
    // an integer.
    int readInteger(std::string_view section, std::string_view key, int defaultValue) const;

    // readInteger with the default 1 for true and 0 for false; true exactly when not 0.
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Sets the value text of a key as described above. Returns false and changes nothing when
    // the section or key name is empty or holds a character that would break the line structure
    // ('\r', '\n', ']' in a section name, '=' in a key), or when the value holds '\r' or '\n'.
    bool writeString(std::string_view section, std::string_view key, std::string_view value);
    // Writes the decimal text of value, with a leading '-' when negative.
    bool writeInteger(std::string_view section, std::string_view key, int value);
    // Writes "1" for true and "0" for false.
    bool writeBool(std::string_view section, std::string_view key, bool value);

    static constexpr std::size_t kMaxStringLength = 2047;

private:
    std::string m_text;
};

// Parses an INI integer: optional blanks, an optional '+' or '-', then either decimal digits or
// hexadecimal digits after "$", "x", "X", "0x" or "0X", and nothing after the digits.
// Decimal values must fit in a signed 32-bit integer. Hexadecimal values may use up to 32 bits
// and are taken as two's complement, so "$FFFFFFFF" is -1; a '-' then negates the result.
// Returns nullopt for empty text, missing digits, anything after the digits, or a value out of
// range.
std::optional<std::int32_t> parseIniInteger(std::string_view text);

// Reads the whole file at path into file. Returns 0 on success and also when the file does not
// exist (file is then empty, and found, when given, false); otherwise the errno of the failure
// (EISDIR for a folder, EINVAL for anything else that is no regular file), with file left as it
// was. A symbolic link is followed. The file is opened once.
int loadIniFile(const std::string& path, IniFile& file, bool* found = nullptr);

// Replaces the file at path with text, whole or not at all (an AtomicFile): the text goes to a
// staging file in the same folder, "." + file name + ".moxtrel-" + pid + "-" + six letters or
// digits, which gets the old file's permissions (0644 less the umask for a new file), is checked
// for its full length, flushed to disk and renamed over the old one. When path is a symbolic link, the file it points to is replaced and the link stays as it
// was. An existing file the caller may not write to (its permissions, or no write permission bit
// at all, which stops the superuser too) is not replaced. Before its own staging file is made,
// what a save killed half-way left is removed: staging files of processes no longer running, and
// the temporary files of this same file that earlier versions named "." + file name + "." + six
// letters or digits (regular files only, never through a link, and not one that a running save
// holds locked). On
// failure the temporary file is removed, the old file is untouched, and error reads
// "Unable to write to <path>: <reason>"; returns false then. An empty path fails with the reason
// "No such file or directory". When the folder takes no temporary file (no permission) but the
// existing file may be written, the file is written in place: the new text, the length cut to
// it, synced; a write that fails puts the old text back.
bool saveIniFile(const std::string& path, const std::string& text, std::string& error);
