#include "app/main_form.h"

#include "app/idle_loop.h"
#include "app/qt_platform.h"
#include "app/render_gl_panel.h"
#include "app/rollup_bar.h"
#include "app/spin_edit.h"
#include "app/text_field_keys.h"
#include "common/game_text.h"
#include "input/keyboard_idle.h"
#include "input/pointer_controls.h"
#include "ogf/ogf_parse.h"
#include "settings/settings.h"
#include "viewer/export_shown.h"
#include "viewer/model_folder.h"
#include "viewer/model_summary.h"
#include "viewer/motion_list.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QSignalBlocker>
#include <QSlider>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>

namespace {

// A name from the game's files (Windows-1251 bytes) as the window shows it.
QString gameName(const std::string& bytes) {
    return QString::fromStdString(gameText(bytes));
}
// The message boxes' texts, in the viewer's own words; shown in the user's language.
const char* const kNoSettingsFile = QT_TRANSLATE_NOOP("Messages", "Не найден файл настроек config.cfg");
const char* const kNoTexturePath =
    QT_TRANSLATE_NOOP("Messages", "Введите путь к текстурам игры Stalker в файл config.cfg");
const char* const kWhereTexturePath =
    QT_TRANSLATE_NOOP("Messages", "Файл настроек: %1\nПапку текстур задаёт и пункт меню "
                                  "File > \"Texture Folders…\".");
const char* const kKeyboardFailed =
    QT_TRANSLATE_NOOP("Messages", "Ошибка при инициализации DirectInput!");
const char* const kKeyboardLost = QT_TRANSLATE_NOOP("Messages", "Потеряно устройство управления!");
const char* const kNoOpenGL = QT_TRANSLATE_NOOP("Messages", "Не удалось создать контекст OpenGL!");
const char* const kSettingsNotSaved =
    QT_TRANSLATE_NOOP("Messages", "Не удалось сохранить настройки.\n%1");
const char* const kImageNotSaved =
    QT_TRANSLATE_NOOP("Messages", "Не удалось сохранить изображение %1:\n%2");
const char* const kModelNotExported =
    QT_TRANSLATE_NOOP("Messages", "Не удалось экспортировать модель в %1:\n%2");
const char* const kNothingToExport = QT_TRANSLATE_NOOP("Messages", "Нет модели для экспорта");
const char* const kCaption = "Moxtrel RC1";
// The speed choice's entries, in order.
constexpr double kSpeeds[] = {0.25, 0.5, 1.0, 2.0, 4.0};
// A pause longer than this (a dialog, a stalled system) moves a motion no further than this.
constexpr double kLongestStep = 0.25;
// How often the time display follows a motion that plays, in milliseconds.
constexpr qint64 kTimeDisplayInterval = 50;
} // namespace

namespace {
// File names cross into Qt and back in the file system's own encoding, byte for byte.
QString qtPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string filePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Whether path is folder or lies inside it (both absolute, compared component by component).
bool inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    if (folder.empty())
        return false;
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty())
            continue; // a trailing separator
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

std::unique_ptr<QtMessageSink> ownMessagesUnless(MessageSink* given, QWidget* owner) {
    return given ? nullptr : std::make_unique<QtMessageSink>(owner);
}
} // namespace

namespace {

// The window's session: its wording, the motion files of --motions; the texture folders follow
// once the settings are read (setTextureFolders).
ViewerSession windowSession(const AppServices& services) {
    ViewerSession session;
    session.MotionFiles = services.MotionFiles;
    session.Wording = MessageWording::Window;
    return session;
}

} // namespace

TMainForm::TMainForm(AppServices services)
    : m_services(std::move(services)), m_ownMessages(ownMessagesUnless(m_services.Messages, this)),
      m_messages(m_services.Messages ? m_services.Messages : m_ownMessages.get()),
      Core(*m_messages, windowSession(m_services)) {
    setObjectName("MainForm");
    m_dialog = m_services.Dialog;
    if (!m_dialog) {
        m_ownDialog = std::make_unique<QtFileDialog>(this);
        m_dialog = m_ownDialog.get();
    }
    m_keyboard = m_services.Keyboard;
    if (!m_keyboard) {
        m_ownKeyboard = std::make_unique<QtKeyboardSource>();
        m_keyboard = m_ownKeyboard.get();
    }
    buildLayout();
    bindCommands();
    // Typing keys go to the field-of-view edit while it has the focus, not to the shortcuts.
    new TextFieldKeys(this);
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this,
            [this](const QString& path) { fileChangedOnDisk(path); });
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
            [this](const QString& path) { fileChangedOnDisk(path); });
    m_reloadTimer.setSingleShot(true);
    m_reloadTimer.setInterval(kReloadDelayMs);
    connect(&m_reloadTimer, &QTimer::timeout, this, [this] { reloadChangedFile(); });
    updateModelInfo();
    updateEmptyHint();
}

TMainForm::~TMainForm() {
    FormDestroy();
}

