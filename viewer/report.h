#pragma once

#include "common/read_status.h"
#include "platform/message_sink.h"

#include <string>
#include <vector>

// The exit statuses of the command line (sysexits.h values).
constexpr int kExitUsage = 64;      // EX_USAGE: a bad command line
constexpr int kExitDataError = 65;  // EX_DATAERR: not an .ogf model, or no mesh in it
constexpr int kExitNoInput = 66;    // EX_NOINPUT: the model file is missing or unreadable
constexpr int kExitSoftware = 70;   // EX_SOFTWARE: no OpenGL context could be had
constexpr int kExitCantCreate = 73; // EX_CANTCREAT: the image could not be written
constexpr int kExitIoError = 74;    // EX_IOERR: standard output could not be written

// Whose words a report is told in: the window's (Russian message ids, shown in the user's
// language, in boxes) or the command line's (English lines on stderr).
enum class MessageWording { Window, CommandLine };

// How much an entry weighs: a note (the reader's "ident" of an unknown vertex format), a warning
// (something was left out or changed, the rest is there), an error (the thing named is not
// there, not what it should be, or could not be written).
enum class ReportKind { Note, Warning, Error };

// What an entry is about; it picks the words and, for an error, the exit status.
enum class ReportTopic {
    FormatIdent,      // Args[0]: the unknown vertex format, in decimal
    ReaderWarning,    // Args[0]: a mesh block the model reader refused or changed, in its words
    ShaderLibrary,    // Path: the model; Args[0]: why its game tree's shaders.xr is not used
    AnimationWarning, // Args[0]: what the bones' and motions' reader passed over
    MotionFile,       // Path: a motion file that does not open; Args[0]: why
    LevelWarning,     // Path: the level; Args[0]: what its reader passed over
    FileNotFound,     // Path: a model file that is not there
    CannotOpen,       // Path: a file that is there but cannot be read; Args[0]: why
    NotAModel,        // Path: a file read that holds no model header
    NoMesh,           // Path: a model that gave no mesh
    LevelNotOpened,   // Path: as the user named the level; Args[0]: why; Status: how it failed
    CannotWrite,      // Path: an output that could not be written; Args[0]: why
    NothingToWrite,   // Path: an output the input gives nothing to fill; Args[0]: why
    OutputLost,       // standard output could not be written
    TextureMissing,   // Path: where it was looked for, if anywhere; Args[0]: the texture's file
                      // name as the model gives it (".dds" added); Args[1]: why it did not load
    TextureWarning,   // Args[0]: the texture's file name as the model gives it; Args[1]: what
                      // was changed or passed over in loading it
    NoModelInFolder,  // Path: a folder given to a batch that holds no model; an error when the
                      // batch has no model at all
    BatchFileFailed,  // Path: a file of a batch that failed, whatever the reason (its own lines
                      // told it); the batch fails as its input does (65)
    Usage,            // Args[0]: what is wrong with the command line
    NoContext,        // Args[0]: why no OpenGL context could be had
};

// One thing that happened while a document was opened or written.
struct ReportEntry {
    ReportEntry() = default;
    ReportEntry(ReportKind kind, ReportTopic topic, std::string path = {},
                std::vector<std::string> args = {}, ReadStatus::Code status = ReadStatus::Ok)
        : Kind(kind), Topic(topic), Path(std::move(path)), Args(std::move(args)), Status(status) {}

    ReportKind Kind = ReportKind::Note;
    ReportTopic Topic = ReportTopic::FormatIdent;
    std::string Path; // the file or folder it concerns; empty when none
    std::vector<std::string> Args;
    ReadStatus::Code Status = ReadStatus::Ok; // for a read that failed, how
};

// Everything that happened, in the order it happened.
struct Report {
    std::vector<ReportEntry> Entries;

    void add(ReportEntry entry) { Entries.push_back(std::move(entry)); }
    void append(const Report& other) {
        Entries.insert(Entries.end(), other.Entries.begin(), other.Entries.end());
    }
    bool hasError() const;
    std::vector<ReportEntry>::const_iterator begin() const { return Entries.begin(); }
    std::vector<ReportEntry>::const_iterator end() const { return Entries.end(); }
};

// The entry in wording: the window's Russian message id with its arguments (shown translated),
// or the command line's English line without the program's name. A note is its text alone, its
// caption given by entryCaption.
UserMessage entryWords(const ReportEntry& entry, MessageWording wording);
// The caption a note is told under ("ident"); empty for warnings and errors.
std::string entryCaption(const ReportEntry& entry);
// Whether an entry is told the moment it happens in that wording: the window boxes what a user
// must see at once; the command line tells reads and writes itself, after the fact, and leaves
// the reader's own warnings to --info.
// With readerWarnings (--info) the model reader's warnings are told as they happen too.
bool toldAtOnce(const ReportEntry& entry, MessageWording wording, bool readerWarnings = false);
// The words for a motion file that does not open: %1 the file, %2 why, in that wording.
const char* motionFileMessage(MessageWording wording);

// The entry told on messages in wording: a note as a captioned plain box, the rest as errors.
void tellEntry(const ReportEntry& entry, MessageWording wording, MessageSink& messages);

// The exit status of a command whose run was reported, from its errors (warnings and notes never
// fail a run), the gravest deciding: 64 for a bad command line, then 70 when no OpenGL context
// could be had, then 66 when the input is missing or unreadable (a level that
// is not there or does not open, a batch with no model), then 74 when standard output could not be written, then 73
// when an output file could not be written, then 65 when the input is no model, gave no mesh,
// nothing to write, or is a level refused or malformed; 0 when there is no error.
int exitStatusOf(const Report& report);
