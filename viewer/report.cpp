/*
 * Words the entries of a report, decides which are told at once, and works out the exit status of
 * a run. An entry carries a topic, a path and arguments but no sentence; entryWords builds the
 * text from them for the window or the command line, and tellEntry passes it to the message sink.
 * The exit status depends on the entries' kinds, topics and read statuses, not on their wording,
 * so changing a text cannot change it.
 */
#include "viewer/report.h"

#include "common/game_text.h"

bool Report::hasError() const {
    for (const ReportEntry& entry : Entries)
        if (entry.Kind == ReportKind::Error)
            return true;
    return false;
}

namespace {

// An argument the entry does not have reads as empty text, so an entry made with too few still
// gets its words.
std::string arg(const ReportEntry& entry, std::size_t index) {
    return index < entry.Args.size() ? entry.Args[index] : std::string();
}

UserMessage windowWords(const ReportEntry& entry) {
    switch (entry.Topic) {
    case ReportTopic::MotionFile:
        return {motionFileMessage(MessageWording::Window), {entry.Path, arg(entry, 0)}};
    case ReportTopic::FileNotFound:
        return {QT_TRANSLATE_NOOP("Messages", "Файл не найден: %1"), {entry.Path}};
    case ReportTopic::CannotOpen:
        return {QT_TRANSLATE_NOOP("Messages", "Не удалось открыть файл %1: %2"),
                {entry.Path, arg(entry, 0)}};
    case ReportTopic::NotAModel:
        return {QT_TRANSLATE_NOOP("Messages",
                                  "Файл %1 не является моделью .ogf: в начале нет заголовка версии 4"),
                {entry.Path}};
    case ReportTopic::LevelNotOpened:
        return {QT_TRANSLATE_NOOP("Messages", "Уровень %1 не открыт: %2"),
                {entry.Path, arg(entry, 0)}};
    // Asking for the command line's wording here is what ends the recursion: entryWords comes back
    // to windowWords for the window's wording alone.
    default:
        // The rest has no box of its own: told as the command line words it.
        return entryWords(entry, MessageWording::CommandLine);
    }
}

std::string pathAndArg(const ReportEntry& entry) {
    return entry.Path + ": " + arg(entry, 0);
}

} // namespace

UserMessage entryWords(const ReportEntry& entry, MessageWording wording) {
    if (wording == MessageWording::Window)
        return windowWords(entry);
    switch (entry.Topic) {
    case ReportTopic::FormatIdent:
    case ReportTopic::ReaderWarning:
    case ReportTopic::ShaderLibrary:
    case ReportTopic::AnimationWarning:
        return arg(entry, 0);
    case ReportTopic::MotionFile:
        return {motionFileMessage(MessageWording::CommandLine), {entry.Path, arg(entry, 0)}};
    case ReportTopic::LevelWarning:
    case ReportTopic::LevelNotOpened:
        return pathAndArg(entry);
    case ReportTopic::FileNotFound:
        return entry.Path + ": no such file";
    case ReportTopic::CannotOpen:
        return "cannot open " + pathAndArg(entry);
    case ReportTopic::NotAModel:
        return entry.Path + ": not an .ogf model (no header chunk of version 4)";
    case ReportTopic::NoMesh:
        return entry.Path + ": no mesh could be read";
    case ReportTopic::CannotWrite:
    case ReportTopic::NothingToWrite:
        return "cannot write " + pathAndArg(entry);
    case ReportTopic::OutputLost:
        return "cannot write to standard output";
    case ReportTopic::TextureMissing:
        // A path is added in brackets when there is one: file "a.dds", reason "not found" and path
        // "t/a.dds" give "texture a.dds: not found (t/a.dds)", if gameText leaves the name as it
        // is.
        return "texture " + gameText(arg(entry, 0)) + ": " + arg(entry, 1) +
               (entry.Path.empty() ? std::string() : " (" + entry.Path + ")");
    case ReportTopic::TextureWarning:
        return "texture " + gameText(arg(entry, 0)) + ": " + arg(entry, 1);
    case ReportTopic::NoModelInFolder:
        return entry.Path + ": no .ogf model in this folder";
    case ReportTopic::BatchFileFailed:
        return entry.Path + ": failed";
    case ReportTopic::Usage:
        return arg(entry, 0) + " (see 'moxtrel --help')";
    case ReportTopic::NoContext:
        return "no OpenGL context can be had: " + arg(entry, 0);
    }
    // Each topic of the enum returns from the switch above, which has no default; a topic added
    // later without a case ends here and shows its first argument.
    return arg(entry, 0);
}