StartupResult TMainForm::FormCreate() {
    m_settings = m_services.Settings;
    if (!m_services.SettingsPath.empty()) {
        m_settings = SettingsLocation();
        std::error_code error;
        // A folder of that name is no settings file.
        m_settings.Found = std::filesystem::exists(m_services.SettingsPath, error) &&
                           !std::filesystem::is_directory(m_services.SettingsPath, error);
        m_settings.ReadPath = m_settings.WritePath = m_services.SettingsPath;
    }
    if (!m_settings.Found) {
        m_messages->showError(kNoSettingsFile);
        return {false, 0};
    }
    // The settings file is read here, once; the options it holds take effect once rendering
    // has started (applySavedOptions).
    m_startSettings = readSettings(m_settings.ReadPath);
    const std::string readFailure = m_startSettings.ok() ? std::string() : m_startSettings.Reason;
    if (m_services.HaveTextureFolder) {
        const std::vector<std::string> given = m_services.TextureFolders.empty()
                                                   ? std::vector<std::string>{m_services.TextureFolder}
                                                   : m_services.TextureFolders;
        for (const std::string& folder : given)
            m_runTextureFolders.push_back(expandHome(folder, m_services.Home));
    }
    if (readFailure.empty()) {
        for (const std::string& folder : m_startSettings.TextureFolders)
            m_configuredTextureFolders.push_back(expandHome(folder, m_services.Home));
    }
    setTextureFolders();
    if (!m_services.HaveTextureFolder) {
        if (!readFailure.empty()) {
            m_messages->showError(unreadableSettings(readFailure));
        } else if (Viewer.TexturePath.empty()) {
            UserMessage message(kNoTexturePath);
            message.Note = kWhereTexturePath;
            // Where the settings are saved, which is where the user edits them.
            message.NoteArgs = {m_settings.WritePath.empty() ? m_settings.ReadPath
                                                             : m_settings.WritePath};
            m_messages->showError(message);
        }
    }

    if (!InitKeyboard(Keyboard, *m_keyboard)) {
        m_messages->showError(kKeyboardFailed);
        ReleaseKeyboard(Keyboard);
        return {false, 0};
    }

    FrameTimer = std::make_unique<TPowerTimer>();
    m_idleLoop = std::make_unique<IdleLoop>(*FrameTimer);
    FrameTimer->OnRender = [this] { TimerRender(); };
    FrameTimer->OnAppIdle = [this] { TimerAppIdle(); };
    FrameTimer->setFPS(60);
    FrameTimer->setMayRender(true);
    // While nothing moves the window draws nothing: the loop rests until an event or a command
    // changes what is shown. A keyboard that is read behind the window system's back keeps the
    // loop turning, since only a poll can tell that one of its keys went down.
    if (m_keyboard->changesArriveAsEvents())
        m_idleLoop->setRestRule([this] { return !m_keepDrawing || !FrameTimer->MayRender(); });

    if (readFailure.empty())
        applyWindowSize(m_startSettings.Window);
    m_startSize = size();

    // The render panel needs its native window, at its laid-out size, for the context.
    arrangeBeforeShow();
    winId();
    if (!RenderPanel->SetupRenderContext()) {
        m_messages->showError(kNoOpenGL);
        FormDestroy();
        return {false, 1};
    }
    Core.startRendering(RenderPanel->clientWidth(), RenderPanel->clientHeight(),
                        blend->isChecked());
    Core.applyOptions(controlOptions());
    update();
    applySavedOptions();
    return {true, 0};
}

void TMainForm::applyWindowSize(const WindowSize& wanted) {
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shown || wanted.What == WindowSize::Kind::Unset)
        return;
    const QRect room = shown->availableGeometry();
    if (wanted.What == WindowSize::Kind::ScreenShare)
        resize(room.width() * wanted.Percent / 100, room.height() * wanted.Percent / 100);
    else
        resize(std::min(wanted.Width, room.width()), std::min(wanted.Height, room.height()));
}

QSize TMainForm::normalSize() const {
    return isFullScreen() || isMaximized() ? normalGeometry().size() : size();
}

void TMainForm::FullScreen1Click() {
    if (FullScreen1->isChecked())
        showFullScreen();
    else
        showNormal();
    // Escape leaves full screen; out of it the key is left alone.
    m_leaveFullScreen->setEnabled(FullScreen1->isChecked());
    redraw();
}

void TMainForm::applySavedOptions() {
    redraw();
    // Into effect as the controls' handlers put it, then shown on the controls.
    Core.applyOptions(m_startSettings.Options);
    showOptions(Core.options());
    m_recent = m_startSettings.RecentFiles;
    updateRecentMenu();
}

ViewerOptions TMainForm::controlOptions() const {
    ViewerOptions options;
    options.Blend = blend->isChecked();
    options.NotEqual = notequal->isChecked();
    options.ResetCamera = Reset_Camera->isChecked();
    options.ShowAxes = Show_AXES->isChecked();
    options.FieldOfView = FOV_Value->value();
    options.FitOnOpen = FitOnOpen1->isChecked();
    options.Wireframe = Wireframe1->isChecked();
    options.Lighting = Lighting1->isChecked();
    options.Effects = Effects1->isChecked();
    options.Lightmaps = Lightmaps1->isChecked();
    options.MissingChecker = MissingChecker1->isChecked();
    options.Grid = Grid1->isChecked();
    options.Bones = Bones1->isChecked();
    return options;
}

void TMainForm::showOptions(const ViewerOptions& options) {
    const QSignalBlocker blockers[] = {
        QSignalBlocker(blend),      QSignalBlocker(notequal),   QSignalBlocker(Reset_Camera),
        QSignalBlocker(Show_AXES),  QSignalBlocker(FOV_Value),  QSignalBlocker(FitOnOpen1),
        QSignalBlocker(Wireframe1), QSignalBlocker(Lighting1),  QSignalBlocker(Effects1),
        QSignalBlocker(Lightmaps1),
        QSignalBlocker(MissingChecker1), QSignalBlocker(Grid1), QSignalBlocker(Bones1),
    };
    blend->setChecked(options.Blend);
    notequal->setChecked(options.NotEqual);
    Reset_Camera->setChecked(options.ResetCamera);
    Show_AXES->setChecked(options.ShowAxes);
    FOV_Value->setValue(options.FieldOfView);
    FitOnOpen1->setChecked(options.FitOnOpen);
    Wireframe1->setChecked(options.Wireframe);
    Lighting1->setChecked(options.Lighting);
    Effects1->setChecked(options.Effects);
    Lightmaps1->setChecked(options.Lightmaps);
    MissingChecker1->setChecked(options.MissingChecker);
    Grid1->setChecked(options.Grid);
    Bones1->setChecked(options.Bones);
}

