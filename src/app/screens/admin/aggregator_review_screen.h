#pragma once

#include "screens/admin/admin_review_page.h"

#include <qcoro/qcorotask.h>

class AppState;
class QPushButton;

// One aggregator facility application in the approvals workspace: the registration
// profile, the choice of the primary facility type as tiles, and the decision (verify as
// the chosen type, or reject) with an audit note.
class AggregatorReviewScreen : public AdminReviewPage
{
    Q_OBJECT
public:
    AggregatorReviewScreen(AppState &state, QVariantMap application, CloseCallback onClose = {},
                           QWidget *parent = nullptr);

    const QString &selectedType() const { return m_selectedType; }
    void selectType(const QString &type);
    QCoro::Task<> submitDecision(QString decision);

private:
    QString phone() const;
    void refreshTiles();

    QString m_selectedType;
    QList<QFrame *> m_tiles;
    QPushButton *m_verify = nullptr;
};
