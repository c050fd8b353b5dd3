#pragma once

#include <string>
#include <vector>

// The file dialogs the window's commands use.
class FileDialog {
public:
    virtual ~FileDialog() = default;
    // Shows the dialog modally with an empty file name. Returns the chosen name, or an empty
    // string when the user cancelled.
    virtual std::string askOpenFileName() = 0;
    // The same, starting in startFolder (a folder that is gone leaves the choice to the dialog).
    // A dialog that cannot start elsewhere asks as askOpenFileName() does.
    virtual std::string askOpenFileName(const std::string& startFolder) {
        (void)startFolder;
        return askOpenFileName();
    }
    // Shows a folder chooser modally, starting in start. Returns the chosen folder, or an empty
    // string when the user cancelled.
    virtual std::string askFolder(const std::string& start) {
        (void)start;
        return {};
    }
    // Shows the list of texture folders modally for editing (add, remove, reorder). Returns true
    // with the edited list in folders when the user accepted it, false (folders untouched) when
    // the user cancelled; a dialog that cannot edit always cancels.
    virtual bool editFolders(std::vector<std::string>& folders) {
        (void)folders;
        return false;
    }
    // Shows an open dialog for a level's level.geom file (filter "*.geom"), starting in
    // startFolder. Returns the chosen name, or an empty string when the user cancelled; a dialog
    // that cannot always cancels.
    virtual std::string askLevelFileName(const std::string& startFolder) {
        (void)startFolder;
        return {};
    }
    // Shows an open dialog for an .omf motion file, starting in startFolder. Returns the chosen
    // name, or an empty string when the user cancelled; a dialog that cannot always cancels.
    virtual std::string askMotionFileName(const std::string& startFolder) {
        (void)startFolder;
        return {};
    }
    // Shows a save dialog for a PNG image modally, starting in startFolder with suggestedName
    // filled in. Returns the chosen name (".png" added when it has no suffix), or an empty string
    // when the user cancelled; a dialog that cannot save always cancels.
    virtual std::string askSaveFileName(const std::string& startFolder,
                                        const std::string& suggestedName) {
        (void)startFolder;
        (void)suggestedName;
        return {};
    }
    // Shows a save dialog for a glTF export (.glb or .gltf) modally, starting in startFolder with
    // suggestedName filled in. Returns the chosen name (".glb" added when it has no suffix), or an
    // empty string when the user cancelled; a dialog that cannot save always cancels.
    virtual std::string askExportFileName(const std::string& startFolder,
                                          const std::string& suggestedName) {
        (void)startFolder;
        (void)suggestedName;
        return {};
    }
};