void TMainForm::FormClose() {
    if (m_closed)
        return;
    m_closed = true;
    // The window is going: no frame and no keyboard poll after this.
    if (m_idleLoop)
        m_idleLoop->stop();
    // One save: the options and the recent files together. The options as the controls show
    // them, which is what is in effect; an emptied spin edit is saved as the 1 it reads.
    SettingsChanges changes;
    changes.Options = controlOptions();
    changes.RecentFiles = m_recent;
    // The window's size once the user changed it; a file whose user never did keeps no size.
    const QSize size = normalSize();
    if (m_startSize.isValid() && size.isValid() && size != m_startSize) {
        WindowSize window;
        window.What = WindowSize::Kind::Pixels;
        window.Width = size.width();
        window.Height = size.height();
        changes.Window = window;
    }
    std::string error;
    if (!saveSettings(changes, error))
        m_messages->showError({kSettingsNotSaved, {error}});
}

bool TMainForm::saveSettings(const SettingsChanges& changes, std::string& error) {
    if (!writeSettingsFrom(m_settings.ReadPath, m_settings.WritePath, changes, error))
        return false;
    // From now on the settings are where they were saved.
    m_settings.ReadPath = m_settings.WritePath;
    return true;
}

void TMainForm::setTextureFolders() {
    std::vector<std::string> folders;
    for (const std::vector<std::string>* list : {&m_runTextureFolders, &m_configuredTextureFolders})
        for (const std::string& folder : *list)
            if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(folder);
    Core.setTextureFolders(std::move(folders));
}

void TMainForm::TextureFolders1Click() {
    std::vector<std::string> folders = m_configuredTextureFolders;
    if (!m_dialog->editFolders(folders))
        return;
    SettingsChanges changes;
    changes.TextureFolders = folders;
    std::string error;
    if (!saveSettings(changes, error))
        m_messages->showError({kSettingsNotSaved, {error}});
    // Used from the next Open on, saved or not.
    m_configuredTextureFolders.clear();
    for (const std::string& folder : folders)
        if (!folder.empty())
            m_configuredTextureFolders.push_back(folder);
    setTextureFolders();
}

void TMainForm::FormDestroy() {
    if (m_destroyed)
        return;
    m_destroyed = true;
    // No reload after this: the context is going.
    m_reloadTimer.stop();
    m_watcher->blockSignals(true);
    m_idleLoop.reset();
    FrameTimer.reset();
    ReleaseKeyboard(Keyboard);
    // The textures go while their context is still current.
    Core.endRendering();
    if (RenderPanel)
        RenderPanel->ReleaseRenderContext();
}

void TMainForm::TimerRender() {
    m_passCamera = Camera;
    Core.renderFrame(*RenderPanel);
}

bool TMainForm::idleResting() const {
    return m_idleLoop && m_idleLoop->resting();
}

void TMainForm::redraw() {
    m_keepDrawing = true;
    if (m_idleLoop)
        m_idleLoop->wake();
}

void TMainForm::TimerAppIdle() {
    // The motion moves on by the time since the last pass.
    const double seconds = m_animationClock.isValid()
                               ? std::min(kLongestStep, m_animationClock.nsecsElapsed() * 1e-9)
                               : 0.0;
    m_animationClock.start();
    const bool animated = Core.advanceAnimation(seconds);
    if (animated) {
        const qint64 now = m_animationClock.msecsSinceReference();
        if (!Core.Animator.Playing || now - m_lastTimeShown >= kTimeDisplayInterval) {
            m_lastTimeShown = now;
            updateMotionTime();
        }
    }
    Core.keyboardIdle(Keyboard, [this] {
        m_messages->showError(kKeyboardLost);
        close();
    });
    // Another pass follows while a motion plays or the camera moved in this one (a held key, a
    // drag folded in): its frame shows the change. A pass that changed nothing lets the loop rest.
    m_keepDrawing = animated || Core.Animator.Playing || Camera != m_passCamera;
}

std::string TMainForm::openStartFolder() const {
    // The first dialog starts in the home folder, later ones in the folder of the last file
    // opened.
    return m_recent.empty() ? m_services.Home : folderOf(m_recent.front());
}

void TMainForm::OpenModelClick() {
    const std::string fileName = m_dialog->askOpenFileName(openStartFolder());
    if (!fileName.empty())
        openModelFile(fileName);
}

void TMainForm::openModelFile(const std::string& fileName) {
    loadModel(fileName, false);
}

void TMainForm::loadModel(const std::string& fileName, bool keepCamera, bool remember) {
    if (m_loading) {
        // A command that reached the window during a load (a message box of the load runs its
        // own event loop) is not lost: it runs once the load is over.
        m_afterLoad.push_back([this, fileName, keepCamera, remember] {
            loadModel(fileName, keepCamera, remember);
        });
        return;
    }
    m_rememberOpen = remember;
    if (!keepCamera) {
        // A filter typed for one model's motions is not the next one's.
        const QSignalBlocker quiet(MotionFilter);
        MotionFilter->clear();
    }
    // A reload keeps the meshes hidden and the models added beside the model.
    std::vector<bool> hidden;
    std::vector<std::string> added;
    if (keepCamera) {
        hidden = Core.hiddenMeshes();
        for (const auto& model : Core.addedModels())
            added.push_back(model->File);
    }
    m_loading = true;
    // A busy cursor while the load runs; the window system shows it only if the load lasts.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    OpenedDocument document = openDocument(fileName);
    const bool level = document.Kind == DocumentKind::Level;
    // Each mesh block the reader met told to WhileLoading; the reader's notes are the core's to
    // tell as it binds the document.
    if (!level && WhileLoading) {
        for (const OgfReport& report : document.Model.Data->Reports)
            if (report.What != OgfReport::Kind::Warning)
                WhileLoading();
    }
    // Reload is the edit-and-look loop: the file comes back under the camera it left.
    Core.openDocument(std::move(document), keepCamera ? ViewerCore::KeepCamera : ViewerCore::NoFlags);
    if (level) {
        // A level: the core reads, binds and fits it in one step. One without its level.geom
        // was told as not opened, having nothing to draw: it is not shown either.
        if (Core.levelShown() && Core.Viewer.level()->Data.GeometryMissing)
            Core.closeAll();
        modelOpened();
        QGuiApplication::restoreOverrideCursor();
        m_loading = false;
        runAfterLoad();
        return;
    }
    if (keepCamera) {
        if (Core.hiddenMeshes().size() == hidden.size())
            Core.setHiddenMeshes(hidden);
        for (const std::string& file : added)
            Core.addModel(file);
    }
    modelOpened();
    m_rememberOpen = true;
    QGuiApplication::restoreOverrideCursor();
    m_loading = false;
    runAfterLoad();
}

