/*
 * Finds the settings file and the texture folders for the command line, and turns reports into
 * "moxtrel: " lines. The telling functions take a Report or build one of a single entry, word its
 * entries through entryWords and, where they return a status, take it from exitStatusOf, so
 * message and status come from the same entries. Text read from outside goes through printable
 * before it reaches the stream; usage lines are the exception.
 */
#include "cli/support.h"

#include "viewer/document.h"

#include "cli/options.h"
#include "settings/settings.h"
#include "settings/settings_location.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

std::string executableFolder() {
    std::error_code error;
    // The error_code form reports a failed read through error instead of throwing, so a missing
    // /proc ends in the "." fallback.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.empty())
        return ".";
    return executable.parent_path().string();
}

std::string settingsReadPath() {
    const SettingsLocation location =
        locateSettings(executableFolder(), currentSettingsEnvironment());
    return location.Found ? location.ReadPath : std::string();
}

SettingsRead readSettingsIfAny(const std::string& settingsPath) {
    if (settingsPath.empty()) {
        SettingsRead none;
        setFailure(none, ReadStatus::NotFound, "no settings file");
        return none;
    }
    return readSettings(settingsPath);
}

std::vector<std::string> chooseTextureFolders(const CliOptions& options,
                                              const std::string& settingsPath) {
    return chooseTextureFolders(options, readSettingsIfAny(settingsPath));
}

std::vector<std::string> chooseTextureFolders(const CliOptions& options,
                                              const SettingsRead& settings) {
    const std::string home = currentSettingsEnvironment().Home;
    std::vector<std::string> folders;
    const auto add = [&folders, &home](const std::string& folder) {
        // Expanded before the comparison, so with the home folder /home/u both "~/tex" and
        // "/home/u/tex" give one entry. The comparison is on plain text: two spellings of one
        // folder that still differ after expansion both stay.
        const std::string expanded = expandHome(folder, home);
        if (std::find(folders.begin(), folders.end(), expanded) == folders.end())
            folders.push_back(expanded);
    };
    for (const std::string& folder : options.TextureFolders)
        add(folder);
    // The single folder counts only when the list is empty; otherwise the list alone speaks for
    // the command line.
    if (options.TextureFolders.empty() && options.HaveTextureFolder)
        add(options.TextureFolder);
    // Added last, so a configured folder that was also given on the command line keeps its earlier
    // place.
    for (const std::string& folder : settings.TextureFolders)
        add(folder);
    return folders;
}

std::string modelProblem(bool modelHeader, int meshCount) {
    // Tested before the mesh count, since a file without the header usually has no meshes either
    // and this is the more telling reason.
    if (!modelHeader)
        return "not an .ogf model (no header chunk of version 4)";
    if (meshCount <= 0)
        return "no mesh could be read";
    return std::string();
}

int tellErrors(const Report& report, std::ostream& err) {
    for (const ReportEntry& entry : report) {
        if (entry.Kind != ReportKind::Error)
            continue;
        // A usage line quotes the command line as it was typed.
        const std::string words = entryWords(entry, MessageWording::CommandLine).render();
        err << "moxtrel: " << (entry.Topic == ReportTopic::Usage ? words : printable(words))
            << '\n';
    }
    // Taken from the whole report, including the entries that the loop passed over.
    return exitStatusOf(report);
}

int tellUsageError(const std::string& error, std::ostream& err) {
    Report report;
    report.add({ReportKind::Error, ReportTopic::Usage, {}, {error}});
    return tellErrors(report, err);
}

int tellNoContext(const std::string& why, std::ostream& err) {
    Report report;
    report.add({ReportKind::Error, ReportTopic::NoContext, {}, {why}});
    return tellErrors(report, err);
}

namespace {

bool onTopic(const ReportEntry& entry, std::initializer_list<ReportTopic> topics) {
    return std::find(topics.begin(), topics.end(), entry.Topic) != topics.end();
}

} // namespace

void tellEntries(const Report& report, std::initializer_list<ReportTopic> topics,
                 std::ostream& err) {
    for (const ReportEntry& entry : report)
        if (onTopic(entry, topics))
            err << "moxtrel: " << printable(entryWords(entry, MessageWording::CommandLine).render())
                << '\n';
}

void tellEntries(const Report& report, std::initializer_list<ReportTopic> topics,
                 StreamMessageSink& messages) {
    for (const ReportEntry& entry : report)
        if (onTopic(entry, topics))
            messages.warn(entryWords(entry, MessageWording::CommandLine).render());
}

int tellUnreadModel(const ModelRead& read, std::ostream& err) {
    // Data is dereferenced unchecked, so read must hold one. The document is built only on
    // failure, for its entries.
    if (read.Data->ok())
        return 0;
    return tellErrors(modelDocument(read).Entries, err);
}

std::string printable(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, a byte from 0x80 up would compare as negative and be escaped as a
        // control byte, breaking UTF-8 text.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            // Room for the backslash, the x, two hex digits and the closing zero: a newline
            // becomes \x0A.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        } else {
            text += c;
        }
    }
    return text;
}

void StreamMessageSink::showError(const UserMessage& message) {
    warn(message.render());
}

void StreamMessageSink::showPlain(const std::string& caption, const std::string& text) {
    warn(caption + ": " + text);
}

void StreamMessageSink::warn(const std::string& text) {
    // Kept as given; only the printed copy is escaped. The flush puts each line out at once, even
    // if the program ends abruptly later.
    m_messages.push_back(text);
    m_stream << "moxtrel: " << printable(text) << '\n' << std::flush;
}
