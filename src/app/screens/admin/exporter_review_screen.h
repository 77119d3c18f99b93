#pragma once

#include "screens/admin/admin_review_page.h"
#include "screens/admin/review_document_list.h"

#include <qcoro/qcorotask.h>

class AppState;

// One exporter registration application: the entity, its warehouse, the compliance
// certificates (each inspected and verified or rejected) and the decision.
class ExporterReviewScreen : public AdminReviewPage
{
    Q_OBJECT
public:
    ExporterReviewScreen(AppState &state, QVariantMap application, CloseCallback onClose = {}, QWidget *parent = nullptr);

    QCoro::Task<> submitDecision(QString decision);
    QCoro::Task<> openExporterDoc(QVariantMap document);
    QCoro::Task<> copyInspectionLink(QVariantMap document);
    QCoro::Task<> reviewDocument(int row, bool verified);
    const QList<QVariantMap> &documents() const { return m_documents->documents(); }
    bool documentsLoaded() const { return m_documents->isLoaded(); }

private:
    ReviewDocumentList *m_documents = nullptr;
};
