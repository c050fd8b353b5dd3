#pragma once

#include "gamedata/game_tree.h"
#include "level/level_data.h"
#include "viewer/open_command.h"
#include "viewer/report.h"

#include <memory>
#include <string>

class ShaderLibrary;

// What a name the user gives stands for.
enum class DocumentKind {
    Nothing, // no such file or folder
    Model,   // a file to read as an .ogf model (whatever it turns out to hold)
    Level,   // a game level: its folder, or that folder's `level` or `level.geom`
    Folder,  // a folder that is no level (a batch walks it; read alone it does not open)
};

// The kind of what path names, decided once: by the name where it says enough (a level's folder
// or files, a folder, a missing name), otherwise by the content: a file whose first chunk is the
// four-byte header of a level's files, in a level's folder, is that level; any other file is a
// model. levelFolder, when given, receives the level's folder for a Level.
DocumentKind documentKindOf(const std::string& path, std::string* levelFolder = nullptr);

// A level read, before anything is bound.
struct LevelRead {
    std::string Folder;                    // the level's folder; empty when there is none
    std::shared_ptr<LevelData> Data;       // never null once read; Data->Status says how it went
    GameTree Tree;                         // the game tree the level lies in
    std::shared_ptr<const ShaderLibrary> Library; // its shaders.xr (the models' cache); may be null
    ReadStatus LibraryStatus;
};

// Whatever the user named, read once: its kind, the model or level read, and everything the
// reading had to say, in the order it happened.
struct OpenedDocument {
    DocumentKind Kind = DocumentKind::Nothing;
    std::string Path; // as the user named it
    ModelRead Model;  // Model, Folder and Nothing: the model read (its status says why not)
    LevelRead Level;  // Level only
    // The reader's notes ("ident"), its warnings on mesh blocks, a shaders.xr that could not be
    // used; an error when the model or level could not be read (a missing file, one that does
    // not open, no level at the name) or when a level read has nothing to draw (no level.geom:
    // LevelNotOpened with kLevelGeometryMissing; the level is still read and can be described).
    // A model that is no model or gave no mesh is reported
    // when it is bound (ViewerCore).
    Report Entries;

    bool read() const;
};

// What reading a model had to say, added to report: a missing file or one that does not open,
// else the reader's notes and warnings in the order met and a shader library not used.
void reportModelRead(const ModelRead& read, Report& report);

// A model read before, as the document openDocument would have made of it.
OpenedDocument modelDocument(ModelRead read);

// Opens whatever path names: decides its kind (documentKindOf), reads a model as readModel does
// or a level with its game tree and shader library (read through the same cache as the
// models'), and reports what happened. Binds nothing and tells nobody: front ends bind the
// document through ViewerCore::openDocument and render its report in their wording.
OpenedDocument openDocument(const std::string& path);
