/*
 * Runs the screen on which a cooperative operator picks harvest batches and aggregate lots, then
 * moves on to the transport step that issues a waybill. The two sets of selected ids live here;
 * the list models hold pointers to them, so a handler changes a set, tells the model to repaint
 * and then calls render(), which works out pages, texts and buttons from the members. Cargo comes
 * by two roads: batches are copied from AppState whenever it signals a change, while lots arrive
 * through a coroutine started by reload(). The loaded weight and bag texts are kept by batch id,
 * so they outlast the widgets that edit them. buildShell() has to run before any refresh or
 * render, since both write straight into its widgets.
 */
#include "screens/aggregator/truck_dispatch/coop_dispatch_screen.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "l10n/user_error_text.h"
#include "navigation/leaving_top_bar.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/aggregator/dispatch_list_controls.h"
#include "screens/aggregator/truck_dispatch/coop_cargo_models.h"
#include "screens/aggregator/truck_dispatch/coop_dispatch_blocks.h"
#include "screens/aggregator/truck_dispatch/dispatch_lot_skeleton.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_snack_bar.h"
#include "widgets/dispatch_destination_search_field.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_list_view.h"
#include "widgets/line_icons.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

Q_LOGGING_CATEGORY(lcCoopDispatchScreen, "kavendu.dispatch.coop")

namespace {

// Holds the one hand-over opener that all instances of the screen share. As a function-local
// static it is constructed on first use, so it can be registered at any point of start-up; the
// reference lets the setter write to the same object the readers see.
CoopDispatchScreen::HandoverOpener &coopScreenHandoverOpener()
{
    static CoopDispatchScreen::HandoverOpener opener;
    return opener;
}

// `child` at most as wide as the content, centred.
QWidget *coopScreenCentred(QWidget *child, QMargins padding, QWidget *parent)
{
    auto *block = new QWidget(parent);
    // The child has stretch 1000 against 1 on each side, so it takes nearly the whole width until
    // it reaches its maximum; beyond that the two stretches share the rest equally and centre it.
    coopDispatchCentre(block, child, CoopDispatchScreen::kMaxContentWidth, padding, 0);
    return block;
}

// Builds either cargo list. Both lists are given the same delegate object, so a signal from it
// does not tell which list was pressed; buildCargoStep() settles that by the open tab.
QListView *coopScreenList(QAbstractItemModel *model, CoopCargoDelegate *delegate, const char *name, QWidget *parent)
{
    auto *list = new QListView(parent);
    list->setObjectName(QLatin1String(name));
    Kit::setUpCardList(list, model, delegate);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the view measure one card and use that size for all rows, which holds only as long as
    // the delegate gives each card the same size.
    list->setUniformItemSizes(true);
    // Lays the cards out again when the view is resized, so they follow the window's width.
    list->setResizeMode(QListView::Adjust);
    list->setMouseTracking(true);
    return list;
}

// An empty notice: a title over one line, centred.
QWidget *coopScreenEmpty(QLabel **title, QLabel **line, const char *name, QWidget *parent)
{
    // The two labels are handed back through `title` and `line` with no text in them;
    // renderCargo() fills them in, because the same page serves both for no cargo at all and for a
    // search without a match.
    auto *page = new QWidget(parent);
    page->setObjectName(QLatin1String(name));
    auto *column = Kit::column(page, {16, 28, 16, 28}, 8);
    auto *icon = new QLabel(page);
    icon->setPixmap(ShellIcon::pixmap(QStringLiteral("inventory_2"), 44, QColor(AppTheme::Palette::slate400)));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    *title = dispatchLabel(QString(), "coopEmptyTitle", 16, 700, AppTheme::Palette::slate800, page);
    (*title)->setAlignment(Qt::AlignCenter);
    column->addWidget(*title);
    *line = dispatchLabel(QString(), "coopEmptyLine", 13, 400, AppTheme::Palette::slate500, page);
    (*line)->setAlignment(Qt::AlignCenter);
    (*line)->setWordWrap(true);
    column->addWidget(*line);
    column->addStretch(1);
    return page;
}

// Adds the number of selected items to a tab's caption: a count of 3 gives "Aggregate Lots  (3)",
// a count of 0 leaves the plain caption.
QString coopScreenTabCaption(const char *caption, int count)
{
    QString text = QString::fromUtf8(caption);
    if (count > 0)
        text += QStringLiteral("  (") + QString::number(count) + QLatin1Char(')');
    return text;
}

// The active look hangs on the :checked state, so renderCargo() only has to check the right tab
// and never swaps style sheets.
const QString kCoopScreenTabStyle = AppTheme::sheet(QStringLiteral(
    "QPushButton { background: transparent; color: %slate600; border: none; border-radius: 10px; padding: 0 14px;"
    " min-height: 0; font-weight: 600; }"
    "QPushButton:checked { background: white; color: %emerald800; }"));

} // namespace

// Replaces the opener for all screens, including those already open, since it is looked up at the
// moment of use. With an empty one, openSendToProcessingDialog() shows a warning instead of a
// dialog.
void CoopDispatchScreen::setProcessingHandoverOpener(HandoverOpener opener)
{
    coopScreenHandoverOpener() = std::move(opener);
}

bool CoopDispatchScreen::hasProcessingHandoverOpener()
{
    return static_cast<bool>(coopScreenHandoverOpener());
}

QString CoopDispatchScreen::commodityIconName(const QString &commodity)
{
    return CoopDispatch::commodityIconName(CoopDispatch::commodityIcon(commodity));
}