void TMainForm::runAfterLoad() {
    while (!m_loading && !m_afterLoad.empty()) {
        const std::function<void()> next = std::move(m_afterLoad.front());
        m_afterLoad.erase(m_afterLoad.begin());
        next();
    }
}

void TMainForm::modelOpened() {
    redraw();
    const LoadResult& loaded = Core.LastLoad;
    if (loaded.ok() && loaded.ModelHeader && m_rememberOpen) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(Core.CurrentFile, error);
        m_recent = pushRecentFile(m_recent, error ? Core.CurrentFile : absolute.string());
        updateRecentMenu();
    }
    watchCurrentFile();
    updateTitle();
    updateModelInfo();
    updateMotionList(true);
    updateShownModels();
    updateEmptyHint();
}

void TMainForm::updateEmptyHint() {
    EmptyHint->setVisible(!Viewer.ModelShown);
    if (!Viewer.ModelShown)
        EmptyHint->raise();
}

void TMainForm::updateMeshList() {
    m_fillingMeshes = true;
    MeshList->clear();
    const std::vector<bool> hidden = Core.hiddenMeshes();
    if (Viewer.ModelShown && Viewer.model()) {
        for (std::size_t i = 0; i < hidden.size(); ++i) {
            const TMaterial& mesh = Viewer.model()->Materials[i];
            auto* item = new QListWidgetItem(
                QString::number(i + 1) + ": " + gameName(mesh.TextureName), MeshList);
            item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            item->setCheckState(hidden[i] ? Qt::Unchecked : Qt::Checked);
            item->setData(Qt::UserRole, static_cast<int>(i));
        }
    }
    m_fillingMeshes = false;
}

void TMainForm::updateShownModels() {
    for (QWidget* row : ShownModels->findChildren<QWidget*>("ShownModelRow", Qt::FindDirectChildrenOnly))
        delete row;
    std::vector<std::string> files;
    if (Viewer.ModelShown && Core.LastLoad.Status == ReadStatus::Ok) {
        files.push_back(Core.CurrentFile);
        for (const auto& added : Core.addedModels())
            files.push_back(added->File);
    }
    const int rowHeight = 24;
    int y = kShownModelsTop;
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto* row = new QWidget(ShownModels);
        row->setObjectName("ShownModelRow");
        row->setGeometry(8, y, 180, rowHeight - 2);
        auto* name = new QLabel(QFileInfo(qtPath(files[i])).fileName(), row);
        name->setObjectName("ShownModelName");
        name->setToolTip(qtPath(files[i]));
        name->setGeometry(0, 2, 120, rowHeight - 4);
        auto* remove = new QPushButton("remove", row);
        remove->setObjectName("RemoveShownModel");
        remove->setGeometry(124, 0, 56, rowHeight - 2);
        const int index = static_cast<int>(i);
        connect(remove, &QPushButton::clicked, this, [this, index] { removeShownModel(index); },
                Qt::QueuedConnection);
        row->show();
        y += rowHeight;
    }
    keepPanelLook();
    ShownModels->setExpandedHeight(y + 8);
    if (files.size() > 1)
        ShownModels->setExpanded(true);
    PanelBar->relayout();
}

void TMainForm::removeShownModel(int row) {
    redraw();
    if (row <= 0) {
        Button3Click();
        return;
    }
    Core.removeAddedModel(static_cast<std::size_t>(row - 1));
    updateShownModels();
}

void TMainForm::AddModel1Click() {
    const std::string fileName = m_dialog->askOpenFileName(openStartFolder());
    if (!fileName.empty())
        addModelFile(fileName);
}

