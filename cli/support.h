#pragma once

#include "common/read_status.h"
#include "platform/message_sink.h"
#include "settings/settings.h"
#include "viewer/report.h"

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

struct CliOptions;
struct ModelRead;

// The folder of the running executable; the current folder when its path cannot be found.
// The line for a motion file given with --motions that does not open: %1 the file, %2 why.

std::string executableFolder();

// The config.cfg the settings are read from: beside the executable, the user's, or the installed
// default (settings/settings_location.h); empty when there is none anywhere.
std::string settingsReadPath();

// The texture folders of --info and --render, searched in this order after the model's own
// tree: every --textures as given, then the configured folders of settingsPath when that file
// exists ("textures", "textures2", ...), each once. A leading "~/" is the home folder.
std::vector<std::string> chooseTextureFolders(const CliOptions& options,
                                              const std::string& settingsPath);
// The same with the settings file read already.
std::vector<std::string> chooseTextureFolders(const CliOptions& options,
                                              const SettingsRead& settings);

// The settings file at settingsPath read once (readSettings); NotFound, with the defaults, when
// the path is empty (no settings file anywhere).
SettingsRead readSettingsIfAny(const std::string& settingsPath);

// Why a model file that was read is no success: not an .ogf model (no header chunk of version
// 4), or no mesh came out of it; empty when it gave meshes.
std::string modelProblem(bool modelHeader, int meshCount);

// Each error of report as a line on err in the command line's words ("moxtrel: FILE: no such
// file", "moxtrel: cannot open FILE: REASON", ...), escaped by printable but for a usage line,
// which quotes the command line as typed; returns the report's exit status
// (exitStatusOf), 0 when it holds no error.
int tellErrors(const Report& report, std::ostream& err);

// Each entry of report on one of topics as a line "moxtrel: WORDS" on err, in the command line's
// words and in the report's order.
void tellEntries(const Report& report, std::initializer_list<ReportTopic> topics,
                 std::ostream& err);

// The same on messages (StreamMessageSink::warn), so that they are kept as its messages too.
class StreamMessageSink;
void tellEntries(const Report& report, std::initializer_list<ReportTopic> topics,
                 StreamMessageSink& messages);

// A bad command line told on err as "moxtrel: ERROR (see 'moxtrel --help')"; returns its exit
// status (kExitUsage).
int tellUsageError(const std::string& error, std::ostream& err);
// No OpenGL context to be had, told on err with why; returns its exit status (kExitSoftware).
int tellNoContext(const std::string& why, std::ostream& err);

// 0 when the model file was read (the parse's status, Ok); otherwise why it was not, told on err
// by tellErrors, and its exit status (kExitNoInput).
int tellUnreadModel(const ModelRead& read, std::ostream& err);

// bytes with every control byte (below 0x20, and 0x7F) written as \xNN, other bytes as they
// are, so that a name from a file cannot drive the terminal it is printed on.
std::string printable(const std::string& bytes);

// Messages for a command line tool: each one becomes a line "moxtrel: TEXT" on the stream
// ("moxtrel: CAPTION: TEXT" for a captioned one), and is kept, without the program's name, in
// the order told.
class StreamMessageSink : public MessageSink {
public:
    explicit StreamMessageSink(std::ostream& stream) : m_stream(stream) {}
    void showError(const UserMessage& message) override;
    void showPlain(const std::string& caption, const std::string& text) override;
    // A warning of the tool's own, told the same way.
    void warn(const std::string& text);
    const std::vector<std::string>& messages() const { return m_messages; }

private:
    std::ostream& m_stream;
    std::vector<std::string> m_messages;
};
