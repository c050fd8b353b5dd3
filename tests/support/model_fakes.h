#pragma once

#include "input/camera_state.h"
#include "scene/texture_provider.h"
#include "platform/file_dialog.h"
#include "platform/message_sink.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// A camera as the assertions print it, every value in the order of CameraState.
inline void PrintTo(const CameraState& c, std::ostream* out) {
    *out << "{Zoom " << c.Zoom << ", OrbitPitch " << c.OrbitPitch << ", OrbitYaw " << c.OrbitYaw
         << ", PanX " << c.PanX << ", PanZ " << c.PanZ << ", ModelYaw " << c.ModelYaw
         << ", CameraLift " << c.CameraLift << "}";
}

// Every value of a within tolerance of b's (a NaN is near nothing).
inline bool camerasNear(const CameraState& a, const CameraState& b, float tolerance) {
    const auto near = [tolerance](float x, float y) { return std::fabs(x - y) <= tolerance; };
    return near(a.Zoom, b.Zoom) && near(a.OrbitPitch, b.OrbitPitch) &&
           near(a.OrbitYaw, b.OrbitYaw) && near(a.PanX, b.PanX) && near(a.PanZ, b.PanZ) &&
           near(a.ModelYaw, b.ModelYaw) && near(a.CameraLift, b.CameraLift);
}

// A texture folder in memory: the names in Available load, as the GL names given with them;
// every other name fails. Each request is recorded as (root, file name with ".dds").
class FakeTextureProvider : public TextureProvider {
public:
    void setRoot(const std::string& folder) override { Root = folder; }
    std::uint32_t meshTexture(const std::string& textureName) override {
        const std::string fileName = textureName + ".dds";
        Requests.emplace_back(Root, fileName);
        if (OnRequest) {
            OnRequest();
        }
        const auto found = Available.find(fileName);
        return found == Available.end() ? 0 : found->second;
    }
    void releaseAll() override { ++ReleaseAllCalls; }

    std::string Root;
    std::map<std::string, std::uint32_t> Available;
    int ReleaseAllCalls = 0;
    std::vector<std::pair<std::string, std::string>> Requests;
    std::function<void()> OnRequest; // runs inside each request, to look at the caller's state
};

struct RecordedMessage {
    bool Error; // showError rather than showPlain
    std::string Caption;
    std::string Text; // arguments in place
    std::string Note; // the second paragraph, arguments in place
    bool operator==(const RecordedMessage& other) const {
        return Error == other.Error && Caption == other.Caption && Text == other.Text;
    }
};

class RecordingMessageSink : public MessageSink {
public:
    void showError(const UserMessage& message) override {
        Messages.push_back({true, "Ошибка!", UserMessage::fill(message.Text, message.Args),
                            UserMessage::fill(message.Note, message.NoteArgs)});
    }
    void showPlain(const std::string& caption, const std::string& text) override {
        Messages.push_back({false, caption, text, {}});
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const RecordedMessage& message : Messages)
            out.push_back(message.Text);
        return out;
    }
    std::vector<RecordedMessage> Messages;
};

// A dialog that answers with a fixed name; an empty name is a cancel.
class FakeFileDialog : public FileDialog {
public:
    explicit FakeFileDialog(std::string answer = {}) : m_answer(std::move(answer)) {}
    std::string askOpenFileName() override {
        ++Asked;
        return m_answer;
    }
    std::string askOpenFileName(const std::string& startFolder) override {
        OpenStarts.push_back(startFolder);
        return askOpenFileName();
    }
    std::string askSaveFileName(const std::string& startFolder,
                                const std::string& suggestedName) override {
        SaveAsked.emplace_back(startFolder, suggestedName);
        return SaveAnswer;
    }
    std::string askExportFileName(const std::string& startFolder,
                                  const std::string& suggestedName) override {
        ExportAsked.emplace_back(startFolder, suggestedName);
        return ExportAnswer;
    }
    std::string askFolder(const std::string& start) override {
        FolderStarts.push_back(start);
        return FolderAnswer;
    }
    bool editFolders(std::vector<std::string>& folders) override {
        FoldersShown.push_back(folders);
        if (!FoldersAnswer)
            return false;
        folders = *FoldersAnswer;
        return true;
    }
    std::string askMotionFileName(const std::string& startFolder) override {
        MotionStarts.push_back(startFolder);
        return MotionAnswer;
    }
    std::string askLevelFileName(const std::string& startFolder) override {
        LevelStarts.push_back(startFolder);
        return LevelAnswer;
    }
    std::vector<std::string> LevelStarts;
    std::string LevelAnswer;
    void setAnswer(std::string answer) { m_answer = std::move(answer); }
    std::string MotionAnswer;              // the motion dialog's answer; empty: cancelled
    std::vector<std::string> MotionStarts; // where each motion dialog started
    int Asked = 0;
    std::string FolderAnswer;              // the folder chooser's answer; empty: cancelled
    std::vector<std::string> FolderStarts; // where each folder chooser started
    std::vector<std::string> OpenStarts;   // where each open dialog given a folder started
    std::string SaveAnswer;                // the save dialog's answer; empty: cancelled
    std::optional<std::vector<std::string>> FoldersAnswer; // the folder list's; none: cancelled
    std::vector<std::vector<std::string>> FoldersShown;    // the list each edit started with
    std::vector<std::pair<std::string, std::string>> SaveAsked; // (start folder, suggested name)
    std::string ExportAnswer; // the export dialog's answer; empty: cancelled
    std::vector<std::pair<std::string, std::string>> ExportAsked; // (start folder, suggested name)

private:
    std::string m_answer;
};
