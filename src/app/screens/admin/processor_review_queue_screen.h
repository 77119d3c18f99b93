#pragma once

#include "screens/admin/review_queue_screen.h"

class AppState;

// "/admin/processor-reviews": the processor applications awaiting review, each with quick
// "Approve" and "Reject" and a dialog of its compliance documents, in which each document
// is verified or rejected and a secure link to it can be copied. Only compliance officers
// see the list.
class ProcessorReviewQueueScreen : public ReviewQueueScreen
{
    Q_OBJECT
public:
    explicit ProcessorReviewQueueScreen(AppState &state, QWidget *parent = nullptr);

    // The quick decision on an application (no reason); the card's buttons are held while
    // it is sent, and the queue reloads once it is recorded.
    QCoro::Task<> review(QVariantMap row, bool approve);
    // The documents dialog of an application; the queue reloads whenever it is closed.
    QCoro::Task<> documents(QVariantMap row);
    // Puts the document's secure link on the clipboard (nothing for a document without a path).
    QCoro::Task<> copySecureLink(QVariantMap document);

    static QString cardKey(const QVariantMap &row);

protected:
    QCoro::Task<QList<QVariantMap>> loadRows() override;
    ReviewCard cardOf(const QVariantMap &row) const override;
};
