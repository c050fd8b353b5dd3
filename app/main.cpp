// One source, two programs. moxtrel (built with MOXTREL_WINDOW_LAUNCHER) runs the command line
// itself and starts the window program beside it only when the window is asked for: --info,
// --render and --export start without the toolkit's GUI libraries, whose loading and relocation
// cost a few tens of milliseconds in every process. The window program is built without it and
// does everything, the window included.
#if !defined(MOXTREL_WINDOW_LAUNCHER)
#include "app/main_form.h"
#include "app/message_language.h"
#include <QApplication>
#endif
#include "cli/batch.h"
#include "cli/export.h"
#include "cli/info.h"
#include "cli/options.h"
#include "cli/render.h"
#include "cli/support.h"

#if defined(MOXTREL_WINDOW_LAUNCHER)
#include <cerrno>
#include <cstring>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Prints text on standard output. Returns 0, or kExitIoError with a line on standard error when
// it could not be written (a closed or full output).
int printAndExit(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0)
        return 0;
    std::fputs("moxtrel: cannot write to standard output\n", stderr);
    return kExitIoError;
}

#if !defined(MOXTREL_WINDOW_LAUNCHER)
// While the window system is being reached, the toolkit's messages are held back: a display
// that cannot be opened ends the program with one line instead of the toolkit's report and
// abort; otherwise the held messages are passed on.
struct HeldMessage {
    QtMsgType Type;
    QString Text;
};
std::vector<HeldMessage> g_heldMessages;

void holdWhileReachingDisplay(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "moxtrel: cannot open the display%s%s\n", display ? " " : "",
                     display ? display : "");
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_heldMessages.push_back({type, message});
}

// The viewer's window, as it always started; fileName, when given, is opened once it shows.
int runWindow(int argc, char* argv[], const CliOptions& options) {
    const std::string& fileName = options.ModelFile;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !platform) {
        std::fprintf(stderr, "moxtrel: no display to open the window on (DISPLAY is not set)\n");
        return 1;
    }
    // Qt sees the program's name alone: the command line is ours, and a file name must not be
    // taken for one of Qt's own options.
    int qtArgc = argc > 0 ? 1 : 0;
    const QtMessageHandler previous = qInstallMessageHandler(holdWhileReachingDisplay);
    QApplication app(qtArgc, argv);
    qInstallMessageHandler(previous);
    for (const HeldMessage& held : g_heldMessages)
        qt_message_output(held.Type, QMessageLogContext(), held.Text);
    g_heldMessages.clear();
    // The message boxes speak the user's language: Russian under a Russian locale, else English.
    useMessageLanguage(QLocale::system());
    AppServices services;
    const SettingsEnvironment environment = currentSettingsEnvironment();
    services.Settings = locateSettings(executableFolder(), environment);
    services.Home = environment.Home;
    services.HaveTextureFolder = options.HaveTextureFolder;
    services.TextureFolder = options.TextureFolder;
    services.TextureFolders = options.TextureFolders;
    services.MotionFiles = options.MotionFiles;
    TMainForm form(services);
    const StartupResult startup = form.FormCreate();
    if (!startup.Run)
        return startup.ExitCode;
    form.show();
    if (!fileName.empty())
        form.openModelFile(fileName);
    for (const std::string& with : options.WithFiles)
        form.addModelFile(with);
    const int status = app.exec();
    form.FormDestroy();
    return status;
}
#else
// The window is a program of its own beside this one, given the same arguments; its toolkit
// libraries are loaded only there.
int runWindow(int, char* argv[], const CliOptions&) {
    const std::string path = executableFolder() + "/" MOXTREL_WINDOW_PROGRAM;
    execv(path.c_str(), argv);
    std::fprintf(stderr, "moxtrel: cannot start the window (%s: %s)\n", path.c_str(),
                 std::strerror(errno));
    return 1;
}
#endif

} // namespace

int main(int argc, char* argv[]) {
    // Parsed before any application object exists, so that --info and --render need no display.
    const CliOptions options =
        parseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    switch (options.Action) {
    case CliAction::Help:
        return printAndExit(helpText());
    case CliAction::Version:
        return printAndExit(versionText());
    case CliAction::UsageError:
        return tellUsageError(options.Error, std::cerr);
    case CliAction::Info:
        if (isBatch(options))
            return runInfoBatch(options, settingsReadPath(), std::cout, std::cerr);
        return runInfo(options, settingsReadPath(), std::cout, std::cerr);
    case CliAction::Render:
        if (isBatch(options))
            return runRenderBatch(options, settingsReadPath(), std::cerr);
        return runRender(options, settingsReadPath(), std::cerr);
    case CliAction::Export:
        if (isBatch(options))
            return runExportBatch(options, settingsReadPath(), std::cerr);
        return runExport(options, settingsReadPath(), std::cerr);
    case CliAction::Window:
        break;
    }
    return runWindow(argc, argv, options);
}
