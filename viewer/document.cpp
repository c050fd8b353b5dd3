#include "viewer/document.h"

#include "gamedata/shader_library.h"
#include "ogf/ogf_parse.h"
#include "viewer/mesh_draw_modes.h"

#include <sys/stat.h>


namespace {

bool endsWithOgf(const std::string& path) {
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".ogf";
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

DocumentKind documentKindOf(const std::string& path, std::string* levelFolder) {
    std::string folder = levelFolderOf(path);
    struct stat info {};
    const bool exists = !path.empty() && ::stat(path.c_str(), &info) == 0;
    if (folder.empty() && exists && S_ISREG(info.st_mode) && !endsWithOgf(path) &&
        startsLikeLevelFile(path))
        folder = levelFolderOf(folderOf(path));
    if (!folder.empty()) {
        if (levelFolder)
            *levelFolder = folder;
        return DocumentKind::Level;
    }
    if (!exists)
        return DocumentKind::Nothing;
    return S_ISDIR(info.st_mode) ? DocumentKind::Folder : DocumentKind::Model;
}

bool OpenedDocument::read() const {
    if (Kind == DocumentKind::Level)
        return Level.Data && Level.Data->ok();
    return Model.Data && Model.Data->ok();
}

void reportModelRead(const ModelRead& read, Report& report) {
    const OgfModelData& data = *read.Data;
    switch (data.Status) {
    case ReadStatus::Ok:
        break;
    case ReadStatus::NotFound:
        report.add({ReportKind::Error, ReportTopic::FileNotFound, read.Path, {}, data.Status});
        return;
    default:
        report.add({ReportKind::Error, ReportTopic::CannotOpen, read.Path, {data.Reason},
                    data.Status});
        return;
    }
    // The reader's reports as it met them: a note for each unknown vertex format, and each
    // other refused mesh and each warning in words.
    const std::vector<OgfFormatIdent> idents = ogfFormatIdents(data);
    std::size_t ident = 0;
    for (std::size_t i = 0; i < data.Reports.size(); ++i) {
        if (ident < idents.size() && idents[ident].Report == i)
            report.add({ReportKind::Note, ReportTopic::FormatIdent, read.Path,
                        {idents[ident++].Text}});
        const std::string text = ogfReportText(data.Reports[i]);
        if (!text.empty())
            report.add({ReportKind::Warning, ReportTopic::ReaderWarning, read.Path, {text}});
    }
    const std::string library = shaderLibraryWarning(read);
    if (!library.empty())
        report.add({ReportKind::Warning, ReportTopic::ShaderLibrary, read.Path, {library}});
}

OpenedDocument openDocument(const std::string& path) {
    OpenedDocument document;
    document.Path = path;
    std::string folder;
    document.Kind = documentKindOf(path, &folder);
    if (document.Kind != DocumentKind::Level) {
        document.Model = readModel(path);
        reportModelRead(document.Model, document.Entries);
        return document;
    }
    LevelRead& level = document.Level;
    level.Folder = folder;
    level.Data = std::make_shared<LevelData>(readLevelFolder(folder));
    const LevelData& data = *level.Data;
    if (!data.ok()) {
        document.Entries.add({ReportKind::Error, ReportTopic::LevelNotOpened, path, {data.Reason},
                              data.Status});
        return document;
    }
    for (const std::string& warning : data.Warnings) {
        // A level without level.geom has nothing to draw: the error below says so, once.
        if (data.GeometryMissing && warning == kLevelGeometryMissing)
            continue;
        document.Entries.add({ReportKind::Warning, ReportTopic::LevelWarning, path, {warning}});
    }
    // Its `level` file alone is read and described, but there is nothing to draw or write: the
    // level is told as one that cannot be read, in that shape, and fails the run (65).
    if (data.GeometryMissing)
        document.Entries.add({ReportKind::Error, ReportTopic::LevelNotOpened, path,
                              {kLevelGeometryMissing}, ReadStatus::Malformed});
    level.Tree = findLevelGameTree(folder);
    // A library that cannot be read leaves the shaders classed by their names.
    level.Library = readShaderLibrary(level.Tree, level.LibraryStatus);
    return document;
}

OpenedDocument modelDocument(ModelRead read) {
    OpenedDocument document;
    document.Kind = DocumentKind::Model;
    document.Path = read.Path;
    document.Model = std::move(read);
    reportModelRead(document.Model, document.Entries);
    return document;
}
