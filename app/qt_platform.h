#pragma once

#include "platform/file_dialog.h"
#include "platform/keyboard_source.h"
#include "platform/message_sink.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

// Message boxes owned by a window: modal, one OK button.
class QtMessageSink : public MessageSink {
public:
    explicit QtMessageSink(QWidget* owner = nullptr) : m_owner(owner) {}
    void showError(const UserMessage& message) override;
    void showPlain(const std::string& caption, const std::string& text) override;

private:
    QPointer<QWidget> m_owner;
};

// The file-open dialog: filter "Stalker Objects|*.ogf", default extension ogf, empty name; the
// Open Level dialog (a level's `level.geom` or `level` file, or its folder chosen or typed); the
// folder chooser; the save dialog for PNG images.
class QtFileDialog : public FileDialog {
public:
    explicit QtFileDialog(QWidget* owner = nullptr) : m_owner(owner) {}
    std::string askOpenFileName() override;
    std::string askOpenFileName(const std::string& startFolder) override;
    std::string askLevelFileName(const std::string& startFolder) override;
    std::string askFolder(const std::string& start) override;
    bool editFolders(std::vector<std::string>& folders) override;
    std::string askMotionFileName(const std::string& startFolder) override;
    std::string askExportFileName(const std::string& startFolder,
                                  const std::string& suggestedName) override;
    std::string askSaveFileName(const std::string& startFolder,
                                const std::string& suggestedName) override;

private:
    QPointer<QWidget> m_owner;
};

// The whole keyboard as a snapshot of DirectInput key codes, whatever widget has the focus: an
// application-wide event filter tracks presses and releases. Held keys are cleared when the
// application leaves the foreground, so no key stays down after its release was missed.
class QtKeyboardSource : public QObject, public KeyboardSource {
    Q_OBJECT
public:
    QtKeyboardSource();
    ~QtKeyboardSource() override;

    bool create() override;
    void acquire() override {}
    KeyReadResult readState(KeyboardSnapshot& state) override;
    void release() override;
    // Its snapshot is made from the key events themselves.
    bool changesArriveAsEvents() const override { return true; }

    // The DirectInput code of a Qt key event's key, or 0 when it has none.
    static int directInputCode(int qtKey, quint32 nativeScanCode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardSnapshot m_state{};
    bool m_created = false;
};