// The models are given the addresses of the selection sets, not copies, so a change to a set is
// seen at the next repaint without being passed on. The models and the delegate are children of
// the screen and are deleted with it.
CoopDispatchScreen::CoopDispatchScreen(AppState &state, bool embedded, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embedded)
    , m_batchModel(new CoopBatchListModel(&m_selectedBatchIds, this))
    , m_lotModel(new CoopLotListModel(&m_selectedLotIds, this))
    , m_delegate(new CoopCargoDelegate(this))
{
    setObjectName(QStringLiteral("CoopDispatchScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(AppTheme::sheet(QStringLiteral("#CoopDispatchScreen { background: %slate50; }")));
    // Has to come first: refreshBatches() fills the chip row and render() writes to the labels,
    // pages and bar made here.
    buildShell();
    // A refreshed batch list or role shows at once.
    connect(&m_state, &AppState::changed, this, [this] {
        // Returns early when the batches are unchanged; render() still runs after it, because the
        // role may be what changed.
        refreshBatches();
        render();
    });
    // AppState may already hold batches and signals only later changes, so the first fill is done
    // by hand. The lots still have to be fetched, which reload() starts last.
    refreshBatches();
    render();
    reload();
}

CoopDispatchScreen::~CoopDispatchScreen() = default;

// ---- Loading ----

void CoopDispatchScreen::reload()
{
    // Each load gets its own number. If load 1 is still waiting when load 2 starts, m_loadSerial
    // is 2, and load 1 drops its results when it finishes. m_loading is not raised here, so a
    // retry or refresh keeps the current list on view instead of going back to the skeleton.
    loadInitialData(++m_loadSerial);
}

QCoro::Task<> CoopDispatchScreen::loadInitialData(quint64 serial)
{
    // The screen can be destroyed while this coroutine is suspended, and the coroutine is not
    // stopped by that. The pointer then turns null, and until it has been checked after the last
    // await only locals are used.
    QPointer<CoopDispatchScreen> self(this);
    AppState &state = m_state;
    // The three requests run together.
    QCoro::Task<QList<QVariantMap>> lotsTask = state.loadDispatchableAggregateLots();
    QCoro::Task<std::optional<QString>> nameTask = state.loadCurrentPrimaryFacilityName();
    QCoro::Task<std::optional<QString>> idTask = state.loadCurrentPrimaryFacilityId();
    QList<QVariantMap> lots;
    std::optional<QString> name;
    std::optional<QString> id;
    // The failure is returned as a value and the result goes into the second argument, so a failed
    // first request does not cut the coroutine short and the other two are still awaited.
    const std::exception_ptr lotsFailure = co_await Awaited::failureOf(std::move(lotsTask), lots);
    const std::exception_ptr nameFailure = co_await Awaited::failureOf(std::move(nameTask), name);
    const std::exception_ptr idFailure = co_await Awaited::failureOf(std::move(idTask), id);
    // One failure is enough to treat the whole load as failed: if only the facility name cannot be
    // read, the lots that did arrive are not taken over either, so lots, name and id always come
    // from the same load.
    const std::exception_ptr failure = Awaited::firstFailure({lotsFailure, nameFailure, idFailure});
    // A newer load replaced this one, or the screen is gone.
    if (!self || serial != m_loadSerial)
        co_return;
    // Cleared after a failure as well, otherwise the skeleton would stay in place behind the
    // error.
    m_loading = false;
    if (failure) {
        // The list keeps what it showed; the error says why nothing new came.
        m_loadError = UserErrorText::loadMessage(failure, QStringLiteral("Cooperative dispatch cargo"));
        qCWarning(lcCoopDispatchScreen).noquote()
            << QStringLiteral("[coop_dispatch_screen] Cargo load failed: ") + DispatchErrorText::full(failure);
    } else {
        // Removes the error of an earlier attempt, so a successful retry also hides the error box.
        m_loadError.reset();
        // The screen keeps the full list beside the model's copy: selectedLots() reads this one,
        // so a selected lot that the search hides still counts as cargo.
        m_lots = lots;
        m_originName = name;
        m_ownFacilityId = id;
        m_lotModel->setLots(m_lots);
        if (m_destination) {
            // The facility id may arrive after the destination field was built. The inputs are
            // read, changed in one place and written back, which keeps the field's other inputs;
            // excluding the own facility stops the cooperative from picking itself as destination.
            DispatchDestinationFieldInputs inputs = m_destination->inputs();
            inputs.excludedFacilityId = m_ownFacilityId;
            m_destination->setInputs(inputs);
        }
    }
    render();
    // Sent after success and failure alike, but not by a load that was replaced by a newer one.
    Q_EMIT loadFinished();
}

void CoopDispatchScreen::refreshBatches()
{
    // Takes over AppState's received batches only if something relevant differs. AppState signals
    // for other reasons too, and rebuilding the model and the chips each time would be wasted
    // work.
    const QList<BatchItem> received = CoopDispatch::receivedBatches(m_state.batches());
    bool same = received.size() == m_received.size();
    // Compares position by position and stops at the first difference. The same batches in another
    // order therefore count as a change, and so does one weight going from 100 to 98. `same`
    // starts as the size check, which keeps m_received[i] within range.
    for (qsizetype i = 0; same && i < received.size(); ++i) {
        const BatchItem &a = received[i];
        const BatchItem &b = m_received[i];
        // Only these fields decide. A batch that differs in some other field alone is taken as
        // unchanged, and the earlier copy stays in m_received and in the model.
        same = a.batchId == b.batchId && a.commodity == b.commodity && a.plotName == b.plotName
               && a.weight == b.weight && a.bags == b.bags && a.grade == b.grade;
    }
    if (same)
        return;
    m_received = received;
    m_batchModel->setBatches(m_received);

    // The chips: "All" and each commodity in order of first appearance.
    auto *row = qobject_cast<QHBoxLayout *>(m_chipRow->layout());
    // Empties the row, trailing stretch included, because the loop below adds the whole set again;
    // without this the chips would pile up with each change.
    Kit::clearLayout(row);
    const QStringList chips = CoopDispatch::commodityChips(m_received);
    for (const QString &chip : chips) {
        // A button reads a single "&" as the mark of a shortcut key and does not show it, so it is
        // doubled: "Beans & Peas" is passed as "Beans && Peas" and appears as "Beans & Peas".
        auto *button = new QPushButton(QString(chip).replace(QLatin1Char('&'), QStringLiteral("&&")), m_chipRow);
        button->setObjectName(QStringLiteral("coopChip_") + chip);
        // Keeps the commodity as it is written in the data. renderCargo() compares this with the
        // filter, as the button's text may hold doubled ampersands.
        button->setProperty("chip", chip);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(32);
        button->setStyleSheet(AppTheme::sheet(QStringLiteral(
            "QPushButton { background: white; color: %slate700; border: 1px solid %slate200; border-radius: 16px;"
            " padding: 0 14px; min-height: 0; font-weight: 600; }"
            "QPushButton:checked { background: %green100; color: %green800; border-color: %green500; }")));
        // `clicked` is sent for a user's press but not for setChecked(), so renderCargo() can set
        // the chips without starting this handler again. `chip` is captured by value because the
        // loop variable is gone by then.
        connect(button, &QPushButton::clicked, this, [this, chip](bool checked) {
            // Pressing the active chip unchecks it and falls back to "All". Pressing "All" while
            // it is active also arrives as unchecked, gives "All" again, and render() checks the
            // chip once more.
            m_commodityFilter = checked ? chip : QStringLiteral("All");
            m_batchModel->setFilter(m_batchSearch->text(), m_commodityFilter);
            render();
        });
        row->addWidget(button);
    }
    row->addStretch(1);
}

// ---- Shell ----

void CoopDispatchScreen::buildShell()
{
    // Stacks the optional top bar, the pages and the bottom bar. The bottom bar sits outside the
    // pages, so both steps share it, and renderBar() decides when it is seen.
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    // An embedded screen goes without the top bar, and so without the back and history buttons on
    // it.
    if (!m_embedded) {
        const Kit::TopBar top = leavingTopBar(QStringLiteral("Coop Logistics Dispatch"), this);
        QFrame *bar = top.bar;
        top.back->setObjectName(QStringLiteral("coopDispatchBack"));
        QToolButton *history = Kit::toolIconButton(QStringLiteral("history"), 22, AppTheme::Palette::slate800,
                                                   QStringLiteral("Dispatch History & Waybills"),
                                                   QStringLiteral("coopDispatchHistory"), bar);
        connect(history, &QToolButton::clicked, this, [this] {
            // The navigator is looked up at the press, not when the button is built; if there is
            // none, the press does nothing.
            if (Navigator *navigator = SafeNavigation::navigatorOf(this))
                navigator->pushNamed(QStringLiteral("/aggregator/dispatch-history"));
        });
        bar->layout()->addWidget(history);
        column->addWidget(bar);
    }

    // render() picks the form and the ticket by index, so the order in which pages are added below
    // matters: 0 is the access notice, 1 the form, 2 the ticket.
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("coopDispatchPages"));

    // The notice for any role other than aggregator.
    m_accessPage = new QWidget(m_pages);
    m_accessPage->setObjectName(QStringLiteral("coopAccessRestricted"));
    {
        auto *outer = new QVBoxLayout(m_accessPage);
        outer->addStretch(1);
        QFrame *card = Kit::card(m_accessPage, QStringLiteral("kycCard"));
        card->setMaximumWidth(460);
        auto *cardColumn = Kit::column(card, {28, 28, 28, 28}, 10);
        auto *icon = new QLabel(card);
        icon->setPixmap(ShellIcon::pixmap(QStringLiteral("warning"), 44, QColor(AppTheme::Palette::amber600)));
        cardColumn->addWidget(icon, 0, Qt::AlignHCenter);
        QLabel *title = dispatchLabel(QStringLiteral("Access Restricted"), "coopAccessTitle", 18, 700, AppTheme::Palette::slate900, card);
        title->setAlignment(Qt::AlignCenter);
        cardColumn->addWidget(title);
        QLabel *line = dispatchLabel(QStringLiteral("Dispatch is performed by an authorized cooperative operator after "
                                                    "produce has been received and weighed."),
                                     "coopAccessLine", 14, 400, AppTheme::Palette::slate600, card);
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        cardColumn->addWidget(line);
        outer->addWidget(card, 0, Qt::AlignHCenter);
        outer->addStretch(2);
    }
    m_pages->addWidget(m_accessPage);

    // The form: header card and step indicator over the two steps; the ticket beside it.
    auto *form = new QWidget(m_pages);
    form->setObjectName(QStringLiteral("coopDispatchForm"));
    auto *formColumn = Kit::column(form, {0, 0, 0, 0}, 0);
    m_formHeader = new QWidget(form);
    {
        auto *headerColumn = Kit::column(m_formHeader, {0, 0, 0, 0}, 12);
        QFrame *card = Kit::card(m_formHeader, QStringLiteral("kycCard"));
        card->setObjectName(QStringLiteral("coopHeaderCard"));
        auto *row = Kit::row(card, {18, 16, 18, 16}, 14);
        row->addWidget(Kit::iconBadge(QStringLiteral("local_shipping"), QColor(AppTheme::Palette::emerald700),
                                      QColor(AppTheme::Palette::emerald100), 46, card),
                       0, Qt::AlignTop);
        auto *texts = Kit::column(nullptr, 4);
        texts->addWidget(dispatchLabel(QStringLiteral("Cooperative Truck Dispatch"), "coopHeaderTitle", 18, 700,
                                       AppTheme::Palette::slate900, card));
        QLabel *sub = dispatchLabel(QStringLiteral("Select cargo, allocate actual quantities, and generate secure "
                                                   "shipping waybills."),
                                    "coopHeaderLine", 13, 400, AppTheme::Palette::slate500, card);
        sub->setWordWrap(true);
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        headerColumn->addWidget(card);

        // Step indicator: 1 "Select Cargo" always active, 2 "Logistics" on step 2.
        auto *steps = new QWidget(m_formHeader);
        steps->setObjectName(QStringLiteral("coopStepIndicator"));
        auto *stepRow = Kit::row(steps, {4, 0, 4, 0}, 8);
        stepRow->addWidget(Kit::badge(QStringLiteral("1"), Qt::white, QColor(AppTheme::Palette::emerald700), 26, steps));
        stepRow->addWidget(dispatchLabel(QStringLiteral("Select Cargo"), "coopStepOne", 13, 700, AppTheme::Palette::emerald800, steps));
        m_stepConnector = new QFrame(steps);
        m_stepConnector->setObjectName(QStringLiteral("coopStepConnector"));
        m_stepConnector->setFixedSize(36, 2);
        stepRow->addWidget(m_stepConnector);
        // The badge is 26 px across. render() replaces its style sheet when the step changes and
        // repeats a radius of 13 px, half of that, to keep it round; the two numbers have to
        // change together.
        m_stepTwoNode = Kit::badge(QStringLiteral("2"), QColor(AppTheme::Palette::slate700), QColor(AppTheme::Palette::slate300), 26, steps);
        m_stepTwoNode->setObjectName(QStringLiteral("coopStepTwoNode"));
        stepRow->addWidget(m_stepTwoNode);
        m_stepTwoLabel = dispatchLabel(QStringLiteral("Logistics"), "coopStepTwo", 13, 700, AppTheme::Palette::slate500, steps);
        stepRow->addWidget(m_stepTwoLabel);
        stepRow->addStretch(1);
        headerColumn->addWidget(steps);
    }
    formColumn->addWidget(coopScreenCentred(m_formHeader, QMargins(16, 16, 16, 8), form));
    // The order is fixed here as well: render() shows index 0 for the cargo step and index 1 for
    // the transport step.
    m_steps = new QStackedWidget(form);
    m_steps->setObjectName(QStringLiteral("coopDispatchSteps"));
    m_steps->addWidget(buildCargoStep());
    m_steps->addWidget(buildTransportStep());
    formColumn->addWidget(m_steps, 1);
    m_pages->addWidget(form);
    m_pages->addWidget(buildTicketPage());
    column->addWidget(m_pages, 1);

    m_bar = buildBottomBar();
    column->addWidget(m_bar);
}

QWidget *CoopDispatchScreen::buildCargoStep()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("coopCargoStep"));
    auto *pageColumn = Kit::column(page, {0, 0, 0, 0}, 0);

    auto *content = new QWidget(page);
    auto *column = Kit::column(content, {0, 0, 0, 0}, 10);

    // The two-part tab control.
    auto *tabs = Kit::styledFrame(content, QStringLiteral("coopTabs"), AppTheme::sheet(QStringLiteral("QFrame#coopTabs { background: %slate200; border-radius: 12px; }")));
    auto *tabRow = Kit::row(tabs, {4, 4, 4, 4}, 4);
    // A button group is exclusive by default, so exactly one tab stays checked, and pressing the
    // active tab does not uncheck it.
    auto *group = new QButtonGroup(this);
    m_lotTab = new QPushButton(tabs);
    m_lotTab->setObjectName(QStringLiteral("coopTabLots"));
    m_batchTab = new QPushButton(tabs);
    m_batchTab->setObjectName(QStringLiteral("coopTabBatches"));
    for (QPushButton *tab : {m_lotTab, m_batchTab}) {
        tab->setCheckable(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setFixedHeight(38);
        tab->setStyleSheet(kCoopScreenTabStyle);
        group->addButton(tab);
        tabRow->addWidget(tab, 1);
    }
    m_lotTab->setChecked(true);
    connect(m_lotTab, &QPushButton::clicked, this, [this] { selectTab(0); });
    connect(m_batchTab, &QPushButton::clicked, this, [this] { selectTab(1); });
    column->addWidget(tabs);

    m_tabPages = new QStackedWidget(content);
    m_tabPages->setObjectName(QStringLiteral("coopTabPages"));

    // Tab 0: aggregate lots.
    auto *lotPage = new QWidget(m_tabPages);
    auto *lotColumn = Kit::column(lotPage, {0, 0, 0, 0}, 8);
    m_lotSearch = dispatchSearchField(QStringLiteral("coopLotSearch"),
                                      QStringLiteral("Search lot code, crop, or storage location..."), 44, lotPage);
    // The filter changes first and render() follows, because the "Select All" button and the
    // choice between list and empty notice depend on how many rows are left. The selection is not
    // touched: a lot hidden by the search stays selected.
    connect(m_lotSearch, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_lotModel->setSearch(text);
        render();
    });
    lotColumn->addWidget(m_lotSearch);
    auto *lotHeading = Kit::row(nullptr, 8);
    lotHeading->addWidget(dispatchLabel(QStringLiteral("Select Aggregate Lots"), "coopLotHeading", 15, 700,
                                        AppTheme::Palette::slate900, lotPage),
                          1);
    m_lotInternal = Kit::textButton(QString(), lotPage);
    m_lotInternal->setObjectName(QStringLiteral("coopLotInternal"));
    // selectedLots() runs at the press, so the dialog gets the lots selected at that moment,
    // including any the search hides.
    connect(m_lotInternal, &QPushButton::clicked, this, [this] { openSendToProcessingDialog(selectedLots()); });
    lotHeading->addWidget(m_lotInternal);
    m_lotSelectAll = Kit::textButton(QString(), lotPage);
    m_lotSelectAll->setObjectName(QStringLiteral("coopLotSelectAll"));
    connect(m_lotSelectAll, &QPushButton::clicked, this, [this] { toggleSelectAllLots(); });
    lotHeading->addWidget(m_lotSelectAll);
    lotColumn->addLayout(lotHeading);
    QLabel *lotNote = dispatchLabel(QStringLiteral("Lots are dispatched as complete units and can share this waybill "
                                                   "with individual batches."),
                                    "coopLotNote", 12, 400, AppTheme::Palette::slate500, lotPage);
    lotNote->setWordWrap(true);
    lotColumn->addWidget(lotNote);
    // A failed load: the reason and a retry, above whatever the list still holds.
    const DispatchLoadError lotError =
        dispatchLoadError(lotPage, QStringLiteral("coopLotError"), QStringLiteral("Unable to load aggregate lots"),
                          "coopLotErrorTitle", "coopLotErrorText", QStringLiteral("coopLotRetry"), 10);
    m_lotError = lotError.box;
    m_lotErrorText = lotError.reason;
    connect(lotError.retry, &QPushButton::clicked, this, [this] { reload(); });
    lotColumn->addWidget(m_lotError);
    // renderCargo() addresses these pages by index: 0 is the skeleton, 1 the empty notice, 2 the
    // list.
    m_lotBody = new QStackedWidget(lotPage);
    m_skeleton = new DispatchLotSkeleton(m_lotBody);
    auto *skeletonPage = new QWidget(m_lotBody);
    {
        auto *skeletonColumn = Kit::column(skeletonPage, {0, 0, 0, 0});
        skeletonColumn->addWidget(m_skeleton);
        skeletonColumn->addStretch(1);
    }
    m_lotBody->addWidget(skeletonPage);
    m_lotBody->addWidget(coopScreenEmpty(&m_lotEmptyTitle, &m_lotEmptyLine, "coopLotEmpty", m_lotBody));
    m_lotList = coopScreenList(m_lotModel, m_delegate, "coopLotList", m_lotBody);
    m_lotBody->addWidget(m_lotList);
    lotColumn->addWidget(m_lotBody, 1);
    m_tabPages->addWidget(lotPage);

    // Tab 1: harvest batches.
    auto *batchPage = new QWidget(m_tabPages);
    auto *batchColumn = Kit::column(batchPage, {0, 0, 0, 0}, 8);
    m_batchSearch = dispatchSearchField(QStringLiteral("coopBatchSearch"),
                                        QStringLiteral("Search Batch ID, Plot..."), 44, batchPage);
    connect(m_batchSearch, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Passes the active chip along with the new text, since setFilter() takes both conditions
        // at once; the chip handler does the same the other way round.
        m_batchModel->setFilter(text, m_commodityFilter);
        render();
    });
    batchColumn->addWidget(m_batchSearch);
    m_chipScroll = Kit::scrollArea(batchPage, QStringLiteral("coopChips"));
    m_chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipScroll->setFixedHeight(44);
    m_chipRow = new QWidget(m_chipScroll);
    m_chipRow->setStyleSheet(QStringLiteral("background: transparent;"));
    // Installs the layout that refreshBatches() later fetches from m_chipRow and fills. It has to
    // exist before the constructor's first call to that method.
    Kit::row(m_chipRow, {0, 2, 0, 2}, 8);
    m_chipScroll->setWidget(m_chipRow);
    batchColumn->addWidget(m_chipScroll);
    auto *batchHeading = new QHBoxLayout;
    batchHeading->addWidget(dispatchLabel(QStringLiteral("Select Harvest Produce *"), "coopBatchHeading", 15, 700,
                                          AppTheme::Palette::slate900, batchPage),
                            1);
    m_batchSelectAll = Kit::textButton(QString(), batchPage);
    m_batchSelectAll->setObjectName(QStringLiteral("coopBatchSelectAll"));
    // Acts on the batches that pass the current search and chip; selected batches that are
    // filtered out keep their state.
    connect(m_batchSelectAll, &QPushButton::clicked, this, [this] { toggleSelectAll(m_batchModel->visibleBatches()); });
    batchHeading->addWidget(m_batchSelectAll);
    batchColumn->addLayout(batchHeading);
    // Here 0 is the empty notice and 1 the list. There is no skeleton page, because batches come
    // straight from AppState and not from this screen's load.
    m_batchBody = new QStackedWidget(batchPage);
    m_batchBody->addWidget(coopScreenEmpty(&m_batchEmptyTitle, &m_batchEmptyLine, "coopBatchEmpty", m_batchBody));
    m_batchList = coopScreenList(m_batchModel, m_delegate, "coopBatchList", m_batchBody);
    m_batchBody->addWidget(m_batchList);
    batchColumn->addWidget(m_batchBody, 1);
    m_tabPages->addWidget(batchPage);
    column->addWidget(m_tabPages, 1);

    // Both lists share the delegate and the signal carries just a row, so the open tab tells which
    // model the row belongs to. The row counts shown rows, hence the lookup in the visible lists
    // and not in m_lots or m_received.
    connect(m_delegate, &CoopCargoDelegate::toggleRequested, this, [this](int row) {
        if (m_selectedTab == 0)
            toggleLotSelection(DispatchFields::text(m_lotModel->visibleLot(row), QStringLiteral("aggregate_lot_id")));
        else
            toggleBatchSelection(m_batchModel->visibleIds().value(row));
    });
    // Needs no check of the tab: only lot cards have an options button.
    connect(m_delegate, &CoopCargoDelegate::menuRequested, this,
            [this](int row, const QPoint &at) { openLotMenu(row, at); });

    pageColumn->addWidget(coopScreenCentred(content, QMargins(16, 4, 16, 8), page), 1);
    return page;
}

