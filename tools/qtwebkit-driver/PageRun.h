#pragma once
// Drives one or more loads of the page in a QWebView and decides the
// driver's exit status: 0 when every load reached the done text, 2 when the
// time ran out first, 3 when a page failed to load.
#include "DriverOptions.h"

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebView>

class ReportingPage;

class PageRun : public QObject {
    Q_OBJECT
public:
    explicit PageRun(const DriverOptions& options);
    ~PageRun() override;

    // Starts the first load; the application's event loop ends with the exit
    // status when the runs are over.
    void start();

private slots:
    void onDone();
    void onTitle(const QString& title);
    void onLoadFinished(bool ok);
    void onTimeout();

private:
    void loadOnce();

    DriverOptions options;
    QUrl url;
    QWebView* view;  // owned here; deleted before the application ends
    ReportingPage* page;
    QTimer deadline;
    int runsLeft;
    int runNumber = 0;
    bool finishing = false;
};
