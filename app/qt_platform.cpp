/*
 * Puts up the modal Qt dialogs for messages, files and folders, and keeps a table of held keys
 * that an application-wide event filter fills. The dialog calls block until the user closes them;
 * a file or folder question that is cancelled answers with an empty string. The keyboard source
 * works between create() and release(): key events write its table, readState() hands it out, and
 * losing the application focus clears it.
 */
#include "app/qt_platform.h"

#include "app/message_language.h"
#include "viewer/document.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>

void QtMessageSink::showError(const UserMessage& message) {
    QMessageBox box(QMessageBox::Critical, errorCaption(), messageText(message), QMessageBox::Ok,
                    m_owner);
    box.setObjectName("ErrorBox");
    // A message without a note gives an empty string here, and the box then shows its main text
    // alone.
    box.setInformativeText(messageNote(message));
    box.exec();
}

// Caption and text appear as passed, without the catalogue lookup that showError() goes through.
void QtMessageSink::showPlain(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok, m_owner);
    box.exec();
}

std::string QtFileDialog::askOpenFileName() {
    return askOpenFileName(std::string());
}

std::string QtFileDialog::askOpenFileName(const std::string& startFolder) {
    QFileDialog dialog(m_owner);
    // A folder that is empty or no longer exists is passed over, and the dialog starts in its own
    // default place. The other file questions treat their start folder the same way.
    if (!startFolder.empty() && QDir(QString::fromStdString(startFolder)).exists())
        dialog.setDirectory(QString::fromStdString(startFolder));
    dialog.setObjectName("LoadModel");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile also accepts a typed name that matches nothing on disk, so the returned path may
    // name no existing file. With the default suffix below, "box" comes back as "box.ogf".
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter("Stalker Objects (*.ogf)");
    dialog.setDefaultSuffix("ogf");
    dialog.selectFile(QString());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first().toStdString();
}

namespace {

// The Open Level dialog: a level is its `level.geom`, its `level` file (a level often comes as
// that file and its lightmaps alone) or its folder. A folder chosen or typed that is a level's is
// taken as the answer instead of being entered; any other folder is entered as usual.
class LevelFileDialog : public QFileDialog {
public:
    explicit LevelFileDialog(QWidget* owner) : QFileDialog(owner) {}

