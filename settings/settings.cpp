#include "settings/settings.h"

#include <cstring>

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

// An unreadable file reads like an empty one: every key gives its default.
IniFile loadOrEmpty(const std::string& settingsPath) {
    IniFile file;
    loadIniFile(settingsPath, file);
    return file;
}

} // namespace

std::string ReadTexturePath(const std::string& settingsPath) {
    return loadOrEmpty(settingsPath).readString(kPathSection, kTexturesKey, std::string());
}

RenderOptions ReadRenderOptions(const std::string& settingsPath) {
    const IniFile file = loadOrEmpty(settingsPath);
    const RenderOptions defaults;
    RenderOptions options;
    options.Blend = file.readBool(kSettingsSection, kBlendKey, defaults.Blend);
    options.NotEqual = file.readBool(kSettingsSection, kNotEqualKey, defaults.NotEqual);
    options.ResetCamera = file.readBool(kSettingsSection, kResetCameraKey, defaults.ResetCamera);
    options.ShowAxes = file.readBool(kSettingsSection, kShowAxesKey, defaults.ShowAxes);
    options.FieldOfView = file.readInteger(kSettingsSection, kFieldOfViewKey, defaults.FieldOfView);
    return options;
}

bool WriteRenderOptions(const std::string& settingsPath, const RenderOptions& options,
                        std::string& error) {
    IniFile file;
    // Starting from an empty text when the old one cannot be read would throw its other
    // sections away, so that is a failure; only a missing file starts empty.
    if (const int failure = loadIniFile(settingsPath, file); failure != 0) {
        error = "Unable to write to " + settingsPath + ": " + std::strerror(failure);
        return false;
    }
    file.writeBool(kSettingsSection, kBlendKey, options.Blend);
    file.writeBool(kSettingsSection, kNotEqualKey, options.NotEqual);
    file.writeBool(kSettingsSection, kResetCameraKey, options.ResetCamera);
    file.writeBool(kSettingsSection, kShowAxesKey, options.ShowAxes);
    file.writeInteger(kSettingsSection, kFieldOfViewKey, options.FieldOfView);
    return saveIniFile(settingsPath, file.text(), error);
}
