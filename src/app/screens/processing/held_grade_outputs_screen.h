#pragma once

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class HeaderPill;
class HeldOutputDelegate;
class HeldOutputsFilterModel;
class HeldOutputsModel;
class ProcessingSearchField;
class PageStateStack;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class RoundRobinCardList;
template <typename T>
class ProcessingLoad;

// The grade outputs of the active facility that final quality put on hold
// ("/aggregator/held-grade-outputs"): a header with their count, weight and grades, a
// search, and the cards dealt round-robin into up to three columns, each with its
// "Release for Dispatch". A release asks for optional notes, evidence references and
// photos, then releases the output; its button is disabled while that release runs. A
// list that could not be loaded shows its error with Retry.
class HeldGradeOutputsScreen : public QWidget
{
    Q_OBJECT
public:
    HeldGradeOutputsScreen(AppState &state, QWidget *parent = nullptr);
    ~HeldGradeOutputsScreen() override;

    void reload();
    QCoro::Task<> release(QVariantMap record);
    HeldOutputsModel *model() const { return m_model; }
    HeldOutputsFilterModel *filtered() const { return m_filtered; }
    RoundRobinCardList *cards() const { return m_cards; }
    HeldOutputDelegate *delegate() const { return m_delegate; }
    bool isWideLayout() const { return m_wide; }

Q_SIGNALS:
    void loadFinished();
    void releaseFinished(const QString &id, bool released);
    void releaseDialogOpened();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onLoadFinished();
    void renderHeader();
    void renderList();
    void applyWidth();

    AppState &m_state;
    bool m_wide = false;
    ProcessingLoad<QList<QVariantMap>> *m_outputs;
    HeldOutputsModel *m_model;
    HeldOutputsFilterModel *m_filtered;
    HeldOutputDelegate *m_delegate;
    QVBoxLayout *m_frame = nullptr;
    PageStateStack *m_pages = nullptr;
    QWidget *m_wideHeader = nullptr;
    QWidget *m_narrowHeader = nullptr;
    HeaderPill *m_holdPill = nullptr;
    HeaderPill *m_gradesPill = nullptr;
    ProcessingSearchField *m_search = nullptr;
    QStackedWidget *m_listArea = nullptr;
    RoundRobinCardList *m_cards = nullptr;
    QLabel *m_noResultsTitle = nullptr;
};
