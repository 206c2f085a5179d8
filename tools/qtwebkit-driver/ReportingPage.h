#pragma once
// A QWebPage that prints what the page's script reports: console messages
// and alerts go to standard output, one line each, and a console line equal
// to the done text is announced through doneSeen().
#include <QString>
#include <QWebPage>

class ReportingPage : public QWebPage {
    Q_OBJECT
public:
    ReportingPage(const QString& doneText, QObject* parent);

signals:
    void doneSeen();

protected:
    void javaScriptConsoleMessage(const QString& message, int lineNumber, const QString& sourceID) override;
    void javaScriptAlert(QWebFrame* frame, const QString& msg) override;

private:
    QString doneText;
};

// Prints "<kind>: <text>" on standard output, newlines in text shown as \n.
void printReport(const char* kind, const QString& text);