QFrame *CoopDispatchScreen::buildBottomBar()
{
    // The dark background spans the full width, while `inner` is held to the content's maximum
    // width and centred, so its texts and buttons line up with the form above.
    auto *bar = Kit::styledFrame(this, QStringLiteral("coopBottomBar"), AppTheme::sheet(QStringLiteral("QFrame#coopBottomBar { background: %slate900; }")));
    auto *outer = Kit::row(bar, {16, 12, 16, 12});
    auto *inner = new QWidget(bar);
    inner->setMaximumWidth(kMaxContentWidth);
    auto *row = Kit::row(inner, {0, 0, 0, 0}, 12);
    auto *texts = Kit::column(nullptr, 2);
    texts->addWidget(dispatchLabel(QStringLiteral("SELECTED CARGO"), "coopBarCaption", 11, 700, AppTheme::Palette::slate400, inner));
    m_barLoad = dispatchLabel(QString(), "coopBarLoad", 16, 700, AppTheme::Palette::white, inner);
    texts->addWidget(m_barLoad);
    m_barCounts = dispatchLabel(QString(), "coopBarCounts", 12, 400, AppTheme::Palette::slate300, inner);
    texts->addWidget(m_barCounts);
    row->addLayout(texts, 1);
    m_barInternal = Kit::secondaryButton(QString(), inner);
    m_barInternal->setObjectName(QStringLiteral("coopBarInternal"));
    // On the dark bar the outlined action takes the light green: the primary green reads at
    // 3.6:1 there.
    m_barInternal->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { color: %1; border-color: %1; }"
                                                "QPushButton:hover { background: rgba(255, 255, 255, 20); }"
                                                "QPushButton:disabled { color: %2; border-color: %slate600; }"))
                                     .arg(AppTheme::cssColor(AppTheme::Color::onDarkAccent), AppTheme::cssColor(AppTheme::Color::hintText)));
    connect(m_barInternal, &QPushButton::clicked, this, [this] { openSendToProcessingDialog(selectedLots()); });
    row->addWidget(m_barInternal);
    m_barMain = Kit::primaryButton(QString(), inner);
    m_barMain->setObjectName(QStringLiteral("coopBarMain"));
    m_barMain->setMinimumWidth(170);
    // One button serves both steps. The step is read at the press, so the connection stays the
    // same while renderBar() changes the caption.
    connect(m_barMain, &QPushButton::clicked, this, [this] {
        if (m_transportStep)
            submitDispatch();
        else
            openTransportStep();
    });
    row->addWidget(m_barMain);
    outer->addStretch(1);
    outer->addWidget(inner, 1000);
    outer->addStretch(1);
    return bar;
}

