#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;

// The facility's farmer roster ("/aggregator/duvevor", and embedded as the workstation's
// facility-farmers view): search, source filter, one card per farmer with deliveries and
// credit exposure, and the member credit actions (credit limit, higher limit by exception,
// registering a farmer under the facility).
class FacilityDuvevorScreen : public QWidget
{
    Q_OBJECT
public:
    // `initialArguments`: the route's argument map; {"from": "finance"} marks the roster
    // as opened from the finance workspace.
    FacilityDuvevorScreen(AppState &state, bool embedded, const QVariantMap &initialArguments, QWidget *parent = nullptr);

    enum class Phase { loading, failed, loaded };
    Phase phase() const { return m_phase; }
    const QList<QVariantMap> &farmers() const { return m_rows; }
    bool isEmbedded() const { return m_embedded; }
    bool fromFinance() const;
    std::optional<QString> sourceFilter() const { return m_filter; }
    // The card columns in use: row indexes per column.
    const QList<QList<int>> &columns() const { return m_columns; }

    void reload();
    void setSourceFilter(std::optional<QString> filter);
    QCoro::Task<> setCreditLimit(QVariantMap farmer);
    QCoro::Task<> requestCreditLimitException(QVariantMap farmer);
    QCoro::Task<> registerFarmer();

Q_SIGNALS:
    // A roster read finished (loaded or failed); for tests.
    void rosterSettled();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> load(int generation, std::optional<QString> search, std::optional<QString> filter);
    bool isWide() const;
    void render();
    void renderCards();
    void openRosterImport();
    void openPendingPlots();
    QWidget *farmerCard(const QVariantMap &row, QWidget *parent);
    QCoro::Task<std::optional<QString>> creditSeason();
    // Whom a credit action of a farmer row is for: the farmer's phone and the season its
    // credit is set for (empty when there is none). None when the row has no phone or the
    // season could not be read: the action then ends quietly.
    struct CreditTarget {
        QString phone;
        QString season;
    };
    QCoro::Task<std::optional<CreditTarget>> creditTarget(QVariantMap farmer);
    void placeFloatingButton();

    AppState &m_state;
    bool m_embedded = false;
    QVariantMap m_arguments;
    std::optional<QString> m_filter;
    Phase m_phase = Phase::loading;
    QList<QVariantMap> m_rows;
    QString m_failure;
    int m_generation = 0;
    QList<QList<int>> m_columns;
    int m_renderedColumns = 0;
    bool m_renderedWide = false;
    bool m_relayoutQueued = false;

    QWidget *m_header = nullptr;
    QLineEdit *m_search = nullptr;
    QPushButton *m_clearSearch = nullptr;
    QWidget *m_chips = nullptr;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_listArea = nullptr;
    QPushButton *m_floating = nullptr;
    // The strip under the list that the floating button stands in, so it never sits on a card.
    QWidget *m_floatingBand = nullptr;
};
