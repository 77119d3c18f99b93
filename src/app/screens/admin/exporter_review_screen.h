#pragma once

#include "screens/admin/admin_review_page.h"

#include <qcoro/qcorotask.h>

class AppState;

// One exporter registration application: the entity, its warehouse, the compliance
// certificates (each inspected and verified or rejected) and the decision.
class ExporterReviewScreen : public DocumentReviewPage
{
    Q_OBJECT
public:
    ExporterReviewScreen(AppState &state, QVariantMap application, CloseCallback onClose = {}, QWidget *parent = nullptr);

    QCoro::Task<> submitDecision(QString decision);
    QCoro::Task<> openExporterDoc(QVariantMap document);
};
