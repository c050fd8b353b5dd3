// The language of the message boxes: Russian under a Russian locale (the viewer's own texts,
// exactly), English under every other locale. The real Qt boxes are shown and read back.
#include "app/message_language.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_main.h"
#include "tests/support/window_harness.h"
#include "viewer/viewer_core.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Checks that user-facing texts follow the locale last given to useMessageLanguage, as plain
// strings, in real message boxes and on labels of the main form. A BoxReader polls for the active
// modal box, copies it into a SeenBox and accepts it, so the call that opened the box can return
// and the test can compare what was read. The language is state outside the window, so each loop
// sets it before making its Window, and a test that runs to its end leaves en_US behind.
struct SeenBox {
    QString Caption;
    QString Text;
    QString Note;
    QMessageBox::Icon Icon;
};

// Reads and dismisses every message box that opens while it lives.
class BoxReader {
public:
    // A modal box runs its own event loop, and the timer ticks inside it, which is how a box gets
    // answered while the test is still waiting in the call that opened it. The lambda holds this,
    // so the reader must stay where it was made; the QTimer member already rules out copying and
    // moving.
    BoxReader() {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Another kind of modal dialog gives null here and is left open.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // The texts are copied before accept(), which hides the box; a later tick then no
            // longer finds it, so one box gives one entry.
            Seen.push_back({box->windowTitle(), box->text(), box->informativeText(), box->icon()});
            box->accept();
        });
        m_timer.start();
    }
    // Declared before m_timer, so the timer is destroyed first and cannot tick into a dead vector.
    std::vector<SeenBox> Seen;

private:
    QTimer m_timer;
};

// The window on the settings file at settings, its messages shown in the real boxes.
struct Window : WindowHarness {
    explicit Window(const std::string& settings) {
        services.SettingsPath = settings;
        realMessageBoxes = true;
    }
    AppServices services;
};

} // namespace

TEST(MessageLanguage, EnglishOutsideRussianLocales) {
    // English is the value useMessageLanguage returns. uk_UA and C are listed because only a
    // Russian locale may switch to Russian.
    const struct {
        const char* Locale;
        bool English;
    } cases[] = {{"en_US", true}, {"de_DE", true}, {"uk_UA", true}, {"C", true}, {"ru_RU", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Locale);
        EXPECT_EQ(useMessageLanguage(QLocale(c.Locale)), c.English);
        EXPECT_EQ(errorCaption(), c.English ? QString("Error") : QString::fromUtf8("Ошибка!"));
    }
    // The loop ends on ru_RU, so English has to be chosen again for the texts below.
    useMessageLanguage(QLocale("en_US"));
    // A file name holding a placeholder is not taken for one.
    const UserMessage message(
        QT_TRANSLATE_NOOP("Messages", "Не удалось открыть файл %1: %2"), {"/a/%2.ogf", "%1"});
    // Filling the marks one after another would go wrong here: after %1 becomes /a/%2.ogf, the
    // second step would also replace the %2 inside the path and give /a/%1.ogf.
    EXPECT_EQ(messageText(message), "The file /a/%2.ogf cannot be opened: %1");
    // The box for a motion file that does not open, as the viewer core words it.
    EXPECT_EQ(messageText(UserMessage(motionFileMessage(MessageWording::Window),
                                      {"/m/a.omf", "no such file"})),
              "The motion file /m/a.omf cannot be opened:\nno such file");
    // A text without a mark for the translation tools is shown as it is.
    EXPECT_EQ(messageText(UserMessage("x %1 y", {"z"})), "x z y");
}

