// The main window's layout: controls, captions, positions, initial states and focus order.
#include "app/main_form.h"
#include "app/render_gl_panel.h"
#include "app/rollup_bar.h"
#include "app/spin_edit.h"
#include "settings/settings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QSlider>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleOption>
#include <QPushButton>
#include <QResizeEvent>

namespace {

// Over the empty view; in the user's language.
const char* const kEmptyViewHint = QT_TRANSLATE_NOOP(
    "Messages", "Откройте модель .ogf: File > Open (Ctrl+O) или перетащите файл в окно");
// The "TODO" section's lines, in Russian; the catalogue gives them in English.
const char* const kPlanned[] = {
    QT_TRANSLATE_NOOP("Messages", "- Загрузка .GEOM"),
    QT_TRANSLATE_NOOP("Messages", "- Поддержка шейдеров"),
    QT_TRANSLATE_NOOP("Messages", "- Поддержка анимации модели"),
    QT_TRANSLATE_NOOP("Messages", "- Освещение сцены"),
    QT_TRANSLATE_NOOP("Messages", "- Рендер модели в спрайт"),
};

constexpr int kClientWidth = 801;
constexpr int kClientHeight = 601;
constexpr int kPanelBarWidth = 200;

// A shortcut without Ctrl, Alt or Meta (F, W, L, Page Down, F5...) does not act while a text field
// has the focus: app/text_field_keys.h, which needs nothing registered here.
QAction* addCommand(QMenu* menu, const char* name, const char* caption, QKeySequence shortcut) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(name);
    action->setShortcut(shortcut);
    return action;
}

// The least width the render panel keeps when the side panel bar is widened.
constexpr int kLeastViewWidth = 160;
// How wide the grip along the bar's left edge is that widens it.
constexpr int kPanelGripWidth = 4;

// The side panel bar's style: the application's, but every control drawn as an enabled one. The
// bar is switched off while the pointer moves over the view (its controls take no clicks then);
// it must not look greyed for that, since nothing the user can do about it shows.
class EnabledLookStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        Enabled look(option);
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        Enabled look(option);
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        Enabled look(option);
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                      bool, const QString& text, QPalette::ColorRole role) const override {
        QProxyStyle::drawItemText(painter, rect, flags, palette, true, text, role);
    }

private:
    // The option as an enabled control's for one drawing call (the caller's option, put back
    // after: the styles read the subclass's fields through the same object).
    class Enabled {
    public:
        explicit Enabled(const QStyleOption* option)
            : m_option(const_cast<QStyleOption*>(option)), m_state(option ? option->state : State{}),
              m_group(option ? option->palette.currentColorGroup() : QPalette::Active) {
            if (m_option) {
                m_option->state |= State_Enabled;
                m_option->palette.setCurrentColorGroup(QPalette::Active);
            }
        }
        ~Enabled() {
            if (m_option) {
                m_option->state = m_state;
                m_option->palette.setCurrentColorGroup(m_group);
            }
        }
        Enabled(const Enabled&) = delete;
        Enabled& operator=(const Enabled&) = delete;

    private:
        QStyleOption* m_option;
        State m_state;
        QPalette::ColorGroup m_group;
    };
};

// The client area: the render panel fills what the side panel bar on the right leaves. The bar
// is kPanelBarWidth wide until the user drags its left edge (the grip) to widen it.
class ClientArea : public QWidget {
public:
    ClientArea(QWidget* parent) : QWidget(parent) {}
    QWidget* renderPanel = nullptr;
    QWidget* panelBar = nullptr;
    QWidget* grip = nullptr;
    int wantedBarWidth = kPanelBarWidth;

    QWidget* emptyHint = nullptr;

    int barWidth() const {
        const int widest = std::max(kPanelBarWidth, width() - kLeastViewWidth);
        return std::min(std::clamp(wantedBarWidth, kPanelBarWidth, widest), width());
    }

