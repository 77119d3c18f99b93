#pragma once

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class ProcessorNotificationsLoad;
class QScrollArea;
class PageStateStack;

// "/aggregator/processing-notifications": the latest processor notifications, unread ones
// with the active bell and a bold title. Opening one marks it read, opens the screen its
// payload names (when this build has it) and reloads the list. A list that could not be
// loaded shows its error with Retry.
class ProcessorNotificationsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ProcessorNotificationsScreen(AppState &state, QWidget *parent = nullptr);
    ~ProcessorNotificationsScreen() override;

    void reload();
    QCoro::Task<> open(QVariantMap notification);

Q_SIGNALS:
    void loadFinished();
    void openFinished();

private:
    // Fills the content from the finished load.
    void showLoaded();

    AppState &m_state;
    ProcessorNotificationsLoad *m_load;
    PageStateStack *m_pages;
    QScrollArea *m_scroll;
};
