#pragma once

#include "l10n/user_facing_error.h"

#include "screens/aggregator/dry_mill/dry_mill_directory_widgets.h"
#include "screens/aggregator/dry_mill/outturn_statement_detail_dialog.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class PageStateStack;
template <typename T>
class PageLoad;
class QLineEdit;
class QVBoxLayout;

// The dry mill's milling outturn statements: summary tiles, search and payment filter,
// statement cards, the milled lots still waiting for a statement (issued from here) and,
// when opened for one lot, that lot's statement opened once.
class OutturnStatementsScreen : public QWidget
{
    Q_OBJECT
public:
    enum Chip { all, invoiced, paidOrOffset, pending };

    OutturnStatementsScreen(AppState &state, bool embeddedInWorkstation, QString focusLotId, bool openDetail,
                            QWidget *parent = nullptr);

    // The statements shown for a focus lot id, a search text (as typed) and a chip.
    static QList<QVariantMap> shownStatements(const QList<QVariantMap> &statements, const QString &focusLotId,
                                              const QString &query, Chip chip);
    // The four summary tiles over every loaded statement.
    static QList<DryMillDirectory::Tile> summaryTiles(const QList<QVariantMap> &statements);
    // The badge text of a payment status ("Paid / Settled", "Invoiced", "Pending Invoicing").
    static QString paymentBadge(const QVariant &status);

    QCoro::Task<> reload();
    QCoro::Task<> refresh();
    QCoro::Task<> issueOutturnForLot(QVariantMap pendingLot);
    void openStatementDetail(const QVariantMap &statement);
    void setQuery(const QString &query);
    void setChip(Chip chip);

    bool isEmbedded() const { return m_embedded; }
    const QString &focusLotId() const { return m_focusLotId; }
    bool opensFocusedDetail() const { return m_openDetail; }
    bool isLoadingStatements() const;
    bool isLoadingPendingLots() const;
    // The statements of the last good read; the pending lots of the last read, none after
    // a failed one.
    const QList<QVariantMap> &statements() const;
    const QList<QVariantMap> &pendingLots() const;
    // What the failed reads show (their classified messages); none after a good read.
    std::optional<QString> statementsError() const;
    std::optional<QString> pendingLotsError() const;
    std::optional<QString> issuingLotId() const { return m_issuingLotId; }
    OutturnStatementDetailDialog *openDialog() const { return m_dialog; }

Q_SIGNALS:
    void statementsLoaded();
    void pendingLotsLoaded();

private:
    QCoro::Task<> loadStatements();
    QCoro::Task<> loadPendingLots();
    void render();
    void renderList();
    QWidget *statementCard(const QVariantMap &statement);
    QWidget *pendingPanel();
    void maybeOpenFocusedStatement(const QList<QVariantMap> &shown);

    AppState &m_state;
    bool m_embedded;
    QString m_focusLotId;
    bool m_openDetail;
    QString m_query;
    Chip m_chip = all;
    bool m_focusedOpened = false;
    std::optional<QString> m_issuingLotId;

    // Every reload replaces the reads before it: only the newest reaches the page.
    PageLoad<QList<QVariantMap>> *m_statements;
    PageLoad<QList<QVariantMap>> *m_pending;

    PageStateStack *m_pages = nullptr;
    QWidget *m_contentPage = nullptr;
    DryMillDirectory::StatGrid *m_tiles = nullptr;
    QLineEdit *m_search = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPointer<OutturnStatementDetailDialog> m_dialog;
};