std::string entryCaption(const ReportEntry& entry) {
    return entry.Topic == ReportTopic::FormatIdent ? "ident" : std::string();
}

const char* motionFileMessage(MessageWording wording) {
    return wording == MessageWording::Window
               ? QT_TRANSLATE_NOOP("Messages", "Не удалось открыть файл движений %1:\n%2")
               : "cannot open the motion file %1: %2";
}

// readerWarnings decides for ReaderWarning in either wording. Failures to open are told at once in
// the window alone, while a motion file's failure and an ident are told in both.
bool toldAtOnce(const ReportEntry& entry, MessageWording wording, bool readerWarnings) {
    switch (entry.Topic) {
    case ReportTopic::ReaderWarning:
        return readerWarnings;
    case ReportTopic::FormatIdent:
    case ReportTopic::MotionFile:
        return true;
    case ReportTopic::FileNotFound:
    case ReportTopic::CannotOpen:
    case ReportTopic::NotAModel:
    case ReportTopic::LevelNotOpened:
        return wording == MessageWording::Window;
    default:
        return false;
    }
}

// The caption picks the channel, not entry.Kind: an entry without one goes to showError even when
// it is a warning.
void tellEntry(const ReportEntry& entry, MessageWording wording, MessageSink& messages) {
    const std::string caption = entryCaption(entry);
    if (!caption.empty())
        messages.showPlain(caption, entryWords(entry, wording).render());
    else
        messages.showError(entryWords(entry, wording));
}

int exitStatusOf(const Report& report) {
    // The statuses from the gravest down.
    static const int kOrder[] = {kExitUsage,   kExitSoftware,   kExitNoInput,
                                 kExitIoError, kExitCantCreate, kExitDataError};
    // A lower rank is graver. A status outside kOrder gets 6, behind all the listed ones.
    const auto rank = [](int status) {
        for (int i = 0; i < 6; ++i)
            if (kOrder[i] == status)
                return i;
        return 6;
    };
    int status = 0;
    for (const ReportEntry& entry : report.Entries) {
        if (entry.Kind != ReportKind::Error)
            continue;
        // Errors whose topic has no case below keep this status, among them NotAModel, NoMesh,
        // NothingToWrite and BatchFileFailed.
        int own = kExitDataError;
        switch (entry.Topic) {
        case ReportTopic::FileNotFound:
        case ReportTopic::CannotOpen:
        case ReportTopic::NoModelInFolder:
            own = kExitNoInput;
            break;
        // A level that is absent or cannot be opened counts as missing input; one that was read
        // and then refused counts as bad data.
        case ReportTopic::LevelNotOpened:
            own = entry.Status == ReadStatus::NotFound || entry.Status == ReadStatus::CannotOpen
                      ? kExitNoInput
                      : kExitDataError;
            break;
        case ReportTopic::CannotWrite:
            own = kExitCantCreate;
            break;
        case ReportTopic::OutputLost:
            own = kExitIoError;
            break;
        case ReportTopic::Usage:
            own = kExitUsage;
            break;
        case ReportTopic::NoContext:
            own = kExitSoftware;
            break;
        default:
            break;
        }
        // The test for 0 lets the first error in, as 0 itself ranks 6. NoMesh (65, rank 5)
        // followed by FileNotFound (66, rank 2) gives 66, and a later CannotWrite (73, rank 4)
        // leaves it there.
        if (status == 0 || rank(own) < rank(status))
            status = own;
    }
    return status;
}