    void arrange() {
        const int barWidth = this->barWidth();
        if (panelBar)
            panelBar->setGeometry(width() - barWidth, 0, barWidth, height());
        if (grip) {
            // Over the bar's own border, so the render panel keeps its size.
            grip->setGeometry(width() - barWidth, 0, kPanelGripWidth, height());
            grip->raise();
        }
        if (renderPanel)
            renderPanel->setGeometry(0, 0, width() - barWidth, height());
        if (emptyHint) {
            const int viewWidth = width() - barWidth;
            const int hintWidth = std::min(360, std::max(viewWidth - 20, 1));
            const int hintHeight = 60;
            emptyHint->setGeometry((viewWidth - hintWidth) / 2, (height() - hintHeight) / 2,
                                   hintWidth, hintHeight);
            emptyHint->raise();
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(); }
};

// The strip along the side panel bar's left edge: dragging it sideways widens or narrows the bar.
class PanelGrip : public QWidget {
public:
    explicit PanelGrip(ClientArea* client) : QWidget(client), m_client(client) {
        setCursor(Qt::SplitHCursor);
        setToolTip("Drag to widen the panel");
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        m_dragging = event->button() == Qt::LeftButton;
        m_startX = event->globalPosition().toPoint().x();
        m_startWidth = m_client->barWidth();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!m_dragging)
            return;
        m_client->wantedBarWidth = m_startWidth - (event->globalPosition().toPoint().x() - m_startX);
        m_client->arrange();
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_dragging = false; }

private:
    ClientArea* m_client;
    bool m_dragging = false;
    int m_startX = 0;
    int m_startWidth = 0;
};

// The keys added to the window, listed below the "controls" help; an entry per key of the window
// (B and Space: View > Bones and the motions' play/pause).
const QStringList kAddedKeysHelp = {"",
                                    "<F>: Fit camera to model",
                                    "<W>: Wireframe",
                                    "<L>: Lighting",
                                    "<B>: Bones",
                                    "<G>: Grid",
                                    "<1>..<5>: Front/back/left/right/top",
                                    "<Space>: Play/pause motion",
                                    "<PgDn>/<PgUp>: Next/previous model",
                                    "<F5>: Reload model",
                                    "<Ctrl>+<S>: Save image",
                                    "<Ctrl>+<Q>: Exit",
                                    "Levels: <A>/<Z>: Fly forward/back",
                                    "<,>/<.>: Fly left/right",
                                    "<Shift>: Fly faster"};
// The "controls" section: the help and the added keys, and a margin below them.
const int kControlsHeight = 28 + 132 + 11 * 15 + 15;

QFont labelFont() {
    QFont font("MS Serif");
    font.setPixelSize(9);
    return font;
}

// The layout's boxes are measured for the small Windows faces. Where this system's face is
// wider, the text gets a smaller size until its widest line fits the box.
int widestLine(const QLabel* label, const QFont& font) {
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& line : label->text().split('\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

void fitTextWidth(QLabel* label) {
    QFont font = label->font();
    while (font.pixelSize() > 6 && widestLine(label, font) > label->width())
        font.setPixelSize(font.pixelSize() - 1);
    if (font != label->font())
        label->setFont(font);
}

QPushButton* addButton(RollupSection* section, const char* name, const char* caption, int x,
                       int y) {
    auto* button = new QPushButton(QString::fromUtf8(caption), section);
    button->setObjectName(name);
    button->setGeometry(x, y, 165, 25);
    return button;
}

QCheckBox* addCheckBox(RollupSection* section, const char* name, const char* caption, int x, int y,
                       int width, bool checked) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), section);
    box->setObjectName(name);
    box->setGeometry(x, y, width, 17);
    box->setChecked(checked);
    return box;
}

QLabel* addLabel(RollupSection* section, const char* name, const QString& text, QRect geometry,
                 bool serif, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
    auto* label = new QLabel(text, section);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(alignment);
    if (serif)
        label->setFont(labelFont());
    fitTextWidth(label);
    return label;
}

} // namespace

