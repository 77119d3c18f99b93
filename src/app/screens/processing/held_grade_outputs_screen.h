#pragma once

#include "screens/processing/processing_card_list_page.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

class AppState;
class HeaderPill;
class HeldOutputDelegate;
class HeldOutputsFilterModel;
class HeldOutputsModel;
template <typename T>
class PageLoad;

// The grade outputs of the active facility that final quality put on hold
// ("/aggregator/held-grade-outputs"): a header with their count, weight and grades, a
// search, and the cards dealt round-robin into up to three columns, each with its
// "Release for Dispatch". A release asks for optional notes, evidence references and
// photos, then releases the output; its button is disabled while that release runs. A
// list that could not be loaded shows its error with Retry.
class HeldGradeOutputsScreen : public ProcessingCardListPage
{
    Q_OBJECT
public:
    HeldGradeOutputsScreen(AppState &state, QWidget *parent = nullptr);
    ~HeldGradeOutputsScreen() override;

    void reload() override;
    QCoro::Task<> release(QVariantMap record);
    HeldOutputsModel *model() const { return m_model; }
    HeldOutputsFilterModel *filtered() const { return m_filtered; }
    HeldOutputDelegate *delegate() const { return m_delegate; }

Q_SIGNALS:
    void loadFinished();
    void releaseFinished(const QString &id, bool released);
    void releaseDialogOpened();

private:
    // Fills the content from the finished load.
    void showLoaded();
    void renderHeader();

    AppState &m_state;
    PageLoad<QList<QVariantMap>> *m_outputs;
    HeldOutputsModel *m_model;
    HeldOutputsFilterModel *m_filtered;
    HeldOutputDelegate *m_delegate;
    HeaderPill *m_holdPill = nullptr;
    HeaderPill *m_gradesPill = nullptr;
};