void TMainForm::addModelFile(const std::string& fileName) {
    redraw();
    if (m_loading) {
        m_afterLoad.push_back([this, fileName] { addModelFile(fileName); });
        return;
    }
    if (!Viewer.ModelShown) {
        openModelFile(fileName);
        return;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    Core.addModel(fileName);
    QGuiApplication::restoreOverrideCursor();
    updateShownModels();
    updateMotionTime();
}

void TMainForm::lookFromClick(NamedView view) {
    redraw();
    Core.lookFrom(view);
}

void TMainForm::Grid1Click() {
    redraw();
    Core.setGrid(Grid1->isChecked());
}

void TMainForm::MissingChecker1Click() {
    redraw();
    RenderPanel->makeCurrent();
    Core.setMissingChecker(MissingChecker1->isChecked());
}

void TMainForm::updateMotionList(bool reveal) {
    m_fillingMotions = true;
    MotionList->clear();
    auto* none = new QTreeWidgetItem(MotionList, QStringList{"(stored pose)"});
    none->setData(0, Qt::UserRole, -1);
    const std::vector<MotionEntry>& motions = Core.Animator.motions();
    const std::vector<std::string> sources = motionSourceNames(motions);
    const std::vector<bool> repeated = repeatedMotionNames(motions);
    const std::vector<std::size_t> order = motionOrder(
        motions, MotionOrder->currentIndex() == 1 ? MotionSort::ByName : MotionSort::FileOrder);
    QTreeWidgetItem* current = none;
    for (const std::size_t i : order) {
        QString text = gameName(motions[i].Name) + "  (" + QString::number(motions[i].Frames) + ")";
        if (repeated[i])
            text += " *";
        auto* item = new QTreeWidgetItem(
            MotionList, QStringList{text, QString::fromStdString(sources[i])});
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        item->setToolTip(0, gameName(motions[i].Name) +
                                (repeated[i] ? "\n* given by more than one source" : ""));
        item->setToolTip(1, QString::fromStdString(motions[i].Source));
        if (static_cast<int>(i) == Core.Animator.chosen())
            current = item;
    }
    MotionList->setCurrentItem(current);
    // The names whole: the column as wide as its longest entry, the list scrolling sideways.
    MotionList->resizeColumnToContents(0);
    if (MotionList->columnWidth(0) < 118)
        MotionList->setColumnWidth(0, 118);
    if (reveal && !motions.empty()) {
        // The section is brought into view: it opens, and the sections above it fold.
        for (RollupSection* section : PanelBar->sections()) {
            if (section == MotionsSection)
                break;
            section->setExpanded(false);
        }
        MotionsSection->setExpanded(true);
        PanelBar->relayout();
        PanelBar->scrollTo(0);
    }
    m_fillingMotions = false;
    applyMotionFilter();
    updateMotionTime();
}

void TMainForm::applyMotionFilter() {
    const std::string filter = MotionFilter->text().toStdString();
    const std::vector<MotionEntry>& motions = Core.Animator.motions();
    for (int row = 0; row < MotionList->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = MotionList->topLevelItem(row);
        const int motion = item->data(0, Qt::UserRole).toInt();
        const bool shown = motion < 0 || static_cast<std::size_t>(motion) >= motions.size() ||
                           motionNameMatches(motions[static_cast<std::size_t>(motion)].Name, filter);
        item->setHidden(!shown);
    }
}

void TMainForm::updateMotionTime() {
    m_fillingMotions = true;
    const MotionEntry* motion = Core.Animator.chosenMotion();
    const int frames = motion ? static_cast<int>(std::min<std::uint32_t>(motion->Frames, 100000))
                              : 0;
    const int last = std::max(frames - 1, 0);
    for (QWidget* control : std::initializer_list<QWidget*>{PlayPause, TimeSlider, SpeedChoice})
        control->setEnabled(motion != nullptr && frames > 0);
    TimeSlider->setRange(0, last * kSliderStepsPerFrame);
    TimeSlider->setValue(static_cast<int>(std::lround(Core.Animator.frame() * kSliderStepsPerFrame)));
    FrameLabel->setText(motion ? "frame " + QString::number(Core.Animator.frame(), 'f', 1) +
                                     " / " + QString::number(frames)
                               : QString("frame 0 / 0"));
    PlayPause->setText(Core.Animator.Playing ? "Pause" : "Play");
    m_fillingMotions = false;
}

void TMainForm::chooseMotion(int motion) {
    redraw();
    Core.chooseMotion(motion);
    m_animationClock.invalidate();
    updateMotionTime();
}

void TMainForm::PlayPauseClick() {
    redraw();
    if (!Core.Animator.chosenMotion())
        return;
    Core.Animator.Playing = !Core.Animator.Playing;
    // A motion that stopped at its end without looping starts again from its first frame.
    const MotionEntry* motion = Core.Animator.chosenMotion();
    if (Core.Animator.Playing && !Core.Animator.Loop && motion->Frames > 0 &&
        Core.Animator.frame() >= motion->Frames - 1.0)
        Core.setMotionFrame(0.0);
    m_animationClock.invalidate();
    updateMotionTime();
}

void TMainForm::TimeSliderMoved(int position) {
    redraw();
    if (m_fillingMotions)
        return;
    Core.setMotionFrame(static_cast<double>(position) / kSliderStepsPerFrame);
    updateMotionTime();
}

void TMainForm::SpeedChoiceChange(int index) {
    redraw();
    if (index >= 0 && index < static_cast<int>(std::size(kSpeeds)))
        Core.Animator.Speed = kSpeeds[index];
}

void TMainForm::LoopClick() {
    redraw();
    Core.Animator.Loop = LoopCheck->isChecked();
}

void TMainForm::OpenMotions1Click() {
    redraw();
    std::string startFolder = Core.CurrentFile.empty() ? std::string() : folderOf(Core.CurrentFile);
    const std::string path = m_dialog->askMotionFileName(startFolder);
    if (path.empty())
        return;
    const ReadStatus read = Core.Animator.addMotionFile(path);
    if (!read.ok()) {
        Core.record({ReportKind::Warning, ReportTopic::MotionFile, path, {read.Reason}});
        return;
    }
    updateModelInfo();
    updateMotionList();
}

void TMainForm::Bones1Click() {
    redraw();
    Core.setBones(Bones1->isChecked());
}

void TMainForm::updateTitle() {
    QString title = kCaption;
    if (Viewer.ModelShown && Core.LastLoad.ok())
        title += " - " + QFileInfo(qtPath(Core.CurrentFile)).fileName();
    setWindowTitle(title);
}

void TMainForm::updateModelInfo() {
    const QString text = QString::fromStdString(describeModel(Core));
    ModelInfoText->setText(text);
    ModelInfoText->setToolTip(text);
    const int width = std::max(1, ModelInfo->width() - 2 * kModelInfoLeft);
    ModelInfoText->resize(width, ModelInfoText->heightForWidth(width));
    updateMeshList();
    int height = kModelInfoTop + ModelInfoText->height() + 8;
    if (MeshList->count() > 0) {
        const int rows = std::min(MeshList->count(), 8);
        const int listHeight = rows * std::max(MeshList->sizeHintForRow(0), 16) + 4;
        MeshList->setGeometry(kModelInfoLeft, height, width, listHeight);
        MeshList->show();
        height += listHeight + 8;
    } else {
        MeshList->hide();
    }
    ModelInfo->setExpandedHeight(height);
}

void TMainForm::updateRecentMenu() {
    Recent1->clear();
    for (const RecentEntry& entry : recentEntries(m_recent)) {
        QString text = qtPath(entry.Path);
        text.replace('&', "&&");
        QAction* item = Recent1->addAction(text);
        item->setEnabled(entry.Present);
        const std::string path = entry.Path;
        // Queued: the Open rebuilds this menu, which must not delete the item while it is
        // still being triggered.
        connect(
            item, &QAction::triggered, this, [this, path] { openModelFile(path); },
            Qt::QueuedConnection);
    }
    Recent1->menuAction()->setEnabled(!m_recent.empty());
}

void TMainForm::watchCurrentFile() {
    m_reloadTimer.stop();
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    if (!Core.LastLoad.ok())
        return;
    const QString file = qtPath(Core.CurrentFile);
    // The folder too: an editor that saves by replacing the file takes it off the watch list,
    // and the folder tells when the new one is there.
    m_watcher->addPath(file);
    m_watcher->addPath(QFileInfo(file).absolutePath());
}

void TMainForm::fileChangedOnDisk(const QString& path) {
    const QString file = qtPath(Core.CurrentFile);
    const bool folderChanged = m_watcher->directories().contains(path);
    if (folderChanged) {
        // Only a file that came back after it was replaced counts, not the folder's other files.
        if (m_watcher->files().contains(file) || !QFileInfo::exists(file))
            return;
        m_watcher->addPath(file);
    }
    // Editors write in several steps: the reload waits until the file has been quiet a while.
    m_reloadTimer.start();
}

void TMainForm::reloadChangedFile() {
    if (m_closed || m_destroyed || !Viewer.ModelShown || Core.CurrentFile.empty())
        return;
    // Not while a dialog or a menu is open: the change waits for it.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        m_reloadTimer.start();
        return;
    }
    if (!QFileInfo::exists(qtPath(Core.CurrentFile)))
        return; // gone for now; the folder tells when it is back
    loadModel(Core.CurrentFile, true);
}

