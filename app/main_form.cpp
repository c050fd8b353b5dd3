#include "app/main_form.h"

#include "app/idle_loop.h"
#include "app/qt_platform.h"
#include "app/render_gl_panel.h"
#include "app/rollup_bar.h"
#include "app/spin_edit.h"
#include "input/keyboard_idle.h"
#include "input/pointer_controls.h"
#include "model/open_command.h"
#include "model/texture_loader.h"
#include "render/frame.h"
#include "render/render_state.h"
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

TMainForm::TMainForm(AppServices services) : m_services(std::move(services)) {
    setObjectName("MainForm");
    m_messages = m_services.Messages;
    if (!m_messages) {
        m_ownMessages = std::make_unique<QtMessageSink>(this);
        m_messages = m_ownMessages.get();
    }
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
    m_textures = m_services.Textures;
    if (!m_textures) {
        m_ownTextures = std::make_unique<DdsTextureProvider>();
        m_textures = m_ownTextures.get();
    }
    buildLayout();
    bindCommands();
}

TMainForm::~TMainForm() {
    FormDestroy();
}

StartupResult TMainForm::FormCreate() {
    const std::string& settingsPath = m_services.SettingsPath;
    if (!std::filesystem::exists(settingsPath)) {
        m_messages->showError(kNoSettingsFile);
        return {false, 0};
    }
    Viewer.TexturePath = ReadTexturePath(settingsPath);
    if (Viewer.TexturePath.empty())
        m_messages->showError(kNoTexturePath);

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
    m_contextReady = true;

    InitImageLibrary();
    SetupRenderState(RenderPanel->clientWidth(), RenderPanel->clientHeight(), blend->isChecked());
    update();
    applySavedOptions();
    return {true, 0};
}

void TMainForm::applySavedOptions() {
    const RenderOptions options = ReadRenderOptions(m_services.SettingsPath);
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
    std::string error;
    if (!WriteRenderOptions(m_services.SettingsPath, options, error))
        m_messages->showError("Не удалось сохранить настройки.\n" + error);
}

void TMainForm::FormDestroy() {
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_idleLoop.reset();
    FrameTimer.reset();
    ReleaseKeyboard(Keyboard);
    if (RenderPanel)
        RenderPanel->ReleaseRenderContext();
    m_contextReady = false;
}

void TMainForm::TimerRender() {
    FrameOptions options;
    options.ShowAxes = Show_AXES->isChecked();
    options.Blend = blend->isChecked();
    RenderFrame(*RenderPanel, Viewer, Camera, Pointer, options);
}

void TMainForm::TimerAppIdle() {
    keyboardIdlePass(Keyboard, Viewer.ModelShown, Camera, [this] {
        m_messages->showError(kKeyboardLost);
        close();
    });
}

OpenContext TMainForm::openContext() {
    return OpenContext{Viewer, Camera, Reset_Camera->isChecked(), *m_textures, *m_messages};
}

void TMainForm::OpenModelClick() {
    ::OpenModelClick(openContext(), *m_dialog);
}

void TMainForm::openModelFile(const std::string& fileName) {
    OpenModelFile(openContext(), fileName);
}

void TMainForm::Button3Click() {
    Viewer.ModelShown = false;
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
    if (m_contextReady)
        ::blendClick(blend->isChecked());
}

void TMainForm::notequalClick() {
    if (m_contextReady)
        ::notequalClick(notequal->isChecked());
}

void TMainForm::FOV_ValueChange() {
    if (m_contextReady)
        ::FOV_ValueChange(FOV_Value->text().toStdString());
}

void TMainForm::FormResize() {
    if (m_contextReady &&
        ::FormResize(Viewer.ModelShown, RenderPanel->clientWidth(), RenderPanel->clientHeight()))
        update();
}

void TMainForm::bindCommands() {
    connect(OpenModel, &QAction::triggered, this, [this] { OpenModelClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(exit1, &QAction::triggered, this, [this] { exit1Click(); });
    connect(toCenter1, &QAction::triggered, this, [this] { toCenter1Click(); });
    connect(ResetCamera1, &QAction::triggered, this, [this] { ResetCamera1Click(); });
    connect(defZoom1, &QAction::triggered, this, [this] { defZoom1Click(); });
    connect(blend, &QCheckBox::toggled, this, [this] { blendClick(); });
    connect(notequal, &QCheckBox::toggled, this, [this] { notequalClick(); });
    connect(FOV_Value, &SpinEdit::changed, this, [this] { FOV_ValueChange(); });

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