void TMainForm::buildLayout() {
    // The layout's sizes are made for the narrow Windows faces; where they are missing, narrow
    // faces of this system stand in so that the captions fit their controls.
    QFont::insertSubstitutions("MS Sans Serif", {"DejaVu Sans Condensed", "Liberation Sans Narrow",
                                                 "Nimbus Sans Narrow", "Liberation Sans"});
    QFont::insertSubstitutions("MS Serif",
                               {"DejaVu Serif Condensed", "Liberation Serif", "Nimbus Roman"});
    setWindowTitle("Moxtrel RC1");
    QFont formFont("MS Sans Serif");
    formFont.setPixelSize(11);
    setFont(formFont);

    // Menus.
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");
    QMenu* file = bar->addMenu("File");
    file->setObjectName("File1");
    OpenModel = file->addAction("Open");
    OpenModel->setObjectName("OpenModel");
    OpenModel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    OpenLevel1 = addCommand(file, "OpenLevel1", "Open Level…", QKeySequence());
    Recent1 = file->addMenu("Recent");
    Recent1->setObjectName("Recent1");
    Recent1->menuAction()->setEnabled(false);
    Reload1 = addCommand(file, "Reload1", "Reload", QKeySequence(Qt::Key_F5));
    NextModel1 = addCommand(file, "NextModel1", "Next Model", QKeySequence(Qt::Key_PageDown));
    PreviousModel1 =
        addCommand(file, "PreviousModel1", "Previous Model", QKeySequence(Qt::Key_PageUp));
    file->addSeparator();
    SaveImage1 = addCommand(file, "SaveImage1", "Save Image…", QKeySequence(Qt::CTRL | Qt::Key_S));
    ExportModel1 = addCommand(file, "ExportModel1", "Export…", QKeySequence(Qt::CTRL | Qt::Key_E));
    ExportListedMotions1 = addCommand(file, "ExportListedMotions1", "Export Listed Motions…",
                                      QKeySequence());
    OpenMotions1 = addCommand(file, "OpenMotions1", "Open Motions…", QKeySequence());
    AddModel1 = addCommand(file, "AddModel1", "Add Model…", QKeySequence());
    TextureFolders1 = file->addAction("Texture Folders…");
    TextureFolders1->setObjectName("TextureFolders1");
    file->addSeparator();
    exit1 = file->addAction("Exit");
    exit1->setObjectName("exit1");
    // Ctrl+X first: it is the one the menu shows.
    exit1->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::CTRL | Qt::Key_Q)});
    QMenu* view = bar->addMenu("View");
    view->setObjectName("View1");
    toCenter1 = view->addAction("to Center");
    toCenter1->setObjectName("toCenter1");
    ResetCamera1 = view->addAction("def Camera");
    ResetCamera1->setObjectName("ResetCamera1");
    defZoom1 = view->addAction("def Zoom");
    defZoom1->setObjectName("defZoom1");
    view->addSeparator();
    FitToModel1 = addCommand(view, "FitToModel1", "Fit to Model", QKeySequence(Qt::Key_F));
    FitOnOpen1 = addCommand(view, "FitOnOpen1", "Fit on open", QKeySequence());
    FitOnOpen1->setCheckable(true);
    view->addSeparator();
    Wireframe1 = addCommand(view, "Wireframe1", "Wireframe", QKeySequence(Qt::Key_W));
    Wireframe1->setCheckable(true);
    Lighting1 = addCommand(view, "Lighting1", "Lighting", QKeySequence(Qt::Key_L));
    Lighting1->setCheckable(true);
    Effects1 = addCommand(view, "Effects1", "Effects", QKeySequence());
    Effects1->setCheckable(true);
    Lightmaps1 = addCommand(view, "Lightmaps1", "Lightmaps", QKeySequence());
    Lightmaps1->setCheckable(true);
    Lightmaps1->setChecked(true);
    Bones1 = addCommand(view, "Bones1", "Bones", QKeySequence(Qt::Key_B));
    Bones1->setCheckable(true);
    Grid1 = addCommand(view, "Grid1", "Grid", QKeySequence(Qt::Key_G));
    Grid1->setCheckable(true);
    MissingChecker1 =
        addCommand(view, "MissingChecker1", "Checker for Missing Textures", QKeySequence());
    MissingChecker1->setCheckable(true);
    view->addSeparator();
    // The views along the game's axes, on the digit keys (typed into the field of view while it
    // has the focus, as every key without Ctrl).
    Front1 = addCommand(view, "Front1", "Front", QKeySequence(Qt::Key_1));
    Back1 = addCommand(view, "Back1", "Back", QKeySequence(Qt::Key_2));
    Left1 = addCommand(view, "Left1", "Left", QKeySequence(Qt::Key_3));
    Right1 = addCommand(view, "Right1", "Right", QKeySequence(Qt::Key_4));
    Top1 = addCommand(view, "Top1", "Top", QKeySequence(Qt::Key_5));
    view->addSeparator();
    FullScreen1 = addCommand(view, "FullScreen1", "Full Screen", QKeySequence(Qt::Key_F11));
    FullScreen1->setCheckable(true);

    auto* client = new ClientArea(this);
    client->setObjectName("ClientArea");
    setCentralWidget(client);

    RenderPanel = new TRenderGLPanel();
    RenderPanel->setObjectName("RenderPanel");
    RenderPanelContainer = QWidget::createWindowContainer(RenderPanel, client);
    RenderPanelContainer->setObjectName("RenderPanelContainer");
    RenderPanelContainer->setMinimumSize(0, 0);
    // A file dropped over the render panel opens as one dropped anywhere else in the window.
    setAcceptDrops(true);
    RenderPanelContainer->setAcceptDrops(true);
    RenderPanelContainer->installEventFilter(this);
    client->renderPanel = RenderPanelContainer;
    // Over the empty view, how to open a model; a native window of its own, so that it stands
    // above the render panel's (the frame's pixels stay as they are).
    EmptyHint = new QLabel(QCoreApplication::translate(MOXTREL_MESSAGES, kEmptyViewHint), client);
    EmptyHint->setObjectName("EmptyHint");
    EmptyHint->setAttribute(Qt::WA_NativeWindow);
    EmptyHint->setAlignment(Qt::AlignCenter);
    EmptyHint->setWordWrap(true);
    EmptyHint->setAutoFillBackground(true);
    EmptyHint->setMargin(8);
    client->emptyHint = EmptyHint;

    PanelBar = new RollupBar(client);
    PanelBar->setObjectName("PanelBar");
    client->panelBar = PanelBar;
    PanelGrip* grip = new PanelGrip(client);
    grip->setObjectName("PanelGrip");
    client->grip = grip;

    RollupSection* model = PanelBar->addSection("mx3DSPanel1", "3D model", 145, true);
    RollupSection* settings = PanelBar->addSection("mx3DSPanelItem1", "Settings", 165, true);
    RollupSection* author = PanelBar->addSection("author", "author", 130, false);
    RollupSection* controls =
        PanelBar->addSection("mx3DSPanel2", "controls", kControlsHeight, false);
    RollupSection* todo = PanelBar->addSection("mx3DSPanel3", "TODO", 95, false);
    ModelInfo = PanelBar->addSection("ModelInfo", "model", kModelInfoTop + 40, true);
    // Collapsed until a model with motions is opened.
    MotionsSection = PanelBar->addSection("MotionsSection", "motions", kMotionsHeight, false);
    // The models shown together (the model and those added beside it), each with its remove
    // button.
    ShownModels = PanelBar->addSection("ShownModels", "shown models", kShownModelsTop + 8, false);

    Button1 = addButton(model, "Button1", "Open .OGF model", 16, 32);
    Button2 = addButton(model, "Button2", "Open .GEOM model", 16, 66);
    Button3 = addButton(model, "Button3", "Close All", 16, 100);

    blend = addCheckBox(settings, "blend", "glEnable(GL_BLEND)", 16, 32, 129, false);
    notequal = addCheckBox(settings, "notequal", "glDepthFunc(GL_NOTEQUAL)", 16, 56, 169, false);
    Reset_Camera = addCheckBox(settings, "Reset_Camera", "Reset CAMERA", 16, 80, 97, true);
    Show_AXES = addCheckBox(settings, "Show_AXES", "Show AXES", 16, 104, 81, true);
    FOV_Value = new SpinEdit(kFieldOfViewMinimum, kFieldOfViewMaximum, settings);
    FOV_Value->setObjectName("FOV_Value");
    FOV_Value->setGeometry(16, 128, 41, 22);
    FOV_Value->setValue(ViewerOptions().FieldOfView);
    QLabel* fovLabel = addLabel(settings, "Label1", "FOV (1 - 178)", QRect(64, 131, 63, 13), false);
    // A one-line label sizes itself to its text, so a wider face does not cut it.
    fovLabel->resize(std::max(fovLabel->width(), fovLabel->sizeHint().width()),
                     std::max(fovLabel->height(), fovLabel->sizeHint().height()));

    addLabel(author, "Label2",
             QString::fromUtf8("Moxtrel RC1\n\nA viewer for the models of\nStalker's .ogf files:"
                               "\nstatic and skinned, bones\nand motions, HUD pairs."),
             QRect(16, 28, 167, 88), true);

    const QStringList help = {"<Up>/<Down>: Move camera.X",
                              "<Left>/<Right>: Rotate object.Y",
                              "",
                              "<M_LB>+move.X: Rotate camera.Y",
                              "<M_LB>+move.Y: Rotate camera.X",
                              "<M_RB>+move.Y: Zoom camera",
                              "",
                              "<Ctrl>+<M_RB>+move.X: Move camera.Z",
                              "<Ctrl>+<M_RB>+move.Y: Move camera.X",
                              "<Ctrl>+<M_Wheel>: Zome camera (delta)",
                              "",
                              "<M_Wheel>: Zoom camera"};
    QLabel* helpLabel = addLabel(controls, "Label3", help.join('\n'), QRect(13, 28, 171, 132), true,
                                 Qt::AlignHCenter | Qt::AlignTop);
    helpLabel->setTextFormat(Qt::PlainText);
    // Below the twelve lines, in their style, the keys the window gained since; the list is as
    // wide as the help above and one line lower per key.
    QLabel* keysLabel = addLabel(controls, "Label5", kAddedKeysHelp.join('\n'),
                                 QRect(13, 28 + 132, 171, 11 * kAddedKeysHelp.size()), true,
                                 Qt::AlignHCenter | Qt::AlignTop);
    keysLabel->setTextFormat(Qt::PlainText);
    if (keysLabel->font().pixelSize() > helpLabel->font().pixelSize())
        keysLabel->setFont(helpLabel->font());

    // In Russian under a Russian locale, else in the catalogue's English.
    QStringList planned;
    for (const char* line : kPlanned)
        planned << QCoreApplication::translate(MOXTREL_MESSAGES, line);
    addLabel(todo, "Label4", planned.join('\n'), QRect(16, 28, 133, 55), true);

    ModelInfoText = new QLabel(ModelInfo);
    ModelInfoText->setObjectName("ModelInfoText");
    ModelInfoText->setTextFormat(Qt::PlainText);
    ModelInfoText->setWordWrap(true);
    ModelInfoText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Not selectable: a drag over the text scrolls the side panel, as over the rest of it.
    ModelInfoText->setTextInteractionFlags(Qt::NoTextInteraction);
    ModelInfoText->move(kModelInfoLeft, kModelInfoTop);
    // Below the text, a check box per mesh: unchecked, the mesh is hidden until the next Open.
    MeshList = new QListWidget(ModelInfo);
    MeshList->setObjectName("MeshList");
    MeshList->hide();

    // The "motions" section: the filter and the order, the list of motions with their sources,
    // then the player's controls below it.
    MotionFilter = new QLineEdit(MotionsSection);
    MotionFilter->setObjectName("MotionFilter");
    MotionFilter->setPlaceholderText("filter");
    MotionFilter->setClearButtonEnabled(true);
    MotionFilter->setGeometry(8, 26, 110, 22);
    MotionOrder = new QComboBox(MotionsSection);
    MotionOrder->setObjectName("MotionOrder");
    MotionOrder->setGeometry(122, 26, 66, 22);
    MotionOrder->addItem("file order");
    MotionOrder->addItem("name");
    MotionList = new QTreeWidget(MotionsSection);
    MotionList->setObjectName("MotionList");
    MotionList->setGeometry(8, 52, 180, 160);
    MotionList->setColumnCount(2);
    MotionList->setHeaderLabels({"motion  (frames)", "source"});
    MotionList->setRootIsDecorated(false);
    MotionList->setUniformRowHeights(true);
    MotionList->setColumnWidth(0, 118);
    // Names are shown whole; a list wider than the section scrolls sideways.
    MotionList->setTextElideMode(Qt::ElideNone);
    MotionList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A widened bar widens the motions' controls with it.
    MotionsSection->installEventFilter(this);
    const int below = 52 + 160 - 120; // the controls below the list moved down with it
    PlayPause = new QPushButton("Play", MotionsSection);
    PlayPause->setObjectName("PlayPause");
    PlayPause->setGeometry(8, 152 + below, 70, 25);
    LoopCheck = addCheckBox(MotionsSection, "LoopCheck", "loop", 90, 156 + below, 60, true);
    TimeSlider = new QSlider(Qt::Horizontal, MotionsSection);
    TimeSlider->setObjectName("TimeSlider");
    TimeSlider->setGeometry(8, 184 + below, 180, 20);
    TimeSlider->setRange(0, 0);
    FrameLabel = new QLabel("frame 0 / 0", MotionsSection);
    FrameLabel->setObjectName("FrameLabel");
    FrameLabel->setGeometry(8, 206 + below, 180, 16);
    QLabel* speedLabel = new QLabel("speed", MotionsSection);
    speedLabel->setObjectName("SpeedLabel");
    speedLabel->setGeometry(8, 231 + below, 40, 16);
    SpeedChoice = new QComboBox(MotionsSection);
    SpeedChoice->setObjectName("SpeedChoice");
    SpeedChoice->setGeometry(52, 228 + below, 80, 22);
    for (const char* speed : {"0.25x", "0.5x", "1x", "2x", "4x"})
        SpeedChoice->addItem(speed);
    SpeedChoice->setCurrentIndex(2);
    for (QWidget* control : std::initializer_list<QWidget*>{PlayPause, TimeSlider, SpeedChoice})
        control->setEnabled(false);

    QWidget::setTabOrder(Button1, Button2);
    QWidget::setTabOrder(Button2, Button3);
    QWidget::setTabOrder(blend, Reset_Camera);
    QWidget::setTabOrder(Reset_Camera, notequal);
    QWidget::setTabOrder(notequal, Show_AXES);
    QWidget::setTabOrder(Show_AXES, FOV_Value);

    keepPanelLook();
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    arrangeBeforeShow();
}