void TMainForm::Reload1Click() {
    if (m_loading) {
        m_afterLoad.push_back([this] { Reload1Click(); });
        return;
    }
    if (!Core.CurrentFile.empty())
        loadModel(Core.CurrentFile, true);
}

void TMainForm::stepModel(int step) {
    // A Page Down pressed during a load steps from the file that load opens.
    if (m_loading) {
        m_afterLoad.push_back([this, step] { stepModel(step); });
        return;
    }
    if (Core.CurrentFile.empty())
        return;
    const std::string next = neighbourModelFile(Core.CurrentFile, step);
    // Browsing leaves the recent list as it was: only files opened by name go there.
    if (!next.empty() && next != Core.CurrentFile)
        loadModel(next, false, false);
}

void TMainForm::NextModel1Click() {
    stepModel(1);
}

void TMainForm::PreviousModel1Click() {
    stepModel(-1);
}

void TMainForm::SaveImage1Click() {
    // The last folder saved to, else the user's Pictures folder (else home); never a folder of
    // the game's tree, where a picture would be taken for game data: one under a "gamedata" or
    // "meshes" folder, the texture folder and what lies in it, the model's folder itself (not
    // what lies below it: a Pictures folder may well lie below a folder that holds a model).
    std::vector<std::string> gameFolders = {Viewer.TexturePath};
    std::string startFolder = m_saveFolder;
    if (!Core.CurrentFile.empty() && !startFolder.empty() &&
        std::filesystem::path(folderOf(Core.CurrentFile)).lexically_normal() ==
            std::filesystem::path(startFolder).lexically_normal())
        startFolder.clear();
    startFolder =
        saveImageFolder({startFolder, picturesFolder(), m_services.Home}, gameFolders);
    std::string suggested = "moxtrel.png";
    if (!Core.CurrentFile.empty())
        suggested = filePath(QFileInfo(qtPath(Core.CurrentFile)).completeBaseName()) + ".png";
    const std::string path = m_dialog->askSaveFileName(startFolder, suggested);
    if (path.empty())
        return;
    m_saveFolder = folderOf(path);
    std::string error;
    if (!Core.saveImage(*RenderPanel, path, error))
        m_messages->showError({kImageNotSaved, {path, error}});
}

void TMainForm::ExportModel1Click() {
    exportShown(nullptr);
}

void TMainForm::ExportListedMotions1Click() {
    std::vector<std::string> listed;
    const std::vector<MotionEntry>& motions = Core.Animator.motions();
    for (int row = 0; row < MotionList->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = MotionList->topLevelItem(row);
        const int motion = item->data(0, Qt::UserRole).toInt();
        if (!item->isHidden() && motion >= 0 && static_cast<std::size_t>(motion) < motions.size())
            listed.push_back(motions[static_cast<std::size_t>(motion)].Name);
    }
    exportShown(&listed);
}

void TMainForm::exportShown(const std::vector<std::string>* onlyMotions) {
    const bool level = Core.levelShown();
    if (!level && (!Viewer.ModelShown || !Viewer.model() || Viewer.model()->MeshCount <= 0)) {
        m_messages->showError({kNothingToExport, {}});
        return;
    }
    // Where Save Image would start: an export is no game data either.
    std::string startFolder = m_saveFolder;
    if (!Core.CurrentFile.empty() && !startFolder.empty() &&
        std::filesystem::path(folderOf(Core.CurrentFile)).lexically_normal() ==
            std::filesystem::path(startFolder).lexically_normal())
        startFolder.clear();
    startFolder = saveImageFolder({startFolder, picturesFolder(), m_services.Home},
                                  {Viewer.TexturePath});
    std::string suggested = "moxtrel.glb";
    if (level && Viewer.level())
        // A level is named after its folder, as its picture is.
        suggested = filePath(QFileInfo(qtPath(Viewer.level()->Folder)).fileName()) + ".glb";
    else if (!Core.CurrentFile.empty())
        suggested = filePath(QFileInfo(qtPath(Core.CurrentFile)).completeBaseName()) + ".glb";
    const std::string path = m_dialog->askExportFileName(startFolder, suggested);
    if (path.empty())
        return;
    m_saveFolder = folderOf(path);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ExportReport report;
    const bool written =
        exportShownModel(Core, path, std::string("Moxtrel ") + MOXTREL_VERSION, report, 0,
                         onlyMotions);
    QApplication::restoreOverrideCursor();
    if (!written)
        m_messages->showError({kModelNotExported, {path, report.Error}});
}