// ---- Rendering ----

void CoopDispatchScreen::render()
{
    // Brings the whole screen in line with its members. Handlers change their state first and call
    // this afterwards; it can be called repeatedly, as it sets every part again instead of
    // switching it over.
    const bool aggregator = m_state.currentRole == UserRole::aggregator;
    // The role comes first: for anyone but an aggregator the notice is shown even if a ticket is
    // ready.
    if (!aggregator)
        m_pages->setCurrentWidget(m_accessPage);
    else
        m_pages->setCurrentIndex(m_ticketShown ? 2 : 1);
    m_formHeader->setVisible(true);
    // Passing a lone colour name through sheet() gives its CSS value as text, which can then be
    // put into the style sheets below.
    const QString activeColour = AppTheme::sheet(QStringLiteral("%emerald700"));
    const QString idleColour = AppTheme::sheet(QStringLiteral("%slate300"));
    m_stepConnector->setStyleSheet(QStringLiteral("background: %1;").arg(m_transportStep ? activeColour : idleColour));
    // The number of a step not reached yet is slate on the idle grey, white on the active green.
    m_stepTwoNode->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 13px; font-weight: 700;")
                                     .arg(m_transportStep ? activeColour : idleColour,
                                          m_transportStep ? QStringLiteral("white") : AppTheme::sheet(QStringLiteral("%slate700"))));
    m_stepTwoLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                      .arg(m_transportStep ? AppTheme::sheet(QStringLiteral("%emerald800")) : AppTheme::sheet(QStringLiteral("%slate500"))));
    m_steps->setCurrentIndex(m_transportStep ? 1 : 0);
    if (m_transportStep)
        renderTransport();
    else
        renderCargo();
    // Runs for both steps, because the bar depends on the role, the ticket, the step and the
    // selection together.
    renderBar();
}

