#pragma once

#include <QtWidgets/QWidget>

class QLabel;

// A plain page that explains why a route shows nothing else: a title, a sentence, the
// route's name and a "Go back" button (shown only when a page lies below).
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
};