void TMainForm::keepPanelLook() {
    // The bar, and every control in it, drawn as enabled whatever its state; the inactive
    // colours (the view's native window holding the focus) are the active ones.
    if (!m_panelStyle)
        m_panelStyle = new EnabledLookStyle();
    m_panelStyle->setParent(PanelBar);
    QList<QWidget*> widgets = PanelBar->findChildren<QWidget*>();
    widgets.prepend(PanelBar);
    for (QWidget* widget : widgets) {
        if (widget->style() == m_panelStyle)
            continue;
        QPalette palette = widget->palette();
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = static_cast<QPalette::ColorRole>(role);
            palette.setBrush(QPalette::Disabled, r, palette.brush(QPalette::Active, r));
            palette.setBrush(QPalette::Inactive, r, palette.brush(QPalette::Active, r));
        }
        widget->setPalette(palette);
        widget->setStyle(m_panelStyle);
    }
}

void TMainForm::arrangeBeforeShow() {
    // A hidden window gets no resize events; its layout is applied by hand so that the render
    // panel has its size when the context is made.
    if (layout())
        layout()->activate();
    if (auto* client = dynamic_cast<ClientArea*>(centralWidget()))
        client->arrange();
    PanelBar->relayout();
    RenderPanel->resize(RenderPanelContainer->size());
}
