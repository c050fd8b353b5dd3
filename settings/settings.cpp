/*
 * Turns INI text into the viewer's options, window size, texture folders and recent files, and
 * merges changes to them back into a file. Reading fills one result from defaults, so an absent
 * key or an absent file still gives usable settings. Writing goes through save: it checks the
 * folders, loads the present text, edits only the keys of the parts that changed, makes missing
 * folders and hands the whole text to saveIniFile. Sections and keys that the changes don't cover
 * therefore survive a save. The two directions share the key names below and must agree on slot
 * numbering and quoting.
 */
#include "settings/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "settings/ini_file.h"

namespace {

constexpr char kPathSection[] = "path";
constexpr char kTexturesKey[] = "textures";
constexpr char kSettingsSection[] = "settings";
constexpr char kBlendKey[] = "blend.Checked";
constexpr char kNotEqualKey[] = "notequal.Checked";
constexpr char kResetCameraKey[] = "Reset_Camera.Checked";
constexpr char kShowAxesKey[] = "Show_AXES.Checked";
constexpr char kFieldOfViewKey[] = "FOV_Value.Value";
constexpr char kViewSection[] = "view";
constexpr char kFitOnOpenKey[] = "Fit_On_Open";
constexpr char kWireframeKey[] = "Wireframe";
constexpr char kLightingKey[] = "Lighting";
constexpr char kEffectsKey[] = "Effects";
constexpr char kLightmapsKey[] = "Lightmaps";
constexpr char kMissingCheckerKey[] = "Missing_Checker";
constexpr char kGridKey[] = "Grid";
constexpr char kBonesKey[] = "Bones";
constexpr char kRecentSection[] = "recent";
constexpr char kWindowKey[] = "Window";
// Both limits are inclusive and apply to each side of a size in pixels; a size outside them is
// ignored as a whole, not clamped.
constexpr int kSmallestWindowSide = 200;
constexpr int kLargestWindowSide = 16384;

// Folders made for the settings are open to their owner alone; the umask can only take further
// bits away.
constexpr mode_t kNewFolderMode = 0700;

// Same wording as the errors of saveIniFile, so a failure found before the save reads like one
// found during it.
std::string writeFailure(const std::string& path, const std::string& reason) {
    return "Unable to write to " + path + ": " + reason;
}

// The first slot has no number and the second starts at 2: index 0 gives "textures", index 1 gives
// "textures2". Reading and writing both take their keys from here, so a change would orphan the
// folders in existing files.
std::string textureFolderKey(std::size_t index) {
    return index == 0 ? std::string(kTexturesKey) : kTexturesKey + std::to_string(index + 1);
}

// Keeps the order and the first of equal names. Empty and repeated entries take up no slot: "a",
// "", "a", "b" becomes "a", "b".
std::vector<std::string> keptTextureFolders(const std::vector<std::string>& folders) {
    std::vector<std::string> kept;
    for (const std::string& folder : folders) {
        if (kept.size() == kMaxTextureFolders) {
            break;
        }
        if (!folder.empty() && std::find(kept.begin(), kept.end(), folder) == kept.end()) {
            kept.push_back(folder);
        }
    }
    return kept;
}

// Slots count from 1 in the file: index 0 is "File1".
std::string recentKey(std::size_t index) {
    return "File" + std::to_string(index + 1);
}

// IniFile::writeString refuses a value with either character, so callers test for them first
// instead of losing the write unnoticed.
bool hasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The value text that reads back as value: the reader drops blanks around a value and one pair
// of quotes around it, so such a value goes inside double quotes.
std::string valueText(const std::string& value) {
    if (value.empty()) {
        return value;
    }
    const char first = value.front();
    const char last = value.back();
    // A lone quote character is no pair, hence the length test. The text "a" with its quotes is
    // written as ""a"", and the reader drops just the outer pair.
    const bool quoted = value.size() >= 2 && (first == '"' || first == '\'') && last == first;
    if (isBlank(first) || isBlank(last) || quoted) {
        return "\"" + value + "\"";
    }
    return value;
}

// These five keys are written on every change of options, even when they hold their defaults,
// unlike those of applyViewOptions.
void applyRenderOptions(IniFile& file, const ViewerOptions& options) {
    file.writeBool(kSettingsSection, kBlendKey, options.Blend);
    file.writeBool(kSettingsSection, kNotEqualKey, options.NotEqual);
    file.writeBool(kSettingsSection, kResetCameraKey, options.ResetCamera);
    file.writeBool(kSettingsSection, kShowAxesKey, options.ShowAxes);
    file.writeInteger(kSettingsSection, kFieldOfViewKey, options.FieldOfView);
}

void applyViewOptions(IniFile& file, const ViewerOptions& options) {
    const std::pair<const char*, bool> keys[] = {
        {kFitOnOpenKey, options.FitOnOpen},
        {kWireframeKey, options.Wireframe},
        {kLightingKey, options.Lighting},
        {kEffectsKey, options.Effects},
        {kMissingCheckerKey, options.MissingChecker},
        {kGridKey, options.Grid},
        {kBonesKey, options.Bones},
    };
    for (const auto& [key, on] : keys) {
        // An option that is off and has no key yet adds no line to the file. Once the key exists,
        // off must be written as 0, or the old 1 would switch the option on again at the next
        // read.
        if (on || file.readValue(kViewSection, key)) {
            file.writeBool(kViewSection, key, on);
        }
    }
    // On by default: written once it is off, or once the file holds it.
    if (!options.Lightmaps || file.readValue(kViewSection, kLightmapsKey)) {
        file.writeBool(kViewSection, kLightmapsKey, options.Lightmaps);
    }
}

void applyRecentFiles(IniFile& file, const std::vector<std::string>& files) {
    std::vector<std::string> kept;
    for (const std::string& name : files) {
        if (kept.size() == kMaxRecentFiles) {
            break;
        }
        // A name with a line break is left out here, so it neither uses a slot nor stops the save;
        // a texture folder with one makes save fail instead.
        if (!name.empty() && !hasLineBreak(name) &&
            std::find(kept.begin(), kept.end(), name) == kept.end()) {
            kept.push_back(name);
        }
    }
    // Runs over all the slots, not just the filled ones, so that a shorter list also clears old
    // entries. IniFile has no way to remove a key, so a leftover slot is set to empty, which
    // readSettings skips; a slot that was never there is not added.
    for (std::size_t i = 0; i < kMaxRecentFiles; ++i) {
        const std::string key = recentKey(i);
        if (i < kept.size()) {
            file.writeString(kRecentSection, key, valueText(kept[i]));
        } else if (file.readValue(kRecentSection, key)) {
            file.writeString(kRecentSection, key, "");
        }
    }
}

// Empty when the folder can hold a texture folder as readSettings reads it back, else why not.
std::string texturePathFault(const std::string& folder) {
    if (hasLineBreak(folder)) {
        return "the texture folder holds a line break";
    }
    // readString cuts a longer value when the settings are read, which would give back a different
    // path.
    if (folder.size() > IniFile::kMaxStringLength) {
        return "the texture folder is longer than " + std::to_string(IniFile::kMaxStringLength) +
               " characters";
    }
    return std::string();
}

// A part that is not set in changes leaves its keys alone. The results of the writes are not
// looked at, so folders must have passed texturePathFault before this runs.
void applyChanges(IniFile& file, const SettingsChanges& changes) {
    if (changes.TextureFolders) {
        const std::vector<std::string> kept = keptTextureFolders(*changes.TextureFolders);
        for (std::size_t i = 0; i < kMaxTextureFolders; ++i) {
            const std::string key = textureFolderKey(i);
            if (i < kept.size()) {
                file.writeString(kPathSection, key, valueText(kept[i]));
            } else if (file.readValue(kPathSection, key)) {
                // Blanks a slot beyond the new list, as for recent files; otherwise a removed
                // folder would come back at the next read.
                file.writeString(kPathSection, key, "");
            }
        }
    }
    if (changes.Options) {
        applyRenderOptions(file, *changes.Options);
        applyViewOptions(file, *changes.Options);
    }
    if (changes.RecentFiles) {
        applyRecentFiles(file, *changes.RecentFiles);
    }
    // Only a size in pixels is stored; with any other kind the Window line in the file stays as it
    // is.
    if (changes.Window && changes.Window->What == WindowSize::Kind::Pixels) {
        file.writeString(kViewSection, kWindowKey,
                         std::to_string(changes.Window->Width) + "x" +
                             std::to_string(changes.Window->Height));
    }
}

// Makes the folders missing on the way to path's folder. Returns 0 or the errno that stopped it;
// a part that exists but is no folder is left for the save to report.
int makeFolders(const std::string& path) {
    const std::size_t lastSlash = path.rfind('/');
    if (lastSlash == std::string::npos || lastSlash == 0) {
        return 0;
    }
    // Starts at 1 so that the leading '/' of an absolute path is not taken for a folder. For
    // "/a/b/c.cfg" the loop makes "/a", then "/a/b", and stops at the last slash.
    std::size_t slash = path.find('/', 1);
    for (;;) {
        if (slash > lastSlash) {
            return 0;
        }
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), kNewFolderMode) != 0 && errno != EEXIST) {
            // A folder that is there already may still refuse a mkdir (no write permission on
            // its parent); only a missing one that cannot be made stops the save.
            const int failure = errno;
            struct stat info {};
            if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
                return failure;
            }
        }
        if (slash == lastSlash) {
            return 0;
        }
        slash = path.find('/', slash + 1);
    }
}

