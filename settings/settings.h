#pragma once

#include "common/read_status.h"
#include "settings/viewer_options.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The most files the recent list keeps: section "recent", keys "File1" (the most recent) to
// "File10".
constexpr std::size_t kMaxRecentFiles = 10;

// The texture folders searched in order after the model's own tree and --textures: section
// "path", key "textures" first, then "textures2" .. "textures16", one folder a line.
constexpr std::size_t kMaxTextureFolders = 16;

// The main window's size: section "view", key "Window". "WIDTHxHEIGHT" is a size in pixels (the
// window without its frame, each side 200 to 16384), "N%" a share of the screen's available
// area (10 to 100), centred. A missing key or one that reads as neither leaves the window at the
// size it is made with.
struct WindowSize {
    enum class Kind { Unset, Pixels, ScreenShare };
    Kind What = Kind::Unset;
    int Width = 0;   // Pixels
    int Height = 0;  // Pixels
    int Percent = 0; // ScreenShare
    bool operator==(const WindowSize& other) const {
        return What == other.What && Width == other.Width && Height == other.Height &&
               Percent == other.Percent;
    }
};
// The value as the key holds it; Unset for a text that is neither form.
WindowSize parseWindowSize(const std::string& text);

// The settings file read, once, with what the viewer takes from it. Every missing or unreadable
// key gives its default, and a file that is missing or cannot be read gives them all.
struct SettingsRead : ReadStatus {
    // Sections "settings" (Blend, NotEqual, ResetCamera, ShowAxes, FieldOfView) and "view"
    // (FitOnOpen, Wireframe, Lighting, Effects, MissingChecker, Grid, Bones), 0/1 like the check
    // boxes.
    ViewerOptions Options;
    // The non-empty values of the texture folder keys in key order, each once, at most 2047
    // characters each (the text as written; expandHome gives the folder it means).
    std::vector<std::string> TextureFolders;
    // The non-empty values of "File1".."File10" of section "recent", in key order, each once (the
    // first one stays).
    std::vector<std::string> RecentFiles;
    // Section "view", key "Window".
    WindowSize Window;
};

// Reads the settings file at settingsPath: Ok; NotFound ("No such file or directory") when there
// is none; CannotOpen when it cannot be read, Reason then errno-style text ("Is a directory",
// "Not a regular file" for a named pipe, a device or a socket, "Permission denied", ...), which
// the window shows in unreadableSettings. The file is opened at most once, never waiting on it:
// its kind is looked at before it is opened.
SettingsRead readSettings(const std::string& settingsPath);

// path with a leading "~/" (or the whole path "~") standing for the home folder; every other
// path, "~user/..." included, comes back unchanged, and so does every path when home is empty.
std::string expandHome(const std::string& path, const std::string& home);

// The list with file moved (or added) to its front, each name once, without empty names, cut to
// kMaxRecentFiles. An empty file name adds nothing.
std::vector<std::string> pushRecentFile(std::vector<std::string> list, const std::string& file);

// The save writes only the keys it changes: every other byte of the file stays, the file is
// replaced whole or not at all, a file that exists but cannot be read or that has no write
// permission for the caller is left as it is, and a failure returns false with "Unable to write
// to <path>: <reason>" in error. A value that starts or ends with a blank or is wrapped in a pair
// of quotes is written inside double quotes, so that it reads back the same.
// What a save changes; a member without a value leaves its keys alone.
struct SettingsChanges {
    // Section "path": "textures", "textures2".."texturesN" from the list's first folders,
    // skipping empty folders and repeats, at most kMaxTextureFolders. Keys of old entries past N
    // that are in the file are emptied, not removed. A folder holding a line break or longer than
    // 2047 characters (more than readSettings keeps) is refused and nothing is written.
    std::optional<std::vector<std::string>> TextureFolders;
    // Section "settings": "blend.Checked", "notequal.Checked", "Reset_Camera.Checked",
    // "Show_AXES.Checked", "FOV_Value.Value", in that order. Then section "view": "Fit_On_Open",
    // "Wireframe", "Lighting", "Effects", "Missing_Checker", "Grid", "Bones", each only when its
    // option is on or the key is in the
    // file already, so a file whose user never turned a view option on gets no "view" section.
    std::optional<ViewerOptions> Options;
    // Section "recent": "File1".."FileN" from the list's first names, skipping empty names, names
    // holding a line break (a line cannot keep them) and repeats, at most kMaxRecentFiles. Keys of
    // old entries past N that are in the file are emptied, not removed. An empty list adds no
    // section to a file that has none.
    std::optional<std::vector<std::string>> RecentFiles;
    // Section "view": "Window" as "WIDTHxHEIGHT" (pixels; other kinds write nothing).
    std::optional<WindowSize> Window;
};

// A save for a file read from one place and saved to another (the installed default and the
// user's own file). It starts from writePath's text when a file is there (an earlier save made
// it), else from readPath's text, so that the user's new file keeps the lines of the default;
// a missing readPath starts from an empty text. Folders missing on the way to writePath are
// made, with permissions 0700 (less the umask). A readPath that exists but cannot be read is a
// failure ("Unable to read <readPath>: <reason>"), and nothing is written. With readPath equal to
// writePath it is a plain save that also makes the missing folders. An empty writePath (no user
// folder could be named) fails with "Unable to write to config.cfg: no folder for the user's
// settings (HOME is not set)".
bool writeSettingsFrom(const std::string& readPath, const std::string& writePath,
                       const SettingsChanges& changes, std::string& error);
