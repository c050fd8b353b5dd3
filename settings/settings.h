#pragma once

#include <string>

// The range of the field of view the spin edit keeps, in degrees.
constexpr int kFieldOfViewMinimum = 1;
constexpr int kFieldOfViewMaximum = 178;

// The render options kept in section "settings" of config.cfg, with their defaults, which are
// also the controls' states in the window's layout.
struct RenderOptions {
    bool Blend = false;      // "blend.Checked"
    bool NotEqual = false;   // "notequal.Checked"
    bool ResetCamera = true; // "Reset_Camera.Checked"
    bool ShowAxes = true;    // "Show_AXES.Checked"
    int FieldOfView = 85;    // "FOV_Value.Value", unclamped as read
};

// Section "path", key "textures"; empty when the file, section or key is missing. At most 2047
// characters are kept.
std::string ReadTexturePath(const std::string& settingsPath);

// Section "settings"; each missing or unreadable key gives its default.
RenderOptions ReadRenderOptions(const std::string& settingsPath);

// Writes the five keys of section "settings" in their order and leaves every other byte of the
// file as it was. The file is replaced whole or not at all. Returns false with a reason in error
// when it could not be written; the old file is then untouched.
bool WriteRenderOptions(const std::string& settingsPath, const RenderOptions& options,
                        std::string& error);
