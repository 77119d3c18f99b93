#pragma once

#include <QtWidgets/QWidget>

class QLabel;

// A plain page that explains why a route shows nothing else: a title, a sentence, the
// route's name and a way on: "Go back" when a page lies below, otherwise "Continue" to
// the workspace (or the start screen when nobody is signed in), so it is never a dead end.
class RouteNoticePage : public QWidget
{
    Q_OBJECT
public:
    RouteNoticePage(const QString &objectName, const QString &title, const QString &message, const QString &route,
                    QWidget *parent);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *m_backButton = nullptr;
    QWidget *m_continueButton = nullptr;
};
