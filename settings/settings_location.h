#pragma once

#include "platform/message_sink.h"

#include <string>

// Where config.cfg is read from and saved to, and whether it can be read at all.

// The environment values the lookup depends on, passed in so that the lookup itself reads no
// global state.
struct SettingsEnvironment {
    std::string XdgConfigHome; // $XDG_CONFIG_HOME; empty when unset
    std::string Home;          // $HOME; empty when unset
};

// The running process's values. XdgConfigHome is $XDG_CONFIG_HOME as it is (empty when unset).
// Home is $HOME; when that is unset or empty, the home folder of the effective user's account
// entry, or empty when there is none either.
SettingsEnvironment currentSettingsEnvironment();

struct SettingsLocation {
    enum Kind {
        Portable,         // config.cfg beside the executable: read and saved there
        User,             // the user's own file: read and saved there
        InstalledDefault, // the installed default: read there, saved to the user's file
    };

    bool Found = false;    // false: no config.cfg anywhere; the paths are then empty
    std::string ReadPath;  // the file the settings are read from
    std::string WritePath; // the file they are saved to; empty when no user folder can be named
    Kind Place = Portable;
};
// After a successful save the settings are at WritePath; what is read again is read from there.

// The user's own settings file: $XDG_CONFIG_HOME/moxtrel/config.cfg, or
// $HOME/.config/moxtrel/config.cfg when XDG_CONFIG_HOME is empty or not an absolute path.
// Empty when neither gives an absolute folder.
std::string userSettingsPath(const SettingsEnvironment& env);

// Looks for config.cfg in this order and takes the first place where something other than a
// folder is (a file, a link to one, a named pipe, ...; whether it can be read is
// readSettings' business, and a place that cannot even be looked at counts too, so that
// its fault is shown instead of another file being used in silence):
//   1. executableDir/config.cfg                      -> Portable, read and saved there;
//   2. userSettingsPath(env)                         -> User, read and saved there;
//   3. executableDir/../share/moxtrel/config.cfg     -> InstalledDefault, read there and saved
//      to userSettingsPath(env) (WritePath empty when there is none).
// A folder named config.cfg, a dangling link or nothing at all passes on to the next place;
// when none is left, Found is false. An empty executableDir means the current folder.
SettingsLocation locateSettings(const std::string& executableDir, const SettingsEnvironment& env);

// The message shown when config.cfg exists but cannot be read, with the reason given by
// readSettings: "Не удалось прочитать файл настроек config.cfg: <reason>".
std::string unreadableSettingsMessage(const std::string& reason);
// The same as the message box shows it, in the user's language.
UserMessage unreadableSettings(const std::string& reason);