void CoopDispatchScreen::renderCargo()
{
    // The captions count selected ids and not shown rows, so each tab tells what it holds while
    // the other is open or a search is active.
    m_lotTab->setText(coopScreenTabCaption("Aggregate Lots", int(m_selectedLotIds.size())));
    m_batchTab->setText(coopScreenTabCaption("Harvest Batches", int(m_selectedBatchIds.size())));
    m_lotTab->setChecked(m_selectedTab == 0);
    m_batchTab->setChecked(m_selectedTab == 1);
    m_tabPages->setCurrentIndex(m_selectedTab);

    // Lots.
    const int selectedLotCount = int(m_selectedLotIds.size());
    m_lotInternal->setVisible(selectedLotCount > 0);
    m_lotInternal->setText(QStringLiteral("Internal Dispatch (%1)").arg(selectedLotCount));
    m_lotSelectAll->setVisible(m_lotModel->rowCount() > 0);
    m_lotSelectAll->setText(m_lotModel->allVisibleSelected() ? QStringLiteral("Deselect All") : QStringLiteral("Select All"));
    m_lotError->setVisible(m_loadError.has_value());
    m_lotErrorText->setText(m_loadError.value_or(QString()));
    // The order of the cases matters. While loading, an empty m_lots says nothing yet; after that,
    // no lots at all and no lots matching the search get different texts; only then is there a
    // list to show.
    if (m_loading) {
        m_lotBody->setCurrentIndex(0);
    } else if (m_lots.isEmpty()) {
        m_lotEmptyTitle->setText(QStringLiteral("No Aggregate Lots Available"));
        m_lotEmptyLine->setText(QStringLiteral("No open, sealed, or processed lots with stock are available for dispatch."));
        // After a failed load the error stands in its place: nothing is known to be empty.
        m_lotBody->setVisible(!m_loadError);
        m_lotBody->setCurrentIndex(1);
    } else if (m_lotModel->rowCount() == 0) {
        m_lotEmptyTitle->setText(QStringLiteral("No matching lots found"));
        m_lotEmptyLine->clear();
        m_lotBody->setCurrentIndex(1);
    } else {
        m_lotBody->setCurrentIndex(2);
    }
    // Undoes the hiding done in the empty case. Without it, a body hidden after a failed first
    // load would stay hidden once a retry brings lots.
    if (m_loading || !m_lots.isEmpty())
        m_lotBody->setVisible(true);

    // Batches.
    m_chipScroll->setVisible(!m_received.isEmpty());
    // The chips are in no button group, so the one that was active before is unchecked here, by
    // comparing each with the current filter.
    for (QPushButton *chip : m_chipRow->findChildren<QPushButton *>())
        chip->setChecked(chip->property("chip").toString() == m_commodityFilter);
    m_batchSelectAll->setVisible(m_batchModel->rowCount() > 0);
    m_batchSelectAll->setText(m_batchModel->allVisibleSelected() ? QStringLiteral("Deselect All")
                                                                  : QStringLiteral("Select All"));
    // m_received is the unfiltered list and rowCount() the filtered one; the pair tells "nothing
    // there" from "nothing matches".
    if (m_received.isEmpty()) {
        m_batchEmptyTitle->setText(QStringLiteral("No Harvest Batches Available"));
        m_batchEmptyLine->setText(QStringLiteral("No unallocated batches found. Batches assigned to lots must be "
                                                 "dispatched via Lots."));
        m_batchBody->setCurrentIndex(0);
    } else if (m_batchModel->rowCount() == 0) {
        m_batchEmptyTitle->setText(QStringLiteral("No matching batches found"));
        m_batchEmptyLine->clear();
        m_batchBody->setCurrentIndex(0);
    } else {
        m_batchBody->setCurrentIndex(1);
    }
}