    // QFileDialog::accept() would enter a folder and stay open, so a level's folder goes straight
    // to QDialog::accept(), which closes with Accepted. The folder is remembered first because
    // answer() is asked only after the dialog has closed.
    void accept() override {
        const QStringList chosen = selectedFiles();
        if (chosen.size() == 1 && QFileInfo(chosen.first()).isDir() &&
            documentKindOf(chosen.first().toStdString()) == DocumentKind::Level) {
            m_folder = chosen.first();
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
    // What was chosen: the level's folder when a folder was taken, else the file.
    std::string answer() const {
        if (!m_folder.isEmpty())
            return m_folder.toStdString();
        const QStringList files = selectedFiles();
        return files.isEmpty() ? std::string() : files.first().toStdString();
    }

private:
    // Empty unless accept() closed the dialog on a level's folder; folders merely entered on the
    // way never get here, so answer() can tell the two outcomes apart by it.
    QString m_folder;
};

} // namespace

std::string QtFileDialog::askLevelFileName(const std::string& startFolder) {
    LevelFileDialog dialog(m_owner);
    if (!startFolder.empty() && QDir(QString::fromStdString(startFolder)).exists())
        dialog.setDirectory(QString::fromStdString(startFolder));
    dialog.setObjectName("LoadLevel");
    dialog.setWindowTitle("Open Level");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The level's two files by name; its folder chosen or typed is taken too, which only the
    // dialog's own widgets can do (a system dialog in a file mode enters every folder).
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The patterns are whole file names without wildcards, so other files in the folder are
    // filtered out.
    dialog.setNameFilter("Stalker Levels (level.geom level)");
    dialog.setLabelText(QFileDialog::FileName, "Level file or folder:");
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.answer();
}

std::string QtFileDialog::askMotionFileName(const std::string& startFolder) {
    QFileDialog dialog(m_owner);
    if (!startFolder.empty() && QDir(QString::fromStdString(startFolder)).exists())
        dialog.setDirectory(QString::fromStdString(startFolder));
    dialog.setObjectName("LoadMotions");
    dialog.setWindowTitle("Open Motions");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Unlike the model question, this one takes only a file that exists.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({"Stalker Motions (*.omf *.OMF)", "All files (*)"});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first().toStdString();
}

std::string QtFileDialog::askSaveFileName(const std::string& startFolder,
                                          const std::string& suggestedName) {
    QFileDialog dialog(m_owner);
    dialog.setObjectName("SaveImage");
    dialog.setWindowTitle("Save Image");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter("PNG images (*.png)");
    // Added only to a name typed without an extension: "shot" becomes "shot.png", while "shot.jpg"
    // stays as typed.
    dialog.setDefaultSuffix("png");
    if (!startFolder.empty() && QDir(QString::fromStdString(startFolder)).exists())
        dialog.setDirectory(QString::fromStdString(startFolder));
    // Selected after the folder is set, so that a bare suggested name is taken within that folder.
    dialog.selectFile(QString::fromStdString(suggestedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first().toStdString();
}

std::string QtFileDialog::askExportFileName(const std::string& startFolder,
                                            const std::string& suggestedName) {
    QFileDialog dialog(m_owner);
    dialog.setObjectName("ExportModel");
    dialog.setWindowTitle("Export");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Only the path is returned, not the filter picked, so the caller can tell the two formats
    // apart only by the extension.
    dialog.setNameFilters({"glTF binary (*.glb)", "glTF with its files beside it (*.gltf)"});
    dialog.setDefaultSuffix("glb");
    if (!startFolder.empty() && QDir(QString::fromStdString(startFolder)).exists())
        dialog.setDirectory(QString::fromStdString(startFolder));
    dialog.selectFile(QString::fromStdString(suggestedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first().toStdString();
}

std::string QtFileDialog::askFolder(const std::string& start) {
    const QString folder = QFileDialog::getExistingDirectory(
        m_owner, "Texture Folder", QString::fromStdString(start), QFileDialog::ShowDirsOnly);
    return folder.toStdString();
}

// The list widget holds a working copy of folders. Only OK writes it back, in the order shown, and
// returns true; Cancel returns false with the caller's vector untouched.
bool QtFileDialog::editFolders(std::vector<std::string>& folders) {
    QDialog dialog(m_owner);
    dialog.setObjectName("TextureFolders");
    dialog.setWindowTitle("Texture Folders");
    auto* layout = new QVBoxLayout(&dialog);
    auto* note = new QLabel("Textures are looked up in the model's own game tree first, then in "
                            "these folders from the top down.",
                            &dialog);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* row = new QHBoxLayout();
    auto* list = new QListWidget(&dialog);
    list->setObjectName("TextureFolderList");
    for (const std::string& folder : folders)
        list->addItem(QString::fromStdString(folder));
    row->addWidget(list, 1);
    auto* buttons = new QVBoxLayout();
    auto* add = new QPushButton("Add…", &dialog);
    auto* remove = new QPushButton("Remove", &dialog);
    auto* up = new QPushButton("Up", &dialog);
    auto* down = new QPushButton("Down", &dialog);
    for (QPushButton* button : {add, remove, up, down})
        buttons->addWidget(button);
    buttons->addStretch(1);
    row->addLayout(buttons);
    layout->addLayout(row);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(box);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The picker starts from the selected entry, if there is one. A new folder goes to the end,
    // the last place searched, and a cancelled picker adds nothing.
    QObject::connect(add, &QPushButton::clicked, &dialog, [this, list] {
        const QListWidgetItem* current = list->currentItem();
        const std::string folder =
            askFolder(current ? current->text().toStdString() : std::string());
        if (!folder.empty())
            list->addItem(QString::fromStdString(folder));
    });
    QObject::connect(remove, &QPushButton::clicked, &dialog,
                     [list] { delete list->takeItem(list->currentRow()); });
    // Shifts the selected entry by one row and stops at either end: of three entries, row 2 cannot
    // go down because 2 + 1 reaches the count. Taking the item out first still lands it correctly:
    // a, b, c with a moved down becomes b, c, then b, a, c. Selecting it again lets repeated
    // clicks carry the same entry on.
    const auto move = [list](int by) {
        const int row = list->currentRow();
        if (row < 0 || row + by < 0 || row + by >= list->count())
            return;
        QListWidgetItem* item = list->takeItem(row);
        list->insertItem(row + by, item);
        list->setCurrentRow(row + by);
    };
    QObject::connect(up, &QPushButton::clicked, &dialog, [move] { move(-1); });
    QObject::connect(down, &QPushButton::clicked, &dialog, [move] { move(1); });
    if (dialog.exec() != QDialog::Accepted)
        return false;
    folders.clear();
    for (int i = 0; i < list->count(); ++i)
        folders.push_back(list->item(i)->text().toStdString());
    return true;
}

QtKeyboardSource::QtKeyboardSource() = default;

QtKeyboardSource::~QtKeyboardSource() {
    release();
}

// Needs the application object and returns false without it. A repeated call returns true and
// changes nothing; the flag keeps the state-change handler from being connected twice.
bool QtKeyboardSource::create() {
    if (!qApp)
        return false;
    if (!m_created) {
        qApp->installEventFilter(this);
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    // A key let go while another application is active sends no release here, so a
                    // key held during Alt+Tab would otherwise stay down in the table.
                    if (state != Qt::ApplicationActive)
                        m_state.fill(0);
                });
        m_created = true;
    }
    return true;
}

// Before create() or after release() this fails and leaves the caller's snapshot as it was.
KeyReadResult QtKeyboardSource::readState(KeyboardSnapshot& state) {
    if (!m_created)
        return KeyReadResult::Failed;
    state = m_state;
    return KeyReadResult::Ok;
}

// Does nothing unless create() succeeded, so the destructor can call it after an explicit release.
// Clearing the table keeps held keys from reappearing after a later create().
void QtKeyboardSource::release() {
    if (!m_created)
        return;
    if (qApp)
        qApp->removeEventFilter(this);
    // The handler is a lambda with no slot to name, so the connection is dropped by its receiver.
    disconnect(qGuiApp, nullptr, this, nullptr);
    m_state.fill(0);
    m_created = false;
}

// Gives the index of a key in the state table, or 0 for a key without one. The named keys are
// settled first, by their Qt key, whatever scan code comes with them.
int QtKeyboardSource::directInputCode(int qtKey, quint32 nativeScanCode) {
    // The extended keys have codes of their own; the main block's codes are the scan codes that
    // X11 reports as its key code less 8.
    switch (qtKey) {
    case Qt::Key_Up:
        return 0xC8;
    case Qt::Key_Down:
        return 0xD0;
    case Qt::Key_Left:
        return 0xCB;
    case Qt::Key_Right:
        return 0xCD;
    case Qt::Key_Home:
        return 0xC7;
    case Qt::Key_End:
        return 0xCF;
    case Qt::Key_PageUp:
        return 0xC9;
    case Qt::Key_PageDown:
        return 0xD1;
    case Qt::Key_Insert:
        return 0xD2;
    case Qt::Key_Delete:
        return 0xD3;
    default:
        break;
    }
    // Scan code 38 gives 30 and 96 gives 88, the highest accepted; 97 would give 89 (0x59) and
    // falls through to 0, as do codes up to 8.
    if (nativeScanCode > 8 && nativeScanCode - 8 < 0x59)
        return static_cast<int>(nativeScanCode - 8);
    return 0;
}

// Only observes: the base class returns false, so each event still reaches its target. Auto-repeat
// events are skipped because a held key may repeat as release and press pairs, which would make
// its entry flicker.
bool QtKeyboardSource::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A key event reaches the filter once per widget it propagates through; the window-level
        // objects see each press once.
        if (watched->isWindowType() && !key->isAutoRepeat()) {
            const int code = directInputCode(key->key(), key->nativeScanCode());
            if (code > 0 && code < 256)
                m_state[code] = event->type() == QEvent::KeyPress ? 0x80 : 0;
        }
    }
    return QObject::eventFilter(watched, event);
}