bool TMainForm::inGameTree(const std::string& folder, const std::vector<std::string>& gameFolders) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::weakly_canonical(folder, error);
    if (error)
        return false;
    // Anything under a "gamedata" or "meshes" folder, and the game folders given (the texture
    // folder, the model's folder) with what lies inside them.
    for (const auto& part : path) {
        const QString name = QString::fromStdString(part.string());
        if (name.compare(QLatin1String("gamedata"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("meshes"), Qt::CaseInsensitive) == 0)
            return true;
    }
    for (const std::string& game : gameFolders) {
        if (game.empty())
            continue;
        const std::filesystem::path gamePath = std::filesystem::weakly_canonical(game, error);
        if (!error && inside(path, gamePath))
            return true;
    }
    return false;
}

std::string TMainForm::saveImageFolder(const std::vector<std::string>& candidates,
                                       const std::vector<std::string>& gameFolders) {
    for (const std::string& folder : candidates) {
        std::error_code error;
        if (!folder.empty() && std::filesystem::is_directory(folder, error) &&
            !inGameTree(folder, gameFolders))
            return folder;
    }
    return std::string();
}

std::string TMainForm::picturesFolder() const {
    if (!m_services.Pictures.empty())
        return m_services.Pictures;
    return filePath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
}

void TMainForm::FitToModel1Click() {
    redraw();
    Core.fitToModel();
}

void TMainForm::FitOnOpen1Click() {
    redraw();
    Core.setFitOnOpen(FitOnOpen1->isChecked());
}

void TMainForm::Wireframe1Click() {
    redraw();
    Core.setWireframe(Wireframe1->isChecked());
}

void TMainForm::Lighting1Click() {
    redraw();
    Core.setLighting(Lighting1->isChecked());
}

void TMainForm::Effects1Click() {
    redraw();
    Core.setEffects(Effects1->isChecked());
}

void TMainForm::Lightmaps1Click() {
    redraw();
    Core.setLightmaps(Lightmaps1->isChecked());
}

void TMainForm::OpenLevelClick() {
    const std::string fileName = m_dialog->askLevelFileName(openStartFolder());
    if (!fileName.empty())
        openModelFile(fileName);
}

std::string TMainForm::droppedFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls())
        return {};
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            return filePath(url.toLocalFile());
    return {};
}

bool TMainForm::dropFile(const QMimeData* mime) {
    const std::string file = droppedFile(mime);
    if (file.empty())
        return false;
    openModelFile(file);
    return true;
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFile(event->mimeData()).empty())
        event->acceptProposedAction();
}

