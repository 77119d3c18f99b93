#pragma once

#include "screens/admin/admin_review_page.h"

#include <QtCore/QSet>

#include <qcoro/qcorotask.h>

// One processor application in the approvals workspace: the plant's profile, its
// compliance documents (inspected, verified or rejected one by one, also in a larger
// dialog) and the decision (approve or reject) with an audit note.
class ProcessorReviewScreen : public AdminReviewPage
{
    Q_OBJECT
public:
    ProcessorReviewScreen(AppState &state, QVariantMap application, CloseCallback onClose = {}, QWidget *parent = nullptr);

    QCoro::Task<> submitDecision(bool approve);
    QCoro::Task<> openProcessorDoc(QVariantMap document);
    QCoro::Task<> copyInspectionLink(QVariantMap document);
    QCoro::Task<> reviewDocument(int row, bool verified);
    QCoro::Task<> viewProcessorDocuments();

    const QList<QVariantMap> &documents() const { return m_documents; }
    bool documentsLoaded() const { return m_documentsLoaded; }
    bool isReviewingDocument(int row) const { return m_reviewing.contains(row); }
    // The plant's values with their fallbacks.
    static QString plantName(const QVariantMap &row);
    static QString contactPhone(const QVariantMap &row);
    static QString activity(const QVariantMap &row);
    static QString status(const QVariantMap &row);

    // Fills `area` with the document states or tiles of this review (the pane's list and
    // the dialog's list show the same rows).
    void fillDocumentArea(QWidget *area);

Q_SIGNALS:
    void documentsChanged();

private:
    QCoro::Task<> loadDocuments();

    QWidget *m_documentArea = nullptr;
    QList<QVariantMap> m_documents;
    bool m_documentsLoaded = false;
    QSet<int> m_reviewing;
};