void CoopDispatchScreen::renderBar()
{
    const bool aggregator = m_state.currentRole == UserRole::aggregator;
    // Works with the loaded weight and bag texts, not with the batches' own figures, so the totals
    // follow what the operator enters. Gathering them also stores the initial texts of newly
    // selected batches.
    QList<CoopDispatch::LoadedBatch> batches = selectedLoadedBatches();
    const QList<QVariantMap> lots = selectedLots();
    // The bar needs an aggregator, no ticket on view and at least one selected batch or lot that
    // is still among the loaded cargo.
    const bool visible = aggregator && !m_ticketShown && (!batches.isEmpty() || !lots.isEmpty());
    m_bar->setVisible(visible);
    if (!visible)
        return;
    const CoopDispatch::CargoTotals totals = CoopDispatch::cargoTotals(batches, lots);
    // The weight is rounded to whole kilograms for display: 1249.6 is shown as "1250 kg".
    m_barLoad->setText(QString::number(totals.weightKg, 'f', 0) + QStringLiteral(" kg • ")
                       + L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), totals.bags, L10n::Noun::bag));
    const int n = int(batches.size());
    const int m = int(lots.size());
    m_barCounts->setText(CoopDispatch::countsText(n, m));
    // Internal dispatch takes lots only, so the button is missing when just batches are selected,
    // and in the transport step.
    m_barInternal->setVisible(!m_transportStep && m > 0);
    m_barInternal->setText(CoopDispatch::internalButtonText(n, m));
    if (m_transportStep) {
        m_barMain->setText(m_issuing ? QStringLiteral("Issuing...") : QStringLiteral("Issue Waybill"));
        // Disabled while a waybill is being issued, so a second press cannot submit the same cargo
        // again. The other branch enables the button explicitly, as the same one serves both
        // steps.
        m_barMain->setEnabled(!m_issuing);
    } else {
        m_barMain->setText(QStringLiteral("External Dispatch"));
        m_barMain->setEnabled(true);
    }
}