void TMainForm::dragMoveEvent(QDragMoveEvent* event) {
    if (!droppedFile(event->mimeData()).empty())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
    if (droppedFile(event->mimeData()).empty())
        return;
    event->acceptProposedAction();
    dropFile(event->mimeData());
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == MotionsSection && event->type() == QEvent::Resize) {
        // The motions' controls follow the section's width (at the bar's own width, as laid
        // out), the order choice at the right.
        const int width = std::max(180, MotionsSection->width() - 16);
        MotionList->resize(width, MotionList->height());
        MotionOrder->move(8 + width - MotionOrder->width(), MotionOrder->y());
        MotionFilter->resize(width - MotionOrder->width() - 4, MotionFilter->height());
        TimeSlider->resize(width, TimeSlider->height());
        FrameLabel->resize(width, FrameLabel->height());
    }
    // The render panel's container hands its drags and drops to the window's own handlers.
    if (watched == RenderPanelContainer) {
        switch (event->type()) {
        case QEvent::DragEnter:
            dragEnterEvent(static_cast<QDragEnterEvent*>(event));
            return true;
        case QEvent::DragMove:
            dragMoveEvent(static_cast<QDragMoveEvent*>(event));
            return true;
        case QEvent::Drop:
            dropEvent(static_cast<QDropEvent*>(event));
            return true;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::Button3Click() {
    redraw();
    Core.closeAll();
    m_reloadTimer.stop();
    updateTitle();
    updateModelInfo();
    updateShownModels();
    updateEmptyHint();
}

void TMainForm::exit1Click() {
    close();
}

void TMainForm::toCenter1Click() {
    redraw();
    ::toCenter1Click(Camera);
}

void TMainForm::ResetCamera1Click() {
    redraw();
    ::ResetCamera1Click(Camera);
}

void TMainForm::defZoom1Click() {
    redraw();
    ::defZoom1Click(Camera);
}

void TMainForm::blendClick() {
    redraw();
    Core.setBlend(blend->isChecked());
}

void TMainForm::notequalClick() {
    redraw();
    Core.setNotEqual(notequal->isChecked());
}

void TMainForm::FOV_ValueChange() {
    redraw();
    // An emptied edit changes nothing; any other text counts as the number it reads.
    const std::string text = FOV_Value->text().toStdString();
    if (!text.empty())
        Core.setFieldOfView(spinEditValue(text));
}

void TMainForm::FormResize() {
    redraw();
    if (Core.resize(RenderPanel->clientWidth(), RenderPanel->clientHeight()))
        update();
}

void TMainForm::bindCommands() {
    connect(OpenModel, &QAction::triggered, this, [this] { OpenModelClick(); });
    connect(TextureFolders1, &QAction::triggered, this, [this] { TextureFolders1Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(exit1, &QAction::triggered, this, [this] { exit1Click(); });
    connect(toCenter1, &QAction::triggered, this, [this] { toCenter1Click(); });
    connect(ResetCamera1, &QAction::triggered, this, [this] { ResetCamera1Click(); });
    connect(defZoom1, &QAction::triggered, this, [this] { defZoom1Click(); });
    connect(blend, &QCheckBox::toggled, this, [this] { blendClick(); });
    connect(notequal, &QCheckBox::toggled, this, [this] { notequalClick(); });
    connect(FOV_Value, &SpinEdit::changed, this, [this] { FOV_ValueChange(); });
    connect(Show_AXES, &QCheckBox::toggled, this,
            [this] {
                Core.setShowAxes(Show_AXES->isChecked());
                redraw();
            });
    connect(Reset_Camera, &QCheckBox::toggled, this,
            [this] { Core.setResetCamera(Reset_Camera->isChecked()); });
    connect(Reload1, &QAction::triggered, this, [this] { Reload1Click(); });
    connect(NextModel1, &QAction::triggered, this, [this] { NextModel1Click(); });
    connect(PreviousModel1, &QAction::triggered, this, [this] { PreviousModel1Click(); });
    connect(SaveImage1, &QAction::triggered, this, [this] { SaveImage1Click(); });
    connect(ExportModel1, &QAction::triggered, this, [this] { ExportModel1Click(); });
    connect(ExportListedMotions1, &QAction::triggered, this,
            [this] { ExportListedMotions1Click(); });
    connect(FitToModel1, &QAction::triggered, this, [this] { FitToModel1Click(); });
    connect(FitOnOpen1, &QAction::toggled, this, [this] { FitOnOpen1Click(); });
    connect(Wireframe1, &QAction::toggled, this, [this] { Wireframe1Click(); });
    connect(Lighting1, &QAction::toggled, this, [this] { Lighting1Click(); });
    connect(Effects1, &QAction::toggled, this, [this] { Effects1Click(); });
    connect(Lightmaps1, &QAction::toggled, this, [this] { Lightmaps1Click(); });
    connect(OpenLevel1, &QAction::triggered, this, [this] { OpenLevelClick(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Recent1, &QMenu::aboutToShow, this, [this] { updateRecentMenu(); });
    connect(OpenMotions1, &QAction::triggered, this, [this] { OpenMotions1Click(); });
    connect(Bones1, &QAction::toggled, this, [this] { Bones1Click(); });
    connect(Grid1, &QAction::toggled, this, [this] { Grid1Click(); });
    connect(MissingChecker1, &QAction::toggled, this, [this] { MissingChecker1Click(); });
    connect(AddModel1, &QAction::triggered, this, [this] { AddModel1Click(); });
    connect(FullScreen1, &QAction::toggled, this, [this] { FullScreen1Click(); });
    m_leaveFullScreen = new QAction(this);
    m_leaveFullScreen->setShortcut(QKeySequence(Qt::Key_Escape));
    m_leaveFullScreen->setEnabled(false);
    addAction(m_leaveFullScreen);
    connect(m_leaveFullScreen, &QAction::triggered, this,
            [this] { FullScreen1->setChecked(false); });
    const std::pair<QAction*, NamedView> views[] = {{Front1, NamedView::Front},
                                                    {Back1, NamedView::Back},
                                                    {Left1, NamedView::Left},
                                                    {Right1, NamedView::Right},
                                                    {Top1, NamedView::Top}};
    for (const auto& [action, view] : views) {
        const NamedView chosen = view;
        connect(action, &QAction::triggered, this, [this, chosen] { lookFromClick(chosen); });
    }
    connect(MotionList, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
                if (m_fillingMotions || !item)
                    return;
                chooseMotion(item->data(0, Qt::UserRole).toInt());
            });
    connect(MotionFilter, &QLineEdit::textChanged, this, [this] { applyMotionFilter(); });
    connect(MotionOrder, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { updateMotionList(); });
    connect(MeshList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_fillingMeshes || !item)
            return;
        Core.setMeshHidden(static_cast<std::size_t>(item->data(Qt::UserRole).toInt()),
                           item->checkState() != Qt::Checked);
        redraw();
    });
    connect(PlayPause, &QPushButton::clicked, this, [this] { PlayPauseClick(); });
    connect(TimeSlider, &QSlider::valueChanged, this,
            [this](int position) { TimeSliderMoved(position); });
    connect(SpeedChoice, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { SpeedChoiceChange(index); });
    connect(LoopCheck, &QCheckBox::toggled, this, [this] { LoopClick(); });

    RenderPanel->OnMouseDown = [this](TRenderGLPanel::Button button, int x, int y) {
        if (button == TRenderGLPanel::Button::Left)
            RenderPanelMouseDown(Pointer, MouseButton::Left, x, y);
        else if (button == TRenderGLPanel::Button::Right)
            RenderPanelMouseDown(Pointer, MouseButton::Right, x, y);
        else
            RenderPanelMouseDown(Pointer, MouseButton::Middle, x, y);
    };
    RenderPanel->OnMouseMove = [this](bool ctrl, int x, int y) {
        PanelBar->setEnabled(false);
        RenderPanelMouseMove(Pointer, ctrl, x, y);
    };
    RenderPanel->OnMouseUp = [this] { RenderPanelMouseUp(Pointer); };
    RenderPanel->OnMouseLeave = [this] {
        RenderPanelMouseLeave(Pointer);
        PanelBar->setEnabled(true);
    };
    RenderPanel->OnMouseWheel = [this](bool ctrl, int delta) {
        FormMouseWheel(Camera, ctrl, delta);
    };
    RenderPanel->OnResize = [this] { FormResize(); };
    RenderPanel->OnKeyPress = [this](int key) {
        if (key != Qt::Key_Space || !Core.Animator.chosenMotion())
            return false;
        PlayPauseClick();
        return true;
    };
    RenderPanel->OnDragEnter = [](const QMimeData* mime) { return !droppedFile(mime).empty(); };
    RenderPanel->OnDrop = [this](const QMimeData* mime) { dropFile(mime); };
}

void TMainForm::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TMainForm::showEvent(QShowEvent* event) {
    // Centred on the desktop when first shown.
    if (!m_shownOnce && screen()) {
        m_shownOnce = true;
        QRect frame = frameGeometry();
        frame.moveCenter(screen()->availableGeometry().center());
        move(frame.topLeft());
    }
    QMainWindow::showEvent(event);
}

void TMainForm::wheelEvent(QWheelEvent* event) {
    FormMouseWheel(Camera, event->modifiers().testFlag(Qt::ControlModifier),
                   event->angleDelta().y());
}
