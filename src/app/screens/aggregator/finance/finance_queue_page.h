#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QList>
#include <QtCore/QMargins>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class AppState;
class PageStateStack;
class ResponsiveModal;
struct ResponsiveModalOptions;

// The rows a dialog of a finance page chooses from, loaded beside the page's main list.
// A load that comes back once a newer main load has started is dropped.
class FinanceSideList : public QObject
{
    Q_OBJECT
public:
    using Load = std::function<QCoro::Task<QList<QVariantMap>>()>;

    explicit FinanceSideList(QObject *parent) : QObject(parent) {}

    // Drops the list and loads it with `load`; `isCurrent` says, once the load came back,
    // whether the main load it belongs to is still the latest.
    void start(std::function<bool()> isCurrent, Load load);
    // The list once its load has come back; nothing when it failed or the page is gone.
    QCoro::Task<std::optional<QList<QVariantMap>>> settled();

Q_SIGNALS:
    // The list of the latest load came back (with rows or failed).
    void listSettled();

private:
    QCoro::Task<> run(std::function<bool()> isCurrent, Load load);

    std::optional<QList<QVariantMap>> m_rows;
    bool m_failed = false;
    bool m_settled = false;
};

// The shape the finance queue pages share: a top bar with the title, one main list load
// under pull-to-refresh (a progress indicator while it runs, the finance error view with a
// retry when it fails, the page's empty text, else one card per row in backend order), an
// optional floating button and the actions of a card. On an action's success the page's
// green snack bar and a reload, on failure the finance error.
class FinanceQueuePage : public QWidget
{
    Q_OBJECT
public:
    enum class LoadState { loading, failed, loaded };

    // What one card shows.
    struct Card {
        QString icon;
        QColor iconColour;
        QString title;
        QString subtitle;
        QString buttonText; // no button when empty
        QString buttonName;
    };

    // What the finance list pages are laid out from: the top bar and, under it, the list of
    // cards in a scroller that refreshes when pulled, inside the page's loading, failure and
    // empty states.
    struct ListFrame {
        QFrame *bar = nullptr;
        QWidget *host = nullptr;
        QVBoxLayout *list = nullptr;
        PageStateStack *pages = nullptr;
    };
    struct ListNames {
        QString host;
        QString scroll;
        QString states; // the page state stack's own prefix
        QString pages;
    };
    // Lays out `page`, named `objectName`, on the slate background: the top bar with `title`
    // over the list, whose cards stand 10 px apart within `margins`; a pull runs `onPull`.
    static ListFrame buildListFrame(QWidget *page, const QString &objectName, const QString &title, const ListNames &names,
                                    QMargins margins, std::function<void()> onPull);

    LoadState loadState() const { return m_loadState; }
    const QList<QVariantMap> &rows() const { return m_rows; }
    quint64 loadCount() const { return m_generation; }
    void reload();

    // The options of a queue page's dialog: a title with `icon`, at most 480 wide, as high
    // as its content.
    static ResponsiveModalOptions dialogOptions(const QString &title, const QString &icon);
    // A dialog body named `bodyName`: `content` above "Cancel" (closes without a value)
    // and the confirming button `confirmName`, which runs `beforeClose` and closes with true.
    static QWidget *dialogBody(ResponsiveModal *modal, const QString &bodyName, QWidget *content,
                               const QString &confirmText, const QString &confirmName,
                               std::function<void()> beforeClose = {});
    // "Cancel" (closes `modal` without a value) and the confirming button `confirmName` at
    // the bottom right of the dialog body `form`, ending its `column`; the confirming button
    // is returned for the caller to wire.
    static QPushButton *addDialogButtons(QVBoxLayout *column, QWidget *form, ResponsiveModal *modal,
                                         const QString &confirmText, const QString &confirmName);

protected:
    FinanceQueuePage(const QString &objectName, const QString &title, const QString &emptyText, AppState *state,
                     QWidget *parent);

    AppState *appState() const { return m_state; }
    // The page's main list.
    virtual QCoro::Task<QList<QVariantMap>> loadRows(AppState *state) = 0;
    // Further loads started and replaced with the main one (their results are the page's own).
    virtual void startSideLoads(quint64 generation) { Q_UNUSED(generation); }
    // The card of one row: by default cardOf's icon, texts and button.
    virtual QWidget *buildCard(const QVariantMap &row, QWidget *parent);
    virtual Card cardOf(const QVariantMap &row) const;
    // What the button of a row's card runs; the button is gone when the page is.
    virtual QCoro::Task<> onCardButton(QVariantMap row, QPointer<QPushButton> button);
    // What stands in the list when the load gave no rows: by default the page's empty text.
    virtual QWidget *buildEmpty(QWidget *parent);

    // An empty state of its own: `icon` above the title (named "financeQueueEmpty") and an
    // explanation under it ("financeQueueEmptyNote").
    static QWidget *emptyState(QWidget *parent, const QString &icon, const QString &title, const QString &note);
    // One wrapped line of a card's texts, named `name`.
    static QLabel *cardLine(const QString &text, const QString &name, int pixelSize, QRgb colour, QWidget *parent);

    // A 40 px icon button named `name` with the tooltip `tip`.
    static QToolButton *iconButton(const QString &name, const QString &tip, const QString &icon, QRgb colour,
                                   QWidget *parent);

    // A line between the top bar and the list (a page's header).
    void insertHeader(QWidget *header);
    // A button at the end of the top bar.
    void addBarButton(QWidget *button);

    // A floating button at the bottom right that runs `onPress`.
    void addFloatingButton(const QString &objectName, const QString &icon, const QString &text, std::function<void()> onPress);
    // Runs `call` with `button` disabled; on success shows `successText` and reloads, on
    // failure the finance error. Nothing happens after the wait once the page is gone.
    static QCoro::Task<> runAction(QPointer<FinanceQueuePage> page, QPointer<QPushButton> button,
                                   std::function<QCoro::Task<>()> call, QString successText);
    bool isCurrentLoad(quint64 generation) const { return generation == m_generation; }
    // The side list (the rows a dialog of the page chooses from) is loaded with `load` beside
    // every main load; the list of an earlier load is dropped.
    void setSideList(FinanceSideList::Load load) { m_sideLoad = std::move(load); }
    // The side list once its load has come back; nothing when it failed or the page is gone.
    QCoro::Task<std::optional<QList<QVariantMap>>> settledSideList() { return m_sideList->settled(); }


private:
    QCoro::Task<> runLoad();
    void render();
    void placeFloatingButton();
    void resizeEvent(QResizeEvent *event) override;

    AppState *m_state = nullptr;
    QString m_title;
    QString m_emptyText;
    QFrame *m_bar = nullptr;
    LoadState m_loadState = LoadState::loading;
    quint64 m_generation = 0;
    QList<QVariantMap> m_rows;
    std::exception_ptr m_failure;
    PageStateStack *m_pages = nullptr;
    QVBoxLayout *m_list = nullptr;
    QWidget *m_listHost = nullptr;
    QPushButton *m_floating = nullptr;
    FinanceSideList *m_sideList = new FinanceSideList(this);
    FinanceSideList::Load m_sideLoad;
};