TEST(MessageLanguage, MissingFileBoxSpeaksTheLocalesLanguage) {
    TempDir dir;
    // With a textures key, create() has no missing texture folder to tell of. That matters because
    // the reader is made only after create(), and a box opened earlier would have nobody to
    // dismiss it.
    dir.write("config.cfg", "[path]\ntextures=" + dir.file("tex") + "\n");
    const std::string gone = dir.file("gone.ogf");
    const struct {
        const char* Locale;
        QString Caption;
        QString Text;
    } cases[] = {
        {"en_GB", "Error", QString::fromStdString("File not found: " + gone)},
        {"ru_RU", QString::fromUtf8("Ошибка!"), QString::fromStdString("Файл не найден: " + gone)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Locale);
        useMessageLanguage(QLocale(c.Locale));
        Window w(dir.file("config.cfg"));
        ASSERT_TRUE(w.create(w.services).Run);
        BoxReader reader;
        // The box is opened and accepted within this call; nothing runs the event loop afterwards,
        // so Seen must be filled when it returns.
        w.form->openModelFile(gone);
        ASSERT_EQ(reader.Seen.size(), 1u);
        EXPECT_EQ(reader.Seen[0].Caption, c.Caption);
        EXPECT_EQ(reader.Seen[0].Text, c.Text);
        EXPECT_EQ(reader.Seen[0].Icon, QMessageBox::Critical);
        w.stop();
    }
    useMessageLanguage(QLocale("en_US"));
}

TEST(MessageLanguage, NoTextureFolderTellsWhereTheSettingsAreAndTheMenu) {
    TempDir dir;
    // There is no textures key, which is what brings up the box during start-up.
    const std::string settings = dir.write("config.cfg", "[settings]\nFOV_Value.Value=85\n");
    const struct {
        const char* Locale;
        QString Text;
        QString NoteStart;
    } cases[] = {
        {"en_US", "Enter the path to the textures of the game Stalker in the file config.cfg.",
         "The settings file is "},
        {"ru_RU", QString::fromUtf8("Введите путь к текстурам игры Stalker в файл config.cfg"),
         QString::fromUtf8("Файл настроек: ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Locale);
        useMessageLanguage(QLocale(c.Locale));
        Window w(settings);
        // The reader has to exist before create() here, because the box opens inside that call.
        BoxReader reader;
        ASSERT_TRUE(w.create(w.services).Run);
        ASSERT_EQ(reader.Seen.size(), 1u);
        EXPECT_EQ(reader.Seen[0].Text, c.Text);
        // The note must give the full path of the settings file, while the main text names only
        // config.cfg.
        EXPECT_TRUE(reader.Seen[0].Note.startsWith(c.NoteStart + QString::fromStdString(settings)))
            << reader.Seen[0].Note.toStdString();
        // The menu path is the same in both cases, as the menu keeps its English names under a
        // Russian locale.
        EXPECT_TRUE(reader.Seen[0].Note.contains(QString::fromUtf8("File > \"Texture Folders…\"")))
            << reader.Seen[0].Note.toStdString();
        w.stop();
    }
    useMessageLanguage(QLocale("en_US"));
}

TEST(MessageLanguage, EmptyViewHintAndPlannedLinesFollowTheLocale) {
    TempDir dir;
    const std::string settings = dir.write("config.cfg", "[path]\ntextures=" + dir.file("t") + "\n");
    const struct {
        const char* Locale;
        QString Hint;
        QString FirstPlanned;
    } cases[] = {
        {"en_US", "Open an .ogf model: File > Open (Ctrl+O), or drop a file on the window",
         "- Loading .GEOM"},
        {"de_DE", "Open an .ogf model: File > Open (Ctrl+O), or drop a file on the window",
         "- Loading .GEOM"},
        {"ru_RU",
         QString::fromUtf8("Откройте модель .ogf: File > Open (Ctrl+O) или перетащите файл в окно"),
         QString::fromUtf8("- Загрузка .GEOM")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Locale);
        useMessageLanguage(QLocale(c.Locale));
        Window w(settings);
        ASSERT_TRUE(w.create(w.services).Run);
        TMainForm& form = *w.form;
        EXPECT_EQ(form.EmptyHint->text(), c.Hint);
        // isHidden() tells whether the label itself was hidden, whatever the state of its parents.
        EXPECT_FALSE(form.EmptyHint->isHidden());
        auto* planned = form.findChild<QLabel*>("Label4");
        ASSERT_NE(planned, nullptr);
        EXPECT_EQ(planned->text().split('\n').first(), c.FirstPlanned);
        // The translation has to keep the line breaks: five lines, so four '\n', in either
        // language.
        EXPECT_EQ(planned->text().split('\n').size(), 5);
        w.stop();
    }
    useMessageLanguage(QLocale("en_US"));
}

MOXTREL_UI_TEST_MAIN()
