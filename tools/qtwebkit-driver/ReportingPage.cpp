/*
 * Prints each console message and alert through printReport and emits doneSeen when a console
 * message equals doneText exactly; the line number, source and frame arguments are ignored.
 */
#include "ReportingPage.h"

#include <cstdio>

void printReport(const char* kind, const QString& text) {
    QString oneLine = text;
    // Escaping newlines keeps every report on one line, and the flush lets a process reading the
    // pipe see each line at once.
    oneLine.replace(QLatin1String("\n"), QLatin1String("\\n"));
    std::printf("%s: %s\n", kind, oneLine.toUtf8().constData());
    std::fflush(stdout);
}

ReportingPage::ReportingPage(const QString& done, QObject* parent) : QWebPage(parent), doneText(done) {}

void ReportingPage::javaScriptConsoleMessage(const QString& message, int, const QString&) {
    printReport("console", message);
    if (message == doneText) emit doneSeen();
}

void ReportingPage::javaScriptAlert(QWebFrame*, const QString& msg) { printReport("alert", msg); }
