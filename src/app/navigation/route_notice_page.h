#pragma once

#include <QtWidgets/QWidget>

class QLabel;

// A plain page that explains why a route shows nothing else: a title, a sentence, the
// name of the place the person asked for (a view's label or the screen's name in words,
// never a route path or a class name) and a way on: "Go back" when a page lies below, otherwise "Continue" to
// the workspace (or the start screen when nobody is signed in), so it is never a dead end.
class RouteNoticePage : public QWidget
{
    Q_OBJECT
public:
    RouteNoticePage(const QString &objectName, const QString &title, const QString &message, const QString &place,
                    QWidget *parent);

    // The words a person reads for a page class: "FinanceWorkspaceScreen" gives
    // "Finance Workspace", "QrScannerScreen" "QR Scanner".
    static QString placeName(const QString &pageClass);
    // The words for a named route: its page's name ("/aggregator/finance" gives
    // "Finance Workspace"); empty for an unknown route.
    static QString placeNameOfRoute(const QString &route);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *m_backButton = nullptr;
    QWidget *m_continueButton = nullptr;
};
