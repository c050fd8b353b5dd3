#include "app/main_form.h"

#include "app/idle_loop.h"
#include "app/qt_platform.h"
#include "app/render_gl_panel.h"
#include "app/rollup_bar.h"
#include "app/spin_edit.h"
#include "input/keyboard_idle.h"
#include "input/pointer_controls.h"
#include "settings/settings.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QPushButton>
#include <QScreen>
#include <QWheelEvent>

#include <filesystem>

namespace {
const char* const kNoSettingsFile = "Не найден файл настроек config.cfg";
const char* const kNoTexturePath = "Введите путь к текстурам игры Stalker в файл config.cfg";
const char* const kKeyboardFailed = "Ошибка при инициализации DirectInput!";
const char* const kKeyboardLost = "Потеряно устройство управления!";
const char* const kNoOpenGL = "Не удалось создать контекст OpenGL!";
} // namespace

namespace {
std::unique_ptr<QtMessageSink> ownMessagesUnless(MessageSink* given, QWidget* owner) {
    return given ? nullptr : std::make_unique<QtMessageSink>(owner);
}
} // namespace

TMainForm::TMainForm(AppServices services)
    : m_services(std::move(services)), m_ownMessages(ownMessagesUnless(m_services.Messages, this)),
      m_messages(m_services.Messages ? m_services.Messages : m_ownMessages.get()),
      Core(*m_messages) {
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
    const std::string readFailure = settingsReadFailure(m_settings.ReadPath);
    if (m_services.HaveTextureFolder) {
        Viewer.TexturePath = expandHome(m_services.TextureFolder, m_services.Home);
    } else if (!readFailure.empty()) {
        m_messages->showError(unreadableSettingsMessage(readFailure));
    } else {
        Viewer.TexturePath = expandHome(ReadTexturePath(m_settings.ReadPath), m_services.Home);
        if (Viewer.TexturePath.empty())
            m_messages->showError(kNoTexturePath);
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

    // The render panel needs its native window, at its laid-out size, for the context.
    arrangeBeforeShow();
    winId();
    if (!RenderPanel->SetupRenderContext()) {
        m_messages->showError(kNoOpenGL);
        FormDestroy();
        return {false, 1};
    }
    Core.TellFileProblems = true;
    Core.startRendering(RenderPanel->clientWidth(), RenderPanel->clientHeight(),
                        blend->isChecked());
    Core.setShowAxes(Show_AXES->isChecked());
    Core.ResetCamera = Reset_Camera->isChecked();
    update();
    applySavedOptions();
    return {true, 0};
}

void TMainForm::applySavedOptions() {
    const RenderOptions options = ReadRenderOptions(m_settings.ReadPath);
    // The controls' own signals run the handlers where a value changes.
    blend->setChecked(options.Blend);
    notequal->setChecked(options.NotEqual);
    Reset_Camera->setChecked(options.ResetCamera);
    Show_AXES->setChecked(options.ShowAxes);
    FOV_Value->setValue(options.FieldOfView);
}

void TMainForm::FormClose() {
    if (m_closed)
        return;
    m_closed = true;
    // The window is going: no frame and no keyboard poll after this.
    if (m_idleLoop)
        m_idleLoop->stop();
    RenderOptions options;
    options.Blend = blend->isChecked();
    options.NotEqual = notequal->isChecked();
    options.ResetCamera = Reset_Camera->isChecked();
    options.ShowAxes = Show_AXES->isChecked();
    options.FieldOfView = FOV_Value->value();
    SettingsChanges changes;
    changes.Render = options;
    std::string error;
    if (!saveSettings(changes, error))
        m_messages->showError("Не удалось сохранить настройки.\n" + error);
}

bool TMainForm::saveSettings(const SettingsChanges& changes, std::string& error) {
    if (!WriteSettingsFrom(m_settings.ReadPath, m_settings.WritePath, changes, error))
        return false;
    // From now on the settings are where they were saved.
    m_settings.ReadPath = m_settings.WritePath;
    return true;
}

void TMainForm::TextureFolder1Click() {
    const std::string folder = m_dialog->askFolder(Viewer.TexturePath);
    if (folder.empty())
        return;
    SettingsChanges changes;
    changes.TexturePath = folder;
    std::string error;
    if (!saveSettings(changes, error))
        m_messages->showError("Не удалось сохранить настройки.\n" + error);
    // Used from the next Open on, saved or not.
    Viewer.TexturePath = folder;
}

void TMainForm::FormDestroy() {
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_idleLoop.reset();
    FrameTimer.reset();
    ReleaseKeyboard(Keyboard);
    // The textures go while their context is still current.
    Core.endRendering();
    if (RenderPanel)
        RenderPanel->ReleaseRenderContext();
}

void TMainForm::TimerRender() {
    Core.renderFrame(*RenderPanel);
}

void TMainForm::TimerAppIdle() {
    Core.keyboardIdle(Keyboard, [this] {
        m_messages->showError(kKeyboardLost);
        close();
    });
}

void TMainForm::OpenModelClick() {
    Core.ResetCamera = Reset_Camera->isChecked();
    Core.openClick(*m_dialog);
}

void TMainForm::openModelFile(const std::string& fileName) {
    Core.ResetCamera = Reset_Camera->isChecked();
    Core.openFile(fileName);
}

void TMainForm::Button3Click() {
    Core.closeAll();
}

void TMainForm::exit1Click() {
    close();
}

void TMainForm::toCenter1Click() {
    ::toCenter1Click(Camera);
}

void TMainForm::ResetCamera1Click() {
    ::ResetCamera1Click(Camera);
}

void TMainForm::defZoom1Click() {
    ::defZoom1Click(Camera);
}

void TMainForm::blendClick() {
    Core.setBlend(blend->isChecked());
}

void TMainForm::notequalClick() {
    Core.setNotEqual(notequal->isChecked());
}

void TMainForm::FOV_ValueChange() {
    Core.setFieldOfView(FOV_Value->text().toStdString());
}

void TMainForm::FormResize() {
    if (Core.resize(RenderPanel->clientWidth(), RenderPanel->clientHeight()))
        update();
}

void TMainForm::bindCommands() {
    connect(OpenModel, &QAction::triggered, this, [this] { OpenModelClick(); });
    connect(TextureFolder1, &QAction::triggered, this, [this] { TextureFolder1Click(); });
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
            [this] { Core.setShowAxes(Show_AXES->isChecked()); });
    connect(Reset_Camera, &QCheckBox::toggled, this,
            [this] { Core.ResetCamera = Reset_Camera->isChecked(); });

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