// The one way every writer saves; see writeSettingsFrom.
bool save(const std::string& readPath, const std::string& writePath,
          const SettingsChanges& changes, std::string& error) {
    if (writePath.empty()) {
        error = writeFailure("config.cfg", "no folder for the user's settings (HOME is not set)");
        return false;
    }
    // The whole list is checked before anything is read or written, so one bad folder refuses the
    // save and leaves the file untouched. That includes folders beyond the number that would be
    // kept.
    if (changes.TextureFolders) {
        for (const std::string& folder : *changes.TextureFolders) {
            if (const std::string fault = texturePathFault(folder); !fault.empty()) {
                error = writeFailure(writePath, fault);
                return false;
            }
        }
    }
    std::string source = writePath;
    struct stat info {};
    // The first save to a new place starts from the text at readPath, carrying its settings over
    // without changing that file. Only ENOENT leads there: on any other error source stays
    // writePath, so the load reports the problem instead of older settings being used.
    if (readPath != writePath && stat(writePath.c_str(), &info) != 0 && errno == ENOENT) {
        source = readPath;
    }
    IniFile file;
    // Starting from an empty text when the old one cannot be read would throw its other
    // sections away, so that is a failure; only a missing file starts empty.
    if (const int failure = loadIniFile(source, file); failure != 0) {
        error = source == writePath ? writeFailure(writePath, std::strerror(failure))
                                    : "Unable to read " + source + ": " + std::strerror(failure);
        return false;
    }
    // Works on the text in memory. Folders are made only after the load has succeeded, so a failed
    // load leaves nothing new on disk.
    applyChanges(file, changes);
    if (const int failure = makeFolders(writePath); failure != 0) {
        error = writeFailure(writePath, std::strerror(failure));
        return false;
    }
    return saveIniFile(writePath, file.text(), error);
}

} // namespace

