// qtwebkit-driver: a real browser engine for the plug-in's end-to-end runs.
// See driverUsage() for the command line and what it prints.
#include "DriverOptions.h"
#include "PageRun.h"

#include <QApplication>
#include <QNetworkProxy>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    DriverOptions options;
    std::string error;
    if (!parseDriverOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "qtwebkit-driver: %s\n%s", error.c_str(), driverUsage());
        return 64;
    }
    // QtWebKit reads its plug-in folder from the environment when it first
    // scans for plug-ins, after the application exists.
    if (!options.pluginPath.empty()) setenv("QTWEBKIT_PLUGIN_PATH", options.pluginPath.c_str(), 1);

    QApplication app(argc, argv);
    if (!options.proxyHost.empty()) {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy,
                                                         QString::fromStdString(options.proxyHost),
                                                         static_cast<quint16>(options.proxyPort)));
    }
    int status;
    {
        PageRun run(options);
        run.start();
        status = app.exec();
    }
    return status;
}