// ---- Selection ----

QString CoopDispatchScreen::loadedWeight(const BatchItem &batch)
{
    // Gives the text entered for the batch, or stores and returns the initial one on first
    // request. What counts is whether an entry exists, not what is in it: a field the operator has
    // cleared stays empty, and a later change to the batch does not overwrite the entry.
    auto it = m_weightTexts.find(batch.batchId);
    if (it == m_weightTexts.end())
        it = m_weightTexts.insert(batch.batchId, CoopDispatch::initialWeightText(batch));
    return *it;
}

QString CoopDispatchScreen::loadedBags(const BatchItem &batch)
{
    // Follows the same rule as the weight: the initial text is stored once and kept from then on.
    auto it = m_bagsTexts.find(batch.batchId);
    if (it == m_bagsTexts.end())
        it = m_bagsTexts.insert(batch.batchId, CoopDispatch::initialBagsText(batch));
    return *it;
}

bool CoopDispatchScreen::hasLoadedTexts(const QString &batchId) const
{
    // Either text alone is enough, since the two are stored separately and one can exist without
    // the other.
    return m_weightTexts.contains(batchId) || m_bagsTexts.contains(batchId);
}

void CoopDispatchScreen::setLoadedWeight(const QString &batchId, const QString &text)
{
    // Overwrites the entry, then refreshes just the parts that depend on the weight, the
    // short-load display and the bar, instead of rendering the whole step for each edit.
    m_weightTexts.insert(batchId, text);
    renderShortLoad();
    renderBar();
}

void CoopDispatchScreen::setLoadedBags(const QString &batchId, const QString &text)
{
    // Bags enter the bar's total, so the bar alone is refreshed here.
    m_bagsTexts.insert(batchId, text);
    renderBar();
}

void CoopDispatchScreen::dropLoadedTexts(const QString &batchId)
{
    // After this the next request starts from the batch's initial figures again, so a batch that
    // is deselected and picked once more does not bring back old entries.
    m_weightTexts.remove(batchId);
    m_bagsTexts.remove(batchId);
}

QList<CoopDispatch::LoadedBatch> CoopDispatchScreen::selectedLoadedBatches()
{
    // Walks the received batches and not the set, which gives a steady order for lists and totals.
    // A selected id whose batch is no longer received adds nothing.
    QList<CoopDispatch::LoadedBatch> out;
    for (const BatchItem &batch : m_received) {
        if (m_selectedBatchIds.contains(batch.batchId))
            out.append({batch, loadedWeight(batch), loadedBags(batch)});
    }
    return out;
}

