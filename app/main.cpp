#include "app/main_form.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !platform) {
        std::fprintf(stderr, "moxtrel: no display to open the window on (DISPLAY is not set)\n");
        return 1;
    }
    QApplication app(argc, argv);
    AppServices services;
    services.SettingsPath = QDir(QCoreApplication::applicationDirPath())
                                .filePath("config.cfg")
                                .toStdString();
    TMainForm form(services);
    const StartupResult startup = form.FormCreate();
    if (!startup.Run)
        return startup.ExitCode;
    form.show();
    const int status = app.exec();
    form.FormDestroy();
    return status;
}
