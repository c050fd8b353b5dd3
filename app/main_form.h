#pragma once

#include "app/frame_timer.h"
#include "input/camera_state.h"
#include "input/keyboard.h"
#include "settings/settings.h"
#include "settings/settings_location.h"
#include "viewer/viewer_core.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IdleLoop;
class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTreeWidget;
class QSlider;
class QStyle;
class QFileSystemWatcher;
class QLabel;
class QMenu;
class QMimeData;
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
    std::string Pictures;           // the user's Pictures folder; the desktop's when empty
    bool HaveTextureFolder = false; // --textures: this run's texture folders, not saved
    std::string TextureFolder;      // the first --textures
    std::vector<std::string> TextureFolders; // every --textures; empty: TextureFolder alone
    std::vector<std::string> MotionFiles; // --motions: added to every model opened
    std::vector<std::string> WithFiles;   // --with: added beside the first model opened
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
    // The viewer's options as the controls show them: the "Settings" section's check boxes and
    // spin edit (its value as read from its text), the View menu's checked commands. The same as
    // Core.options(), but for an empty spin edit, which reads 1 and leaves the angle in effect.
    ViewerOptions controlOptions() const;
    // Releases what start-up created, in order: timer, keyboard, GL context.
    void FormDestroy();

    // The frame timer's events.
    void TimerRender();
    void TimerAppIdle();
    // What is shown changed outside a pass (a command, an option, an Open): the next pass draws
    // it, waking the loop if it rests.
    void redraw();
    // Whether the idle loop rests, drawing nothing until something changes.
    bool idleResting() const;

    // Commands.
    void OpenModelClick();
    void Button1Click() { OpenModelClick(); }
    // "Open .GEOM model" and File > "Open Level…": a level.geom file, then its folder's level.
    void OpenLevelClick();
    void Button2Click() { OpenLevelClick(); }
    void Button3Click();
    void exit1Click();
    void toCenter1Click();
    void ResetCamera1Click();
    void defZoom1Click();
    void blendClick();
    void notequalClick();
    void FOV_ValueChange();
    void FormResize();
    // File > "Texture Folders…": the configured folders are edited in a list, saved, and used
    // from the next Open on.
    void TextureFolders1Click();
    // File > "Reload" (F5): the current file opened again, as the Open command opens it.
    void Reload1Click();
    // File > "Next Model" (Page Down), "Previous Model" (Page Up): the next or previous .ogf file
    // of the current file's folder, in name order, wrapping around.
    void NextModel1Click();
    void PreviousModel1Click();
    // File > "Save Image…" (Ctrl+S): the picture of the next frame, as a PNG file.
    void SaveImage1Click();
    // File > "Export…" (Ctrl+E): the model shown, in its pose and with the options it is shown
    // with, as glTF 2.0 (.glb, or .gltf with its files beside it).
    void ExportModel1Click();
    // File > "Export Listed Motions…": the same, with only the motions the motions list shows
    // (its filter decides) as animations.
    void ExportListedMotions1Click();
    // View > "Fit to Model" (F), "Fit on open", "Wireframe" (W), "Lighting" (L).
    void FitToModel1Click();
    void FitOnOpen1Click();
    void Wireframe1Click();
    void Lighting1Click();
    // View > "Effects": effect meshes (light cones, laser rays, reticles) drawn, additive.
    void Effects1Click();
    void Lightmaps1Click();
    // File > "Open Motions…": the motions of an .omf file added to the model's.
    void OpenMotions1Click();
    // View > "Bones" (B): the skeleton drawn over the model.
    void Bones1Click();
    // View > "Grid" (G), "Checker for Missing Textures".
    void Grid1Click();
    void MissingChecker1Click();
    // View > "Front" (1), "Back" (2), "Left" (3), "Right" (4), "Top" (5).
    void lookFromClick(NamedView view);
    // View > "Full Screen" (F11): the window fills the screen, or leaves it.
    void FullScreen1Click();
    // File > "Add Model…": another model shown beside the model (a HUD's weapon beside the
    // hands); also --with.
    void AddModel1Click();
    void addModelFile(const std::string& fileName);
    // The "shown models" section's remove button of row `row` (0: the model itself, which
    // removes them all as Close All does).
    void removeShownModel(int row);
    // The motions' filter and order as the controls say: the rows shown.
    void applyMotionFilter();
    // The export of both commands: every motion (onlyMotions null) or those named.
    void exportShown(const std::vector<std::string>* onlyMotions);
    // The "motions" section: a motion chosen in the list (-1: none, the stored pose), Play/Pause
    // (Space on the view), the time slider moved, a speed chosen, loop on or off.
    void chooseMotion(int motion);
    void PlayPauseClick();
    void TimeSliderMoved(int position);
    void SpeedChoiceChange(int index);
    void LoopClick();
    // Steps of the time slider per frame of a motion.
    static constexpr int kSliderStepsPerFrame = 10;

    // Opens a file as the Open command does after its dialog; so do File > "Recent", a file
    // dropped on the window, Reload, Next and Previous Model and a reload after a change on disk.
    void openModelFile(const std::string& fileName);
    // Runs at each mesh a load reads, while the load goes on (for tests).
    std::function<void()> WhileLoading;
    bool loading() const { return m_loading; }
    // Where Save Image's dialog starts: the first of candidates that is a folder and lies in no
    // game tree (under a "gamedata" folder, or in one of gameFolders); empty when none does.
    static std::string saveImageFolder(const std::vector<std::string>& candidates,
                                       const std::vector<std::string>& gameFolders);
    static bool inGameTree(const std::string& folder, const std::vector<std::string>& gameFolders);
    // The recent files, the most recent first, as they will be saved at close.
    const std::vector<std::string>& recentFiles() const { return m_recent; }
    // Builds File > "Recent" anew: one item per file, greyed when the file is gone.
    void updateRecentMenu();
    // Whether mime holds a file to open, and opening the first one; for drops on the window and
    // on its render panel.
    static std::string droppedFile(const QMimeData* mime);
    bool dropFile(const QMimeData* mime);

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
    QMenu* Recent1 = nullptr;
    QAction* Reload1 = nullptr;
    QAction* NextModel1 = nullptr;
    QAction* PreviousModel1 = nullptr;
    QAction* SaveImage1 = nullptr;
    QAction* ExportModel1 = nullptr;
    QAction* ExportListedMotions1 = nullptr;
    QAction* TextureFolders1 = nullptr;
    QAction* exit1 = nullptr;
    QAction* toCenter1 = nullptr;
    QAction* ResetCamera1 = nullptr;
    QAction* defZoom1 = nullptr;
    QAction* FitToModel1 = nullptr;
    QAction* FitOnOpen1 = nullptr;
    QAction* Wireframe1 = nullptr;
    QAction* Lighting1 = nullptr;
    QAction* Effects1 = nullptr;
    QAction* Lightmaps1 = nullptr;
    QAction* OpenLevel1 = nullptr;
    QAction* OpenMotions1 = nullptr;
    QAction* Bones1 = nullptr;
    QAction* Grid1 = nullptr;
    QAction* MissingChecker1 = nullptr;
    QAction* Front1 = nullptr;
    QAction* Back1 = nullptr;
    QAction* Left1 = nullptr;
    QAction* Right1 = nullptr;
    QAction* Top1 = nullptr;
    QAction* FullScreen1 = nullptr;
    QAction* AddModel1 = nullptr;
    QLabel* EmptyHint = nullptr; // over the view while no model is shown
    RollupSection* MotionsSection = nullptr; // the "motions" section
    QLineEdit* MotionFilter = nullptr;
    QComboBox* MotionOrder = nullptr; // "file order" or "name"
    // A row per motion: "name  (frames)" and its source ("embedded" or the .omf file's name); a
    // name that more than one source gives is marked " *" on each of its rows.
    QTreeWidget* MotionList = nullptr;
    QListWidget* MeshList = nullptr;       // the "model" section's check box per mesh
    RollupSection* ShownModels = nullptr;  // the "shown models" section
    static constexpr int kMotionsHeight = 262 + 92;
    static constexpr int kShownModelsTop = 26;
    QPushButton* PlayPause = nullptr;
    QSlider* TimeSlider = nullptr;
    QLabel* FrameLabel = nullptr;
    QComboBox* SpeedChoice = nullptr;
    QCheckBox* LoopCheck = nullptr;
    RollupSection* ModelInfo = nullptr; // the "model" section
    QLabel* ModelInfoText = nullptr;
    // How long a file that changed on disk is left alone before it is reloaded.
    static constexpr int kReloadDelayMs = 300;
    // Where the text of the "model" section starts inside it.
    static constexpr int kModelInfoLeft = 8;
    static constexpr int kModelInfoTop = 26;

    bool closed() const { return m_closed; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The folders of this run's --textures, then the configured ones: Viewer.TextureFolders.
    void setTextureFolders();
    // Where the Open, Add Model and Open Level dialogs start.
    std::string openStartFolder() const;
    std::vector<std::string> m_runTextureFolders;
    std::vector<std::string> m_configuredTextureFolders;
    void buildLayout();
    // The side panel bar and its controls keep the look of enabled ones when it is switched off
    // (see RenderPanel's pointer handlers); for controls added to it later too.
    void keepPanelLook();
    QStyle* m_panelStyle = nullptr;
    void arrangeBeforeShow();
    void bindCommands();
    void applySavedOptions();
    // The settings file as start-up read it, once.
    SettingsRead m_startSettings;
    // The window at the size the settings give it (before it is laid out for the context).
    void applyWindowSize(const WindowSize& size);
    // The window's size as the settings left it; a different one at close is saved.
    QSize m_startSize;
    // Its size out of full screen and maximized.
    QSize normalSize() const;
    QAction* m_leaveFullScreen = nullptr; // Escape, while in full screen
    // A value shown on the controls without running their handlers (the core has it already).
    void showOptions(const ViewerOptions& options);
    // After every Open: the recent list, the caption, the "model" section, the file watched.
    void modelOpened();
    void updateModelInfo();
    void updateMeshList();
    void updateShownModels();
    void updateEmptyHint();
    // The "motions" section from the core: the list after an Open, the time as it plays.
    // reveal: the section opened and brought into view when the model has motions.
    void updateMotionList(bool reveal = false);
    void updateMotionTime();
    void updateTitle();
    void watchCurrentFile();
    void fileChangedOnDisk(const QString& path);
    void reloadChangedFile();
    void stepModel(int step);
    // Opens a file; keepCamera (Reload) leaves the camera as it is, else the Open command's
    // rules apply (the new model's camera, framed with Fit on open).
    void loadModel(const std::string& fileName, bool keepCamera, bool remember = true);
    void runAfterLoad();
    std::string picturesFolder() const;
    // Saves changes where the settings are kept; false with the reason in error.
    bool saveSettings(const SettingsChanges& changes, std::string& error);

    std::unique_ptr<QtFileDialog> m_ownDialog;
    std::unique_ptr<QtKeyboardSource> m_ownKeyboard;
    FileDialog* m_dialog = nullptr;
    KeyboardSource* m_keyboard = nullptr;
    SettingsLocation m_settings;
    std::unique_ptr<IdleLoop> m_idleLoop;
    std::vector<std::string> m_recent;
    std::string m_saveFolder; // where the last image was saved
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer m_reloadTimer;
    bool m_closed = false;
    bool m_destroyed = false;
    bool m_shownOnce = false;
    bool m_loading = false;
    std::vector<std::function<void()>> m_afterLoad; // commands that came during a load
    QElapsedTimer m_animationClock; // the time between two idle passes, for the motion playing
    qint64 m_lastTimeShown = 0;     // when the time display was last brought up to date
    bool m_fillingMotions = false;  // the controls are being set from the core, not the user
    bool m_fillingMeshes = false;
    CameraState m_passCamera;       // the camera as the pass's frame began
    bool m_keepDrawing = true;      // the last pass or a command changed what is shown
    bool m_rememberOpen = true;     // the file opened goes to the recent list (not Page Down's)
};