QList<QVariantMap> CoopDispatchScreen::selectedLots() const
{
    // Goes through all loaded lots in their loaded order, whether or not the search shows them.
    QList<QVariantMap> out;
    for (const QVariantMap &lot : m_lots) {
        if (m_selectedLotIds.contains(DispatchFields::text(lot, QStringLiteral("aggregate_lot_id"))))
            out.append(lot);
    }
    return out;
}

void CoopDispatchScreen::selectTab(int tab)
{
    // Any value other than 1 opens the lots tab, so m_selectedTab is always a valid page index.
    // The selections in both tabs are kept.
    m_selectedTab = tab == 1 ? 1 : 0;
    render();
}

void CoopDispatchScreen::toggleBatchSelection(const QString &batchId)
{
    // The delegate's handler passes an empty id when the pressed row no longer exists; it must not
    // enter the set.
    if (batchId.isEmpty())
        return;
    // remove() tells whether the id was present, so one call both tests and deselects; only an id
    // that was absent is inserted. Deselecting also discards the loaded texts.
    if (m_selectedBatchIds.remove(batchId))
        dropLoadedTexts(batchId);
    else
        m_selectedBatchIds.insert(batchId);
    // Changing the cargo leads back to step 1, so the transport step has to be entered anew with
    // the changed load.
    m_transportStep = false;
    // The model reads the set through a pointer and cannot notice the change by itself; without
    // this call the cards would keep their old check rings.
    m_batchModel->refreshSelection();
    render();
}

void CoopDispatchScreen::toggleLotSelection(const QString &lotId)
{
    if (!m_selectedLotIds.remove(lotId))
        m_selectedLotIds.insert(lotId);
    m_transportStep = false;
    m_lotModel->refreshSelection();
    render();
}

void CoopDispatchScreen::toggleSelectAll(const QList<BatchItem> &visible)
{
    // Starts as false for an empty list, so "all selected" never holds for nothing. The answer is
    // settled in a loop of its own, before the second loop changes the set it is read from.
    bool all = !visible.isEmpty();
    for (const BatchItem &batch : visible)
        all = all && m_selectedBatchIds.contains(batch.batchId);
    // With three shown batches of which two are selected, `all` is false and the third is added;
    // the next press finds all three selected and removes them together with their loaded texts.
    for (const BatchItem &batch : visible) {
        if (all) {
            m_selectedBatchIds.remove(batch.batchId);
            dropLoadedTexts(batch.batchId);
        } else {
            m_selectedBatchIds.insert(batch.batchId);
        }
    }
    m_transportStep = false;
    m_batchModel->refreshSelection();
    render();
}

void CoopDispatchScreen::toggleSelectAllLots()
{
    const QList<QVariantMap> visible = m_lotModel->visibleLots();
    // Read once before the loop, because the loop changes the very set this answer comes from;
    // asking again for each lot could turn the direction halfway.
    const bool all = m_lotModel->allVisibleSelected();
    for (const QVariantMap &lot : visible) {
        const QString id = DispatchFields::text(lot, QStringLiteral("aggregate_lot_id"));
        if (all)
            m_selectedLotIds.remove(id);
        else if (!id.isEmpty())
            m_selectedLotIds.insert(id);
    }
    m_lotModel->refreshSelection();
    render();
}

void CoopDispatchScreen::openLotMenu(int row, const QPoint &globalPos)
{
    // An empty map means that the row holds no lot, and then no menu opens.
    const QVariantMap lot = m_lotModel->visibleLot(row);
    if (lot.isEmpty())
        return;
    // Has to be set before menuEntry() is called, which words the entry by it. Setting it at each
    // opening follows a change of the active facility.
    m_lotModel->setAtWetMill(m_state.activePrimaryFacilityType == QLatin1String("wet_mill"));
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("coopLotMenu"));
    menu->setToolTip(QStringLiteral("Lot options"));
    // popup() returns at once, so the menu has to outlive this method; it is created anew each
    // time and deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *entry = menu->addAction(m_lotModel->menuEntry(lot));
    // Captures the lot itself, not the row: a reload or a new search while the menu is open may
    // put another lot in that row.
    connect(entry, &QAction::triggered, this, [this, lot] { openSendToProcessingDialog({lot}); });
    menu->popup(globalPos);
}

// Takes the lots by value, so the copy lives in the coroutine across the wait for the dialog; a
// reference to the caller's temporary list would be dangling by then.
QCoro::Task<> CoopDispatchScreen::openSendToProcessingDialog(QList<QVariantMap> lots)
{
    if (lots.isEmpty())
        co_return;
    // A copy, so the callable being awaited stays alive even if another opener is registered in
    // the meantime.
    const HandoverOpener opener = coopScreenHandoverOpener();
    if (!opener) {
        notice(QStringLiteral("Hand-over to Processing is not available in this build."), int(AppSnackBar::Tone::warning));
        co_return;
    }
    QPointer<CoopDispatchScreen> self(this);
    const bool handed = co_await opener(this, lots);
    // Stops if the screen was closed during the dialog. If nothing was handed over, the selection
    // stays as it was, so the operator can go on with it.
    if (!self || !handed)
        co_return;
    // Deselects just the lots handed over, by id; other selected lots remain. The screen is
    // rendered at once and the reload then fetches the lots that are still dispatchable.
    for (const QVariantMap &lot : lots)
        m_selectedLotIds.remove(DispatchFields::text(lot, QStringLiteral("aggregate_lot_id")));
    m_lotModel->refreshSelection();
    render();
    reload();
}

// `tone` carries an AppSnackBar::Tone as a plain int and is cast back here, so callers must pass
// one of its values.
void CoopDispatchScreen::notice(const QString &text, int tone)
{
    // Above the bottom bar, so the notice never covers its buttons.
    const int clearance = m_bar && m_bar->isVisible() ? m_bar->height() : 0;
    AppSnackBar::showToned(this, text, static_cast<AppSnackBar::Tone>(tone), std::chrono::milliseconds(4000),
                           QStringLiteral("appSnackBar"), clearance);
}
