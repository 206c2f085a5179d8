/*
 * PageRun builds a view holding a ReportingPage with plug-ins and JavaScript on, then loads the
 * URL once for each run. A run ends when the page reports the done text, either as a console line
 * or as the title; onDone then reloads until runsLeft reaches zero and exits with 0. A failed load
 * exits with 3 and the deadline exits with 2. The finishing flag makes the first exit the only
 * one. start() must run inside an application whose exec() returns that status.
 */
#include "PageRun.h"

#include "ProcessStats.h"
#include "ReportingPage.h"

#include <QApplication>
#include <QWebFrame>
#include <QWebSettings>
#include <cstdio>

PageRun::PageRun(const DriverOptions& opts)
    : options(opts), url(QUrl::fromUserInput(QString::fromStdString(opts.url))), runsLeft(opts.reloads + 1) {
    view = new QWebView();
    page = new ReportingPage(QString::fromStdString(opts.doneText), view);
    view->setPage(page);
    QWebSettings* settings = page->settings();
    settings->setAttribute(QWebSettings::PluginsEnabled, true);
    settings->setAttribute(QWebSettings::JavascriptEnabled, true);
    view->resize(800, 600);

    // Queued, so onDone and any reload it starts run from the event loop after
    // javaScriptConsoleMessage has returned.
    connect(page, &ReportingPage::doneSeen, this, &PageRun::onDone, Qt::QueuedConnection);
    connect(view, &QWebView::titleChanged, this, &PageRun::onTitle);
    connect(view, &QWebView::loadFinished, this, &PageRun::onLoadFinished);
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, &PageRun::onTimeout);
}

PageRun::~PageRun() {
    // Destroying the view destroys the page and with it every plug-in
    // instance (NPP_Destroy), while the application still exists.
    delete view;
}

void PageRun::start() {
    view->show();
    // The single-shot timer starts only here and is never restarted on a reload, so the timeout
    // covers all runs together.
    deadline.start(options.timeoutSeconds * 1000);
    loadOnce();
}

void PageRun::loadOnce() {
    ++runNumber;
    if (options.reloads > 0) std::printf("run: %d\n", runNumber), std::fflush(stdout);
    view->load(url);
}

void PageRun::onDone() {
    // After an exit has been requested, later done reports are ignored.
    if (finishing) return;
    if (options.stats) printReport("stats", QString::fromStdString(formatProcessStats(readProcessStats())));
    // With runsLeft 3, the first two done reports each start another load and the third ends the
    // application.
    if (--runsLeft > 0) {
        loadOnce();
        return;
    }
    finishing = true;
    QApplication::exit(0);
}

void PageRun::onTitle(const QString& title) {
    printReport("title", title);
    // This calls onDone directly, not through the queued connection used for console lines.
    if (title == QString::fromStdString(options.doneText)) onDone();
}

void PageRun::onLoadFinished(bool ok) {
    printReport("load", QString(ok ? "ok " : "failed ") + view->url().toString());
    // The load line is printed even after finishing; only the first failure sets the exit status.
    if (!ok && !finishing) {
        finishing = true;
        QApplication::exit(3);
    }
}

void PageRun::onTimeout() {
    if (finishing) return;
    finishing = true;
    std::fprintf(stderr, "qtwebkit-driver: no \"%s\" within %d s\n", options.doneText.c_str(), options.timeoutSeconds);
    QApplication::exit(2);
}
