#pragma once

#include "app/frame_timer.h"
#include "input/camera_state.h"
#include "input/keyboard.h"
#include "settings/settings_location.h"
#include "viewer/viewer_core.h"

#include <QMainWindow>
#include <memory>
#include <string>

class IdleLoop;
class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;
class RollupBar;
class RollupSection;
class SpinEdit;
class TRenderGLPanel;
class FileDialog;
class KeyboardSource;
class MessageSink;
class QtMessageSink;
class QtFileDialog;
class QtKeyboardSource;

// What the main window needs from outside; a test replaces any of the platform pieces.
struct AppServices {
    // config.cfg, read and saved in place; when empty, Settings says where the settings are.
    std::string SettingsPath;
    SettingsLocation Settings;      // where the installed viewer found its settings
    std::string Home;               // the home folder a leading "~/" stands for
    bool HaveTextureFolder = false; // --textures: this run's texture folder, not saved
    std::string TextureFolder;
    MessageSink* Messages = nullptr;    // Qt message boxes when null
    FileDialog* Dialog = nullptr;       // the Qt file dialog when null
    KeyboardSource* Keyboard = nullptr; // the Qt keyboard source when null
};

// How start-up ended.
struct StartupResult {
    bool Run = true; // false: the process ends with ExitCode, the window never shown
    int ExitCode = 0;
};

// The main window: its layout, and the handlers that translate Qt events into calls of the core.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(AppServices services);
    ~TMainForm() override;

    // Start-up, before the window is shown.
    StartupResult FormCreate();
    // Writes the settings; runs once, whichever way the window is closed.
    void FormClose();
    // Releases what start-up created, in order: timer, keyboard, GL context.
    void FormDestroy();

    // The frame timer's events.
    void TimerRender();
    void TimerAppIdle();

    // Commands.
    void OpenModelClick();
    void Button1Click() { OpenModelClick(); }
    void Button3Click();
    void exit1Click();
    void toCenter1Click();
    void ResetCamera1Click();
    void defZoom1Click();
    void blendClick();
    void notequalClick();
    void FOV_ValueChange();
    void FormResize();
    // File > "Texture Folder…": the folder is saved and used from the next Open on.
    void TextureFolder1Click();

    // Opens a file as the Open command does after its dialog.
    void openModelFile(const std::string& fileName);

private:
    AppServices m_services;
    std::unique_ptr<QtMessageSink> m_ownMessages;
    MessageSink* m_messages = nullptr;

public:
    // The viewer core, and the state it shares with the handlers.
    ViewerCore Core;
    ViewerState& Viewer = Core.Viewer;
    CameraState& Camera = Core.Camera;
    PointerState& Pointer = Core.Pointer;
    KeyboardState Keyboard;
    std::unique_ptr<TPowerTimer> FrameTimer;

    // Controls, by their layout names.
    TRenderGLPanel* RenderPanel = nullptr;
    QWidget* RenderPanelContainer = nullptr;
    RollupBar* PanelBar = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QCheckBox* blend = nullptr;
    QCheckBox* notequal = nullptr;
    QCheckBox* Reset_Camera = nullptr;
    QCheckBox* Show_AXES = nullptr;
    SpinEdit* FOV_Value = nullptr;
    QAction* OpenModel = nullptr;
    QAction* TextureFolder1 = nullptr;
    QAction* exit1 = nullptr;
    QAction* toCenter1 = nullptr;
    QAction* ResetCamera1 = nullptr;
    QAction* defZoom1 = nullptr;

    bool closed() const { return m_closed; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void arrangeBeforeShow();
    void bindCommands();
    void applySavedOptions();
    // Saves changes where the settings are kept; false with the reason in error.
    bool saveSettings(const SettingsChanges& changes, std::string& error);

    std::unique_ptr<QtFileDialog> m_ownDialog;
    std::unique_ptr<QtKeyboardSource> m_ownKeyboard;
    FileDialog* m_dialog = nullptr;
    KeyboardSource* m_keyboard = nullptr;
    SettingsLocation m_settings;
    std::unique_ptr<IdleLoop> m_idleLoop;
    bool m_closed = false;
    bool m_destroyed = false;
    bool m_shownOnce = false;
};
