#pragma once

#include "services/farmer/activity_entry.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <optional>

class ActivityLedgerModel;
class AppState;
struct PlotItem;

// The farmer's audit trail: every activity, newest first, grouped by date, with type
// filters, a search (wide windows) and, from 900 px, the selected activity's dossier.
// `isTabRoot` for the second bottom tab and the workstation pane; false on its route.
class FarmActivityLedgerScreen : public QWidget
{
    Q_OBJECT
public:
    FarmActivityLedgerScreen(AppState &state, bool isTabRoot, QWidget *parent = nullptr);
    ~FarmActivityLedgerScreen() override;

    static constexpr int kWideWidth = 900;

    bool isTabRoot() const { return m_isTabRoot; }
    // A window of 900 px or more: the app bar's "Log Activity", the search, desktop cards.
    bool isWide() const { return m_wide; }
    // A body of 900 px or more: the dossier beside the list.
    bool showsDossier() const { return m_split; }
    const QString &selectedFilter() const { return m_filter; }
    const QString &searchQuery() const { return m_query; }
    const std::optional<QString> &selectedActivityId() const { return m_selectedId; }
    ActivityLedgerModel *model() const { return m_model; }
    QListView *view() const { return m_view; }
    static QStringList filters();

    void setFilter(const QString &filter);
    void setSearchQuery(const QString &query);
    void selectActivity(const QString &id);
    void toggleExpanded(const QString &id);
    // Scrolls the chip row so that chip `index` stands in its middle (350 ms).
    void scrollToFilterIndex(int index);
    // Scrolls the chip row a viewport's width less one chip back (-1) or on (+1).
    void scrollChipsBy(int direction);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void renderChips();
    void renderChipCues();
    void animateChipsTo(int value);
    void renderDossier();
    void applyWidth();
    void openCategoryScreen();
    QWidget *buildDossier(const std::optional<ActivityEntry> &entry);
    QWidget *buildDossierPlotCard(const std::optional<PlotItem> &plot, QWidget *parent);

    AppState &m_state;
    bool m_isTabRoot;
    quint64 m_listener = 0;
    bool m_wide = false;
    bool m_split = false;
    QString m_filter = QStringLiteral("All");
    QString m_query;
    std::optional<QString> m_selectedId;
    QString m_dossierFor;

    ActivityLedgerModel *m_model = nullptr;
    QPushButton *m_wideLog = nullptr;
    QLabel *m_pendingChip = nullptr;
    QPushButton *m_fab = nullptr;
    QHBoxLayout *m_body = nullptr;
    QWidget *m_master = nullptr;
    QFrame *m_divider = nullptr;
    QWidget *m_dossierHost = nullptr;
    QVBoxLayout *m_dossierLayout = nullptr;
    QWidget *m_searchRow = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clear = nullptr;
    QScrollArea *m_chipScroll = nullptr;
    QToolButton *m_chipsBack = nullptr;
    QToolButton *m_chipsMore = nullptr;
    QList<QPushButton *> m_chips;
    QStackedWidget *m_listStack = nullptr;
    QListView *m_view = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyLine = nullptr;
};
