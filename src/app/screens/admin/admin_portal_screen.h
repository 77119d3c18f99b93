#pragma once

#include "screens/admin/admin_review_page.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QList>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>
#include <functional>

class AppState;
class ReviewCardModel;
class ReviewSearchFilter;
struct ReviewCard;

// "/admin" and "/admin/approvals": the approvals workspace of compliance officers and
// platform administrators. A platform administrator works through the five review queues
// (aggregator facilities, agrovet stores, exporters, processors, farmer KYC); an officer of
// facilities only through the farmer KYC queue of those facilities; anyone else gets the
// denial page. The counts, a search over the loaded rows and one status filter sit above
// the lists; a row's button opens its review beside the sidebar on windows at least 900 px
// wide and as a page on narrower ones. A recorded decision reloads every queue and the
// counts.
class AdminPortalScreen : public QWidget
{
    Q_OBJECT
public:
    enum Queue { aggregators, agrovets, exporters, processors, duvevor, queueCount };
    enum class Mode { denied, facility, national };
    // Builds a review of one row; `onClose` is empty when it opens as a page.
    using ReviewBuilder = std::function<AdminReviewPage *(AdminReviewPage::CloseCallback onClose, QWidget *parent)>;

    static constexpr int kPaneWidth = 900;
    static constexpr int kSidebarWidth = 260;
    // How far a sideways drag over the lists goes before it moves to the next list.
    static constexpr int kSwipeDistance = 48;

    explicit AdminPortalScreen(AppState &state, QWidget *parent = nullptr);
    ~AdminPortalScreen() override;

    Mode mode() const;
    int currentTab() const { return m_tab; }
    // Selects a tab (a facility officer stays on the farmer KYC tab).
    void setTab(int tab);
    QString statusFilter() const { return m_statusFilter; }
    void setStatusFilter(const QString &value);
    bool isLoading() const { return m_loading; }
    const QList<QVariantMap> &queueRows(Queue queue) const { return m_rows[queue]; }
    // How many cards of a queue the search leaves.
    int visibleRows(Queue queue) const;
    // The count a queue's card and sidebar item show: the held admin queue count of the
    // queue (0 when the backend gave none), except that a card never counts other rows than
    // the pending list it opens: once that list has loaded under the "pending" filter, its
    // size is the count.
    int pendingCount(Queue queue) const;

    // The counts and the five queues, loaded again with the status filter.
    QCoro::Task<> reloadAllQueues();
    // Opens a review in the pane (wide windows) or as a page.
    QCoro::Task<> openReview(ReviewBuilder builder);
    // Removes the pane; reloads when a decision was recorded.
    void closeReviewPane(bool changed);
    AdminReviewPage *reviewPane() const { return m_pane; }
    // Opens the review of the row of `queue`.
    void reviewRow(Queue queue, const QVariantMap &row);

    // Why the workspace is not shown: the compliance context said no, or it could not be
    // read at all (no backend, no connection, no SMS session), so nothing was checked.
    enum class DeniedCause { notRegistered, noBackend, offline, noSession };
    struct DeniedTexts {
        QString heading;
        QString text;
    };
    static DeniedCause deniedCause(const AppState &state);
    static DeniedTexts deniedTexts(DeniedCause cause, const QString &phone);

    // The card of a queue's row, as the lists draw it.
    static ReviewCard cardOf(Queue queue, const QVariantMap &row);
    static QStringList searchFields(Queue queue);
    // The rows that hold the search text in one of the queue's search fields.
    static QList<QVariantMap> filterList(const QList<QVariantMap> &rows, const QStringList &fields, const QString &needle);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildDeniedPage();
    QWidget *buildTopBar();
    QWidget *buildSidebar();
    QWidget *buildQueueContent();
    QWidget *buildQueueList(Queue queue, QWidget *parent);
    QStackedWidget *queuePages(Queue queue);
    ReviewSearchFilter *filter(Queue queue) const;
    QWidget *deniedPage();
    void render();
    void renderSidebar();
    void renderMetricCards();
    void renderLists();
    QWidget *metricCard(int tab, const QString &label, int count, const QString &icon, int width);
    QWidget *sidebarItem(int tab, const QString &label, const QString &icon, int count);
    bool isWide() const;
    int windowWidth() const;
    QString facilityLabel() const;
    QCoro::Task<> start();
    QCoro::Task<> recheckPermissions();
    QCoro::Task<> signOut();
    void leaveTo(const QString &route);

    AppState &m_state;
    int m_tab = 0;
    QString m_statusFilter = QStringLiteral("pending");
    bool m_loading = false;
    int m_reloadSerial = 0;
    bool m_started = false;
    std::array<QList<QVariantMap>, queueCount> m_rows;
    std::array<std::optional<int>, queueCount> m_listedPending;
    // Where a press on a list began, for a sideways swipe to the next or previous queue.
    std::optional<QPoint> m_swipeFrom;
    QPointer<AdminReviewPage> m_pane;

    QStackedWidget *m_modes = nullptr;
    QWidget *m_deniedPage = nullptr;
    QWidget *m_workspace = nullptr;
    QLabel *m_deniedHeading = nullptr;
    QLabel *m_deniedText = nullptr;
    QWidget *m_deniedButtons = nullptr;
    int m_deniedButtonsLine = 0;
    QFrame *m_topBar = nullptr;
    QLabel *m_topTitle = nullptr;
    QFrame *m_sidebar = nullptr;
    class QHBoxLayout *m_workspaceRow = nullptr;
    QVBoxLayout *m_sidebarItems = nullptr;
    QLabel *m_sidebarTitle = nullptr;
    QLabel *m_sidebarSubtitle = nullptr;
    QLabel *m_identityPhone = nullptr;
    QLabel *m_identityRole = nullptr;
    QFrame *m_scopeNote = nullptr;
    QLabel *m_scopeNoteText = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_queueContent = nullptr;
    QWidget *m_paneHost = nullptr;
    QFrame *m_desktopHeader = nullptr;
    QLabel *m_headerTitle = nullptr;
    QLabel *m_headerSubtitle = nullptr;
    QWidget *m_cards = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_filter = nullptr;
    QTabBar *m_tabBar = nullptr;
    QStackedWidget *m_listArea = nullptr;
    QStackedWidget *m_lists = nullptr;
    std::array<ReviewCardModel *, queueCount> m_models{};
    mutable std::array<ReviewSearchFilter *, queueCount> m_filters{};
    std::array<QStackedWidget *, queueCount> m_queuePages{};
    // What the sidebar's items and the metric cards were last made for.
    QVariantList m_sidebarShown;
    QVariantList m_cardsShown;
};