// Accepts a share such as "80%" or a size such as "1280x720"; anything else gives a default
// WindowSize. Blanks inside are refused: "1280 x 720" fails because "1280 " is not all digits.
WindowSize parseWindowSize(const std::string& text) {
    // Whole decimal numbers only, blanks around the value allowed.
    std::size_t begin = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    const std::string value = text.substr(begin, end - begin + 1);
    auto number = [](const std::string& digits, int& out) {
        // At most six digits, so the largest number is 999999 and std::stoi can neither overflow
        // nor throw. Signs are refused by the digit test.
        if (digits.empty() || digits.size() > 6 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        out = std::stoi(digits);
        return true;
    };
    WindowSize size;
    if (value.back() == '%') {
        int percent = 0;
        if (number(value.substr(0, value.size() - 1), percent) && percent >= 10 && percent <= 100) {
            size.What = WindowSize::Kind::ScreenShare;
            size.Percent = percent;
        }
        return size;
    }
    const std::size_t x = value.find_first_of("xX");
    int width = 0, height = 0;
    // Splits at the first x, so "800x600x2" fails on its second half, "600x2". "100x720" parses
    // but is dropped because 100 is below the smallest side.
    if (x != std::string::npos && number(value.substr(0, x), width) &&
        number(value.substr(x + 1), height) && width >= kSmallestWindowSide &&
        height >= kSmallestWindowSide && width <= kLargestWindowSide &&
        height <= kLargestWindowSide) {
        size.What = WindowSize::Kind::Pixels;
        size.Width = width;
        size.Height = height;
    }
    return size;
}

// Only "~" alone and "~/..." are expanded; "~name/x" comes back unchanged, as does every path when
// home is empty.
std::string expandHome(const std::string& path, const std::string& home) {
    if (home.empty() || path.empty() || path.front() != '~') {
        return path;
    }
    if (path.size() == 1) {
        return home;
    }
    if (path[1] != '/') {
        return path;
    }
    // With home "/home/u", "~/x" keeps its own slash and gives "/home/u/x"; with "/home/u/" that
    // slash is skipped as well.
    const std::size_t rest = home.back() == '/' ? 2 : 1; // one '/' between the two
    return home + path.substr(rest);
}

// The list is taken by value, so its strings can be moved out without touching the caller's.
std::vector<std::string> pushRecentFile(std::vector<std::string> list, const std::string& file) {
    // Put in front before duplicates are dropped, so a file already in the list moves to the top
    // and its older entry goes. When the list is full, the last one falls off.
    list.insert(list.begin(), file);
    std::vector<std::string> result;
    for (std::string& name : list) {
        if (result.size() == kMaxRecentFiles) {
            break;
        }
        if (!name.empty() && std::find(result.begin(), result.end(), name) == result.end()) {
            result.push_back(std::move(name));
        }
    }
    return result;
}

bool writeSettingsFrom(const std::string& readPath, const std::string& writePath,
                       const SettingsChanges& changes, std::string& error) {
    return save(readPath, writePath, changes, error);
}

// A file that cannot be read returns early, with only the path and the failure set. A missing one
// is marked NotFound but goes on with empty text, so each option gets its default.
SettingsRead readSettings(const std::string& settingsPath) {
    SettingsRead read;
    read.Path = settingsPath;
    // Its kind first, so that a device or a pipe is never opened.
    struct stat info {};
    // A folder is let through on purpose: loadIniFile answers EISDIR for it, which gives a more
    // exact message.
    if (stat(settingsPath.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
        !S_ISREG(info.st_mode)) {
        setFailure(read, ReadStatus::CannotOpen, "Not a regular file");
        return read;
    }
    IniFile file;
    bool found = true;
    if (const int failure = loadIniFile(settingsPath, file, &found); failure != 0) {
        setFailure(read, ReadStatus::CannotOpen,
                   failure == EINVAL ? "Not a regular file" : std::strerror(failure));
        return read;
    }
    if (!found)
        setFailure(read, ReadStatus::NotFound, std::strerror(ENOENT));

    const ViewerOptions defaults;
    ViewerOptions& options = read.Options;
    options.Blend = file.readBool(kSettingsSection, kBlendKey, defaults.Blend);
    options.NotEqual = file.readBool(kSettingsSection, kNotEqualKey, defaults.NotEqual);
    options.ResetCamera = file.readBool(kSettingsSection, kResetCameraKey, defaults.ResetCamera);
    options.ShowAxes = file.readBool(kSettingsSection, kShowAxesKey, defaults.ShowAxes);
    options.FieldOfView = file.readInteger(kSettingsSection, kFieldOfViewKey, defaults.FieldOfView);
    options.FitOnOpen = file.readBool(kViewSection, kFitOnOpenKey, defaults.FitOnOpen);
    options.Wireframe = file.readBool(kViewSection, kWireframeKey, defaults.Wireframe);
    options.Lighting = file.readBool(kViewSection, kLightingKey, defaults.Lighting);
    options.Effects = file.readBool(kViewSection, kEffectsKey, defaults.Effects);
    options.Lightmaps = file.readBool(kViewSection, kLightmapsKey, defaults.Lightmaps);
    options.MissingChecker =
        file.readBool(kViewSection, kMissingCheckerKey, defaults.MissingChecker);
    options.Grid = file.readBool(kViewSection, kGridKey, defaults.Grid);
    options.Bones = file.readBool(kViewSection, kBonesKey, defaults.Bones);

    if (const std::optional<std::string> window = file.readValue(kViewSection, kWindowKey))
        read.Window = parseWindowSize(*window);

    // Each slot is tried, so an empty or missing one in the middle does not hide those after it;
    // the result closes the gaps and drops repeats.
    for (std::size_t i = 0; i < kMaxTextureFolders; ++i) {
        const std::string folder =
            file.readString(kPathSection, textureFolderKey(i), std::string());
        if (!folder.empty() && std::find(read.TextureFolders.begin(), read.TextureFolders.end(),
                                         folder) == read.TextureFolders.end())
            read.TextureFolders.push_back(folder);
    }
    for (std::size_t i = 0; i < kMaxRecentFiles; ++i) {
        // Uses readValue, which does not cut the text, so a long file name comes back whole.
        const std::optional<std::string> name = file.readValue(kRecentSection, recentKey(i));
        if (name && !name->empty() &&
            std::find(read.RecentFiles.begin(), read.RecentFiles.end(), *name) ==
                read.RecentFiles.end())
            read.RecentFiles.push_back(*name);
    }
    return read;
}
