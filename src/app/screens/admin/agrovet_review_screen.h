#pragma once

#include "screens/admin/admin_review_page.h"

#include <qcoro/qcorotask.h>

class AppState;

// One agrovet store registration: the store, applicant, location and credentials as
// declared, and the decision (verify or reject) with an audit note.
class AgrovetReviewScreen : public AdminReviewPage
{
    Q_OBJECT
public:
    AgrovetReviewScreen(AppState &state, QVariantMap application, CloseCallback onClose = {}, QWidget *parent = nullptr);

    QCoro::Task<> submitDecision(QString decision);
};
