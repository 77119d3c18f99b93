#pragma once

#include "screens/admin/admin_review_page.h"

#include <qcoro/qcorotask.h>

class AppState;

// One processor application in the approvals workspace: the plant's profile, its
// compliance documents (inspected, verified or rejected one by one, also in a larger
// dialog) and the decision (approve or reject) with an audit note.
class ProcessorReviewScreen : public DocumentReviewPage
{
    Q_OBJECT
public:
    ProcessorReviewScreen(AppState &state, QVariantMap application, CloseCallback onClose = {}, QWidget *parent = nullptr);

    QCoro::Task<> submitDecision(bool approve);
    QCoro::Task<> openProcessorDoc(QVariantMap document);
    // The larger documents dialog; ends when it is closed.
    QCoro::Task<> viewProcessorDocuments();

    // The plant's values, each the first present of its keys, else the fallback.
    static QString plantName(const QVariantMap &row);
    static QString contactPhone(const QVariantMap &row);
    static QString activity(const QVariantMap &row);
    static QString status(const QVariantMap &row);
};
