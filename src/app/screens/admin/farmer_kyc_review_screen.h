#pragma once

#include "screens/admin/admin_review_page.h"

#include <qcoro/qcorotask.h>

class AppState;
class QTabWidget;

// One farmer's KYC submission: the personal, affiliation and farm data, the three identity
// and land documents, the mapped plots with their EUDR facts, and the decision (verify,
// request changes, reject) with an audit note.
class FarmerKycReviewScreen : public AdminReviewPage
{
    Q_OBJECT
public:
    FarmerKycReviewScreen(AppState &state, QVariantMap application, CloseCallback onClose = {}, QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }
    QCoro::Task<> submitDecision(QString decision);
    QCoro::Task<> inspectDocument(QString title, QString reference);

private:
    QWidget *buildDemographicsTab();
    QWidget *buildEvidenceDocumentsTab();
    QWidget *buildPlotsTab();
    QWidget *buildPlotCard(const QVariantMap &plot, QWidget *parent);
    void buildBottomDecisionBar(QVBoxLayout *page);
    QString phone() const;

    QTabWidget *m_tabs = nullptr;
};

// Lays out the evidence cards in rows 16 px apart: three to a row from 960 px, two from
// 620 px, else one.
class KycEvidenceGrid : public QWidget
{
    Q_OBJECT
public:
    explicit KycEvidenceGrid(QWidget *parent = nullptr) : QWidget(parent) {}
    void addCard(QWidget *card);
    static int cardsPerRow(int width);
    static int cardWidth(int width);
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();
    QList<QWidget *> m_cards;
    int m_columns = 0;
};
