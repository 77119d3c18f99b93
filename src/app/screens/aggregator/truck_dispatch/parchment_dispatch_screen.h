/*
 * Declares a step badge widget and a three-step dispatch screen that is driven by m_step, counted
 * from 0. A badge only reports a tap; the screen turns it into goToStep(). Lot choices are toggled
 * by lot id, facility choices are written by the two search fields, and transport details stay in
 * their line edits. The build methods create the widgets once and keep pointers to them, while the
 * render methods work on those same pointers, so building has to come first.
 */
#pragma once

#include "services/dispatch/parchment_dispatch_rules.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

// Forward declarations are enough here because these types appear only as references or pointers;
// code that calls into them needs their own headers.
class AppState;
class DispatchDestinationSearchField;
class ParchmentLotDelegate;
class ParchmentLotListModel;

// One step of the wizard's header: its number (a check when done), title and subtitle.
class MillStepBadge : public QWidget
{
    Q_OBJECT
public:
    MillStepBadge(int number, QWidget *parent = nullptr);
    void setState(const QString &title, const QString &subtitle, bool active, bool done, bool enabled);
    bool isActive() const { return m_active; }
    bool isDone() const { return m_done; }
    QString subtitle() const;

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_number;
    bool m_active = false;
    bool m_done = false;
    QLabel *m_circle;
    QLabel *m_title;
    QLabel *m_subtitle;
};

// A wet mill sends dry parchment to a registered dry mill: a three-step wizard of the lots
// on the truck, the dry mill and the return custody hub, and the truck's transport details,
// ending in one waybill whose sheet shows its QR code and shares its PDF. Reached by
// "/aggregator/mill-dispatch" and "/aggregator/parchment-dispatch" (behind the processing
// access gate) and embedded as the aggregator workstation's mill dispatch view.
class ParchmentDispatchScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideWidth = 900;
    static constexpr int kMaxContentWidth = 1440;
    static constexpr int kExpandedStepperWidth = 720;

    // state is kept as a reference, so it must outlive the screen. With embedded true no top bar
    // is built.
    ParchmentDispatchScreen(AppState &state, bool embedded, QWidget *parent = nullptr);
    ~ParchmentDispatchScreen() override;

    bool embedded() const { return m_embedded; }
    bool isLoading() const { return m_loading; }
    int step() const { return m_step; }
    bool isSubmitting() const { return m_submitting; }
    const QStringList &selection() const { return m_selection; }
    const QList<QVariantMap> &loadedLots() const { return m_loadedLots; }
    const ParchmentDispatch::Choice &dryMill() const { return m_dryMill; }
    const ParchmentDispatch::Choice &returnHub() const { return m_returnHub; }
    ParchmentLotListModel *lotModel() const { return m_lotModel; }
    // QList::value() gives a null pointer for an index outside the list, so callers must check the
    // result for any index other than 0 to 2, or before the shell is built.
    MillStepBadge *badge(int index) const { return m_badges.value(index); }
    DispatchDestinationSearchField *dryMillField() const { return m_dryMillField; }
    DispatchDestinationSearchField *returnHubField() const { return m_returnHubField; }
    bool isWide() const;

    QList<QVariantMap> selectedLots() const;
    double totalSelectedWeight() const;
    qint64 totalSelectedBags() const;

    void goToStep(int step);
    void proceedFromLots();
    void proceedFromDestinations();
    void toggleLot(const QString &lotId);
    void toggleSelectAll();
    void setSearchText(const QString &text);
    // The system's back action: closes the screen at step 0, else goes one step back.
    void handleSystemBack();
    // A coroutine: the caller gets a task back at the first suspension, not at the end of the
    // submission.
    QCoro::Task<> submit();

public Q_SLOTS:
    void reload();

Q_SIGNALS:
    void loadFinished();
    void submissionFinished();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> loadData(quint64 serial);
    void buildShell();
    QWidget *buildLotsStep();
    QWidget *buildDestinationsStep();
    QWidget *buildTransportStep();
    // Returns a fresh card filled from the current state; it does not follow later changes.
    QFrame *buildManifestSummaryCard(bool transportStep, QWidget *parent);
    void render();
    void renderHeader();
    void renderLots();
    void renderBar();
    void renderSummaries();
    void layoutSideBySide();
    void message(const QString &text, bool error = false);
    bool validateTransport();
    ParchmentDispatch::TransportTexts transportTexts() const;

    AppState &m_state;
    bool m_embedded;
    quint64 m_loadSerial = 0;
    // Starts true, so the screen counts as loading before the first load has begun.
    bool m_loading = true;
    std::optional<QString> m_loadError;
    QList<QVariantMap> m_loadedLots;
    int m_step = 0;
    QString m_search;
    bool m_submitting = false;
    QStringList m_selection;
    // The search field callbacks hold the addresses of these two choices, so they must stay direct
    // members of the screen.
    ParchmentDispatch::Choice m_dryMill;
    ParchmentDispatch::Choice m_returnHub;
    std::optional<QString> m_originName;
    std::optional<QString> m_currentFacilityId;

    // These two have no default value and are handed to the list view while the shell is built, so
    // they must be set before buildShell() runs.
    ParchmentLotListModel *m_lotModel;
    ParchmentLotDelegate *m_lotDelegate;
    // The title and back button stay null in the embedded form, which has no top bar.
    QLabel *m_title = nullptr;
    QPushButton *m_back = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_stepper = nullptr;
    // Indexed by step: entry 0 is the badge that shows the number 1.
    QList<MillStepBadge *> m_badges;
    // Holds one entry fewer than m_badges, as chevrons stand only between badges.
    QList<QLabel *> m_chevrons;
    QStackedWidget *m_steps = nullptr;
    // Lots.
    QLabel *m_lotsSubtitle = nullptr;
    QWidget *m_lotsPills = nullptr;
    QLabel *m_readyPill = nullptr;
    QLabel *m_countPill = nullptr;
    QLineEdit *m_searchField = nullptr;
    QPushButton *m_selectAll = nullptr;
    QFrame *m_loadErrorBox = nullptr;
    QLabel *m_loadErrorText = nullptr;
    QStackedWidget *m_lotBody = nullptr;
    QListView *m_lotList = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyLine = nullptr;
    QPushButton *m_clearSearch = nullptr;
    // Destinations and transport.
    QWidget *m_destinationsPage = nullptr;
    // This and m_destinationsPage point at the width-limited holder inside the scroll area, not at
    // the page in m_steps.
    QWidget *m_transportPage = nullptr;
    QVBoxLayout *m_destinationSummaryHolder = nullptr;
    QVBoxLayout *m_transportSummaryHolder = nullptr;
    DispatchDestinationSearchField *m_dryMillField = nullptr;
    DispatchDestinationSearchField *m_returnHubField = nullptr;
    QLineEdit *m_truck = nullptr;
    QLineEdit *m_driverName = nullptr;
    QLineEdit *m_driverPhone = nullptr;
    QLineEdit *m_seal = nullptr;
    QPlainTextEdit *m_variance = nullptr;
    // Pairs each required line edit with its error label. Entry i belongs to entry i of
    // m_transportMinimums, so the two lists must grow together.
    QList<QPair<QLineEdit *, QLabel *>> m_transportFields;
    QList<int> m_transportMinimums;
    // Bottom bar.
    QFrame *m_bar = nullptr;
    QLabel *m_barCount = nullptr;
    QLabel *m_barTotals = nullptr;
    QPushButton *m_barBack = nullptr;
    QPushButton *m_barMain = nullptr;
};
