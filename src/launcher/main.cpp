// Process entry of the desktop program: the window, the application module from data/,
// the platform plugins and the event loop.
#include "../app/app_entry.h"
#include "entry_arguments.h"
#include "host_window.h"
#include "screen_placement.h"

#include <QtCore/QDir>
#include <QtCore/QLibrary>
#include <QtWidgets/QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // The application's arguments are the ones after the program name, as UTF-8.
    const std::vector<std::string> entryArguments = collectEntryArguments(argc, argv);

    // With TZ unset, glibc reads the zone file again on every local-time conversion, which
    // the local store does for every record it reads; point it at the system zone once.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavendu"));
    QApplication::setOrganizationName(QStringLiteral("Duvevor"));
    QApplication::setApplicationVersion(QStringLiteral(KAVENDU_VERSION));

    QLibrary module(QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so")));
    auto registerPlugins = reinterpret_cast<KavenduRegisterPluginsFn>(module.resolve(KAVENDU_REGISTER_PLUGINS_SYMBOL));
    auto appMain = reinterpret_cast<KavenduMainFn>(module.resolve(KAVENDU_MAIN_SYMBOL));
    if (!registerPlugins || !appMain) {
        std::fprintf(stderr, "The application module could not be loaded: %s\n", qPrintable(module.errorString()));
        return 1;
    }
    registerPlugins();

    HostWindow window;
    const WindowPlacement placement = placementForPrimaryScreen();
    window.setGeometry(placement.x, placement.y, int(placement.width), int(placement.height));

    std::vector<const char *> argumentPointers;
    for (const std::string &argument : entryArguments)
        argumentPointers.push_back(argument.c_str());
    const KavenduEntry entry{int(argumentPointers.size()), argumentPointers.data(), &window,
                             &HostWindow::showOnFirstFrame, &window};
    if (appMain(&entry) != 0)
        return 1;

    const int code = QApplication::exec();
    return code;
}
