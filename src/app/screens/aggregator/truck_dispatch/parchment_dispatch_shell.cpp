/*
 * Builds the widget tree of the dispatch wizard and wires its signals to the screen's actions.
 * buildShell() stacks a busy page and the wizard, and fills the wizard with a row of step badges,
 * the three step pages and a bottom bar. Each page builder stores the widgets that change later in
 * members and leaves many texts empty for the render methods. Input flows back through short
 * lambdas: lot clicks and search text go to screen methods, while a picked facility is written
 * straight into its choice before render() runs. The summary card is the exception, being built
 * from the current state on each call.
 */
#include "screens/aggregator/truck_dispatch/parchment_dispatch_screen.h"

#include "screens/aggregator/dispatch_list_controls.h"
#include "screens/aggregator/truck_dispatch/parchment_dispatch_blocks.h"
#include "theme/palette.h"
#include "widgets/busy_page.h"

#include "screens/aggregator/lots/lot_form_widgets.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/aggregator/truck_dispatch/mill_dispatch_waybill_sheet.h"
#include "screens/aggregator/truck_dispatch/parchment_lot_list.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_indicator.h"
#include "widgets/dispatch_destination_search_field.h"
#include "widgets/field_errors.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_list_view.h"
#include "widgets/line_icons.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

using namespace ParchmentDispatchBlocks;

// ---- Shell ----

void ParchmentDispatchScreen::buildShell()
{
    // Runs once per screen: a second call would append to m_badges, m_chevrons and the transport
    // lists again and break their match with the steps. m_embedded, m_lotModel and m_lotDelegate
    // must already be set.
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    // An embedded screen skips this block, so m_title and m_back stay null and later code has to
    // check them before use.
    if (!m_embedded) {
        const Kit::TopBar top = Kit::topBar(millTitles()[0], this,
                                            {.objectName = QStringLiteral("kycTopBar"), .back = Kit::BackButton::icon});
        m_title = top.title;
        m_back = top.back;
        QFrame *bar = top.bar;
        m_back->setObjectName(QStringLiteral("millDispatchBack"));
        // The top bar's back button shares handleSystemBack() with the system's back action, so
        // both leave the screen or step back by the same rule.
        connect(m_back, &QPushButton::clicked, this, [this] { handleSystemBack(); });
        column->addWidget(bar);
    }
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("millDispatchBody"));
    // The busy page is added before the wizard, and a QStackedWidget shows the first page it
    // receives, so the loading state is what appears until the current page is switched.
    addBusyPage(m_body, QStringLiteral("millDispatchLoading"));

    auto *wizard = new QWidget(m_body);
    auto *wizardColumn = Kit::column(wizard, {0, 0, 0, 0}, 0);

    // The stepper header.
    m_stepper = Kit::styledFrame(wizard, QStringLiteral("millStepper"), AppTheme::sheet(QStringLiteral("QFrame#millStepper { background: white; border-bottom: 1px solid %slate200; }")));
    auto *stepRow = Kit::row(m_stepper, {12, 6, 12, 6}, 4);
    // Three passes give badge, chevron, badge, chevron, badge. The first pass adds no chevron, so
    // m_chevrons[i - 1] is the one to the left of badge i.
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            auto *chevron = new QLabel(m_stepper);
            chevron->setPixmap(ShellIcon::pixmap(QStringLiteral("chevron_right"), 18, QColor(AppTheme::Palette::slate400)));
            stepRow->addWidget(chevron);
            m_chevrons.append(chevron);
        }
        auto *badge = new MillStepBadge(i + 1, m_stepper);
        // i is captured by value because the loop variable is gone when a tap arrives. Badges show
        // numbers from 1 while steps count from 0: the third badge shows 3 and asks for
        // goToStep(2).
        connect(badge, &MillStepBadge::tapped, this, [this, i] { goToStep(i); });
        stepRow->addWidget(badge, 1);
        m_badges.append(badge);
    }
    // Below 720 px the badges keep their natural width in a row that scrolls sideways.
    auto *stepperScroll = Kit::scrollArea(wizard, QStringLiteral("millStepperScroll"));
    stepperScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stepperScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The row already holds its badges at this point. The size hint read next depends on them;
    // taken earlier, it would fix the header at the height of an empty row.
    stepperScroll->setWidget(m_stepper);
    stepperScroll->setFixedHeight(m_stepper->sizeHint().height() + 2);
    wizardColumn->addWidget(stepperScroll);

    m_steps = new QStackedWidget(wizard);
    m_steps->setObjectName(QStringLiteral("millSteps"));
    // The order of these calls fixes the page indexes: lots 0, destinations 1, transport 2. The
    // badges and the main button's switch count the same way, so a new or moved step has to change
    // in all three places.
    m_steps->addWidget(buildLotsStep());
    m_steps->addWidget(buildDestinationsStep());
    m_steps->addWidget(buildTransportStep());
    wizardColumn->addWidget(m_steps, 1);

    // The bottom bar.
    m_bar = Kit::styledFrame(wizard, QStringLiteral("millBottomBar"), AppTheme::sheet(QStringLiteral("QFrame#millBottomBar { background: white; border-top: 1px solid %slate200; }")));
    auto *barRow = Kit::row(m_bar, {16, 12, 16, 12}, 12);
    m_barBack = Kit::secondaryButton(QStringLiteral("Back"), m_bar);
    m_barBack->setObjectName(QStringLiteral("millBarBack"));
    // m_step is read when the click arrives, not when the button is built, so from step 2 this
    // asks for step 1.
    connect(m_barBack, &QPushButton::clicked, this, [this] { goToStep(m_step - 1); });
    barRow->addWidget(m_barBack);
    // A layout made without a parent gets its owner from addLayout() below. The labels inside
    // already have m_bar as their parent, which also owns them.
    auto *barTexts = Kit::column(nullptr, 2);
    m_barCount = dispatchLabel(QString(), "millBarCount", 14, 700, AppTheme::Palette::slate900, m_bar);
    m_barTotals = dispatchLabel(QString(), "millBarTotals", 12, 400, AppTheme::Palette::slate500, m_bar);
    barTexts->addWidget(m_barCount);
    barTexts->addWidget(m_barTotals);
    barRow->addLayout(barTexts, 1);
    // The button has no text yet because its meaning depends on the step. The minimum width keeps
    // it from shrinking to fit a short caption.
    m_barMain = Kit::primaryButton(QString(), m_bar);
    m_barMain->setObjectName(QStringLiteral("millBarMain"));
    m_barMain->setMinimumWidth(200);
    // One button serves all steps and picks its action from m_step at click time. The lot and
    // destination steps go through their proceed methods instead of calling goToStep() directly.
    // The default case is the transport step; the task returned by submit() is dropped there, and
    // the QCoro coroutine runs on after the click handler has returned.
    connect(m_barMain, &QPushButton::clicked, this, [this] {
        switch (m_step) {
        case 0: proceedFromLots(); break;
        case 1: proceedFromDestinations(); break;
        default: submit(); break;
        }
    });
    barRow->addWidget(m_barMain);
    wizardColumn->addWidget(m_bar);
    m_body->addWidget(wizard);
    column->addWidget(m_body, 1);
}

// Builds the page for step 0: a header card, the search row, a box for load errors, and a stack
// that holds either the empty notice or the lot list. It relies on m_lotModel and m_lotDelegate,
// and leaves the subtitle, the pills, the select-all caption and the empty texts to be filled in
// later.
QWidget *ParchmentDispatchScreen::buildLotsStep()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("millLotsStep"));
    auto *column = Kit::column(page, {16, 14, 16, 0}, 12);

    QFrame *header = Kit::card(page, QStringLiteral("kycCard"));
    header->setObjectName(QStringLiteral("millLotsHeader"));
    auto *headerRow = Kit::row(header, {18, 14, 14, 14}, 12);
    auto *headerTexts = Kit::column(nullptr, 4);
    headerTexts->addWidget(dispatchLabel(QStringLiteral("Dry parchment · mill dispatch"), "millLotsTitle", 17, 700,
                                         AppTheme::Palette::slate900, header));
    m_lotsSubtitle = dispatchLabel(QString(), "millLotsSubtitle", 13, 400, AppTheme::Palette::slate500, header);
    m_lotsSubtitle->setWordWrap(true);
    headerTexts->addWidget(m_lotsSubtitle);
    headerRow->addLayout(headerTexts, 1);
    m_lotsPills = new QWidget(header);
    auto *pillRow = Kit::row(m_lotsPills, {0, 0, 0, 0}, 8);
    m_readyPill = millPill(m_lotsPills, "millReadyPill");
    m_countPill = millPill(m_lotsPills, "millCountPill");
    pillRow->addWidget(m_readyPill);
    pillRow->addWidget(m_countPill);
    // The refresh button lives inside m_lotsPills, so hiding or moving that widget takes the
    // button along with the two pills.
    QToolButton *refresh = Kit::toolIconButton(QStringLiteral("refresh"), 20, AppTheme::Palette::teal700,
                                               QStringLiteral("Refresh"), QStringLiteral("millRefresh"), m_lotsPills);
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    pillRow->addWidget(refresh);
    headerRow->addWidget(m_lotsPills, 0, Qt::AlignVCenter);
    column->addWidget(header);

    auto *searchRow = Kit::row(nullptr, 10);
    m_searchField = dispatchSearchField(QStringLiteral("millLotSearch"),
                                        QStringLiteral("Search lot code, grade, or variety…"), 44, page);
    // Each change of the text reaches setSearchText(), whether it was typed or set by code, so
    // setting the field from code also changes the search.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) { setSearchText(text); });
    searchRow->addWidget(m_searchField, 1);
    m_selectAll = Kit::secondaryButton(QString(), page);
    m_selectAll->setObjectName(QStringLiteral("millSelectAll"));
    connect(m_selectAll, &QPushButton::clicked, this, [this] { toggleSelectAll(); });
    searchRow->addWidget(m_selectAll);
    column->addLayout(searchRow);

    // A failed load: why, and a retry.
    const DispatchLoadError loadError =
        dispatchLoadError(page, QStringLiteral("millLoadError"), QStringLiteral("Unable to load dry parchment lots"),
                          "millLoadErrorTitle", "millLoadErrorText", QStringLiteral("millRetry"), -1);
    // The error box sits above m_lotBody and is not a page of it, so a failed load can be reported
    // while the list or the empty notice stays in place below.
    m_loadErrorBox = loadError.box;
    m_loadErrorText = loadError.reason;
    connect(loadError.retry, &QPushButton::clicked, this, [this] { reload(); });
    column->addWidget(m_loadErrorBox);

    // Page 0 is the empty notice and page 1 the list, by the order of the two addWidget() calls.
    // Switching by index depends on that order.
    m_lotBody = new QStackedWidget(page);
    auto *empty = new QWidget(m_lotBody);
    empty->setObjectName(QStringLiteral("millLotsEmpty"));
    {
        auto *emptyColumn = Kit::column(empty, {16, 28, 16, 16}, 8);
        auto *icon = new QLabel(empty);
        icon->setPixmap(ShellIcon::pixmap(QStringLiteral("inventory_2"), 44, QColor(AppTheme::Palette::slate400)));
        emptyColumn->addWidget(icon, 0, Qt::AlignHCenter);
        // Title and line start blank because one notice serves more than one case, such as no lots
        // at all or none that match the search.
        m_emptyTitle = dispatchLabel(QString(), "millEmptyTitle", 16, 700, AppTheme::Palette::slate800, empty);
        m_emptyTitle->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(m_emptyTitle);
        m_emptyLine = dispatchLabel(QString(), "millEmptyLine", 13, 400, AppTheme::Palette::slate500, empty);
        m_emptyLine->setAlignment(Qt::AlignCenter);
        m_emptyLine->setWordWrap(true);
        emptyColumn->addWidget(m_emptyLine);
        m_clearSearch = Kit::textButton(QStringLiteral("Clear search"), empty);
        m_clearSearch->setObjectName(QStringLiteral("millClearSearch"));
        // Clears the field rather than the stored search text: the textChanged signal then carries
        // the empty text to setSearchText(), which keeps the field and the search in step.
        connect(m_clearSearch, &QPushButton::clicked, this, [this] { m_searchField->clear(); });
        emptyColumn->addWidget(m_clearSearch, 0, Qt::AlignHCenter);
        emptyColumn->addStretch(1);
    }
    m_lotBody->addWidget(empty);
    m_lotList = new QListView(m_lotBody);
    m_lotList->setObjectName(QStringLiteral("millLotList"));
    Kit::setUpCardList(m_lotList, m_lotModel, m_lotDelegate);
    m_lotList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Cards fill the columns row by row: lot i goes to column i modulo the column count.
    m_lotList->setViewMode(QListView::IconMode);
    // These settings follow the switch to icon mode and spell out the layout the grid needs. With
    // three columns, lots 0, 1 and 2 fill the first row and lot 3 starts the second.
    m_lotList->setFlow(QListView::LeftToRight);
    m_lotList->setWrapping(true);
    // Icon mode by itself lets the user drag items around; Static keeps the cards in their grid
    // places.
    m_lotList->setMovement(QListView::Static);
    // Lays the cards out again when the view is resized. Without it the row breaks would stay as
    // they were at the first width.
    m_lotList->setResizeMode(QListView::Adjust);
    // The view takes one item's size for all of them, which saves measuring each card, so the
    // delegate must give every lot the same size.
    m_lotList->setUniformItemSizes(true);
    m_lotList->setSpacing(0);
    // The delegate knows only the row that was clicked. It is turned into a lot id at once,
    // because a row number may mean another lot after a search or reload, while the id still names
    // the same one.
    connect(m_lotDelegate, &ParchmentLotDelegate::toggleRequested, this,
            [this](int row) { toggleLot(m_lotModel->lotIdAt(row)); });
    m_lotBody->addWidget(m_lotList);
    column->addWidget(m_lotBody, 1);
    return page;
}

// Builds the page for step 1. A scrolling content widget centres a holder of limited width, and
// the holder's box layout takes the summary first and the card with the two facility fields
// second.
QWidget *ParchmentDispatchScreen::buildDestinationsStep()
{
    auto *content = new QWidget(this);
    auto *outer = Kit::column(content, {16, 16, 16, 16});
    auto *holder = new QWidget(content);
    holder->setObjectName(QStringLiteral("millDestinationsHolder"));
    holder->setMaximumWidth(kMaxContentWidth);
    // A plain QBoxLayout starts as a vertical stack and can be turned into a row by changing its
    // direction, without rebuilding its contents.
    auto *box = new QBoxLayout(QBoxLayout::TopToBottom, holder);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(20);
    // Left empty here; it reserves the place for the summary card, which can then be replaced
    // without touching the form card beside it.
    m_destinationSummaryHolder = new QVBoxLayout;
    // The stretch of 5 here against 6 for the form card counts along the layout's direction. In a
    // row 1440 px wide, less the 20 px gap, the split is about 645 to 775 if the size limits of
    // both allow it.
    box->addLayout(m_destinationSummaryHolder, 5);

    QFrame *card = Kit::card(holder, QStringLiteral("kycCard"));
    card->setObjectName(QStringLiteral("millDestinationsCard"));
    auto *cardColumn = Kit::column(card, {18, 16, 18, 16}, 14);
    cardColumn->addWidget(dispatchLabel(QStringLiteral("Custody destinations"), "millDestinationsTitle", 16, 700, AppTheme::Palette::slate900, card));
    // Makes one facility field tied to one choice. The lambdas keep the pointer to that choice, so
    // it has to point at a member of the screen and not at a local variable.
    const auto makeField = [this, card](Choice *choice, const QString &label, const QString &hint, const QString &title,
                                        const QString &body, QStringList types, const char *name) {
        DispatchDestinationFieldInputs inputs;
        inputs.presentation = DispatchDestinationFieldPresentation::dropdown;
        inputs.label = label;
        inputs.hint = hint;
        inputs.definitionTitle = title;
        inputs.definitionBody = body;
        inputs.allowedFacilityTypes = std::move(types);
        // The choice is stored before render() so that everything drawn from it shows the new
        // facility. In the opposite order the screen would lag one selection behind.
        inputs.onSelected = [this, choice](const DispatchDestinationRecord &row) {
            *choice = millChoiceOf(row);
            render();
        };
        // Clearing resets the whole choice, so no name or other detail of the earlier facility is
        // left for the summary to show.
        inputs.onCleared = [this, choice] {
            *choice = {};
            render();
        };
        // Ignores the text passed in and looks only at the stored choice: a name that was typed
        // but not picked from the results still counts as missing. An empty optional means the
        // field is accepted.
        inputs.validator = [choice](const std::optional<QString> &) -> std::optional<QString> {
            if (!choice->chosen())
                return QStringLiteral("Required");
            return std::nullopt;
        };
        auto *field = new DispatchDestinationSearchField(m_state, inputs, card);
        field->setObjectName(QLatin1String(name));
        return field;
    };
    // The list of types limits this field to dry mills, while the warehouse field below takes two
    // types because older collection hubs are still accepted.
    m_dryMillField = makeField(
        &m_dryMill, QStringLiteral("Dry mill destination *"), QStringLiteral("Search registered dry mills by name or county"),
        QStringLiteral("Where this truck delivers dry parchment"),
        QStringLiteral("Choose the verified dry mill that will receive, hull, and grade this parchment. Custody transfers "
                       "to that mill when they scan the waybill at intake. This must be a registered dry mill—not your "
                       "wet mill and not the co-op hub for this leg."),
        {QStringLiteral("dry_mill")}, "millDryMillField");
    cardColumn->addWidget(m_dryMillField);
    m_returnHubField = makeField(
        &m_returnHub, QStringLiteral("Marketing warehouse *"), QStringLiteral("Search your org marketing warehouses"),
        QStringLiteral("Where green returns after milling"),
        QStringLiteral("Choose the marketing warehouse registered to your organization—owned or leased, on-site or "
                       "off-site—where merchantable green is held after the dry mill completes milling and quality "
                       "release. Register warehouses under Facilities if none appear. Legacy verified collection hubs "
                       "remain supported."),
        {QStringLiteral("marketing_warehouse"), QStringLiteral("collection_hub")}, "millReturnHubField");
    cardColumn->addWidget(m_returnHubField);
    cardColumn->addStretch(1);
    box->addWidget(card, 6);
    outer->addWidget(holder, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    // Keeps the holder, not the scroll area returned below, since the holder's layout is the one
    // with the summary and the form card.
    m_destinationsPage = holder;
    return millScroll(content, this);
}

// Builds the page for step 2 on the same frame as the destinations page. Four required line edits
// come from a table, followed by one optional text box for a short load.
QWidget *ParchmentDispatchScreen::buildTransportStep()
{
    auto *content = new QWidget(this);
    auto *outer = Kit::column(content, {16, 16, 16, 16});
    auto *holder = new QWidget(content);
    holder->setObjectName(QStringLiteral("millTransportHolder"));
    holder->setMaximumWidth(kMaxContentWidth);
    auto *box = new QBoxLayout(QBoxLayout::TopToBottom, holder);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(20);
    m_transportSummaryHolder = new QVBoxLayout;
    box->addLayout(m_transportSummaryHolder, 5);

    QFrame *card = Kit::card(holder, QStringLiteral("kycCard"));
    card->setObjectName(QStringLiteral("millTransportCard"));
    auto *cardColumn = Kit::column(card, {18, 16, 18, 16}, 6);
    cardColumn->addWidget(dispatchLabel(QStringLiteral("Transport details"), "millTransportTitle", 16, 700, AppTheme::Palette::slate900, card));
    // One table row describes a required field. edit is the address of the member that receives
    // the new line edit, which lets the loop fill four different members.
    struct TransportField {
        const char *label;
        const char *name;
        int minimum;
        QLineEdit **edit;
    };
    // The row order sets both the order on screen and the index in m_transportFields: 0 truck, 1
    // driver name, 2 phone, 3 seal.
    const TransportField transportFields[] = {
        {"Truck registration *", "millTruck", ParchmentDispatch::kTruckMinimum, &m_truck},
        {"Driver name *", "millDriverName", ParchmentDispatch::kDriverMinimum, &m_driverName},
        {"Driver phone *", "millDriverPhone", ParchmentDispatch::kPhoneMinimum, &m_driverPhone},
        {"Security seal *", "millSeal", ParchmentDispatch::kSealMinimum, &m_seal},
    };
    for (const TransportField &field : transportFields) {
        cardColumn->addWidget(dispatchLabel(QString::fromUtf8(field.label), "millFieldLabel", 13, 600, AppTheme::Palette::slate700, card));
        auto *edit = new QLineEdit(card);
        edit->setObjectName(QLatin1String(field.name));
        edit->setMinimumHeight(42);
        cardColumn->addWidget(edit);
        QLabel *error = dispatchLabel(QString(), "millFieldError", 12, 500, AppTheme::Palette::red600, card);
        // Derives the label's own name from the field's, so the field millTruck has the error
        // label millTruckError.
        error->setObjectName(QLatin1String(field.name) + QStringLiteral("Error"));
        // Hidden labels take no room in the column, so the form closes up until an error is shown.
        error->hide();
        cardColumn->addWidget(error);
        FieldErrors::clearWhenChanged(edit, error);
        *field.edit = edit;
        // Both lists are appended in the same pass, which keeps entry i of each about the same
        // field. A field added to just one of them would shift the minimums of those after it.
        m_transportFields.append({edit, error});
        m_transportMinimums.append(field.minimum);
    }
    // Has to follow the loop, which is what sets m_driverPhone. The hint picks a dialling layout
    // on on-screen keyboards; a hardware keyboard can still type letters, so it does not replace
    // validation.
    m_driverPhone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    cardColumn->addWidget(dispatchLabel(QStringLiteral("Load variance reason (optional; only if truck load is short)"),
                                        "millFieldLabel", 13, 600, AppTheme::Palette::slate700, card));
    // Kept out of m_transportFields because it is optional: it has no minimum length and no error
    // label.
    m_variance = new QPlainTextEdit(card);
    m_variance->setObjectName(QStringLiteral("millVariance"));
    m_variance->setFixedHeight(64);
    // Tab moves on to the next widget; by default a QPlainTextEdit would insert a tab character
    // and hold the keyboard focus.
    m_variance->setTabChangesFocus(true);
    cardColumn->addWidget(m_variance);
    cardColumn->addStretch(1);
    box->addWidget(card, 6);
    outer->addWidget(holder, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    m_transportPage = holder;
    return millScroll(content, this);
}

// Builds a snapshot of the manifest as it stands at the call. The labels are not bound to the
// state, so a change of lots, origin or facilities needs a new card. transportStep adds the
// facility rows and their edit button; on the destinations step those choices are open for editing
// on the same page.
QFrame *ParchmentDispatchScreen::buildManifestSummaryCard(bool transportStep, QWidget *parent)
{
    QFrame *card = Kit::card(parent, QStringLiteral("kycCard"));
    card->setObjectName(QStringLiteral("millManifestSummary"));
    auto *column = Kit::column(card, {18, 16, 18, 16}, 8);
    auto *head = new QHBoxLayout;
    head->addWidget(dispatchLabel(QStringLiteral("Manifest summary"), "millSummaryTitle", 16, 700, AppTheme::Palette::slate900, card), 1);
    QPushButton *editLots = Kit::textButton(QStringLiteral("Edit lots"), card);
    editLots->setObjectName(QStringLiteral("millEditLots"));
    connect(editLots, &QPushButton::clicked, this, [this] { goToStep(0); });
    head->addWidget(editLots);
    if (transportStep) {
        QPushButton *editDestinations = Kit::textButton(QStringLiteral("Edit destinations"), card);
        editDestinations->setObjectName(QStringLiteral("millEditDestinations"));
        connect(editDestinations, &QPushButton::clicked, this, [this] { goToStep(1); });
        head->addWidget(editDestinations);
    }
    column->addLayout(head);
    // Fetched once so that the count, both totals and the lot lines all describe the same
    // selection.
    const QList<QVariantMap> lots = selectedLots();
    millSummaryRow(column, QStringLiteral("Origin"), m_originName.value_or(QStringLiteral("—")), card);
    millSummaryRow(column, QStringLiteral("Product form"), QStringLiteral("Dry parchment"), card);
    millSummaryRow(column, QStringLiteral("Lots"), QString::number(lots.size()), card);
    // Weights are rounded to one decimal for display only. Two lots of 10.04 kg read 10.0 kg each
    // below, while a total of 20.08 reads 20.1 kg, so the lines need not add up to the figure
    // shown here.
    millSummaryRow(column, QStringLiteral("Total weight"),
                   QString::number(ParchmentDispatch::totalWeightKg(lots), 'f', 1) + QStringLiteral(" kg"), card);
    millSummaryRow(column, QStringLiteral("Total bags"), QString::number(ParchmentDispatch::totalBags(lots)), card);
    if (transportStep) {
        // The name is optional and is read only after this check; a facility without a name gets
        // no row at all, instead of a dash as the origin does.
        if (m_dryMill.name)
            millSummaryRow(column, QStringLiteral("Dry mill destination"), *m_dryMill.name, card);
        if (m_returnHub.name)
            millSummaryRow(column, QStringLiteral("Marketing warehouse"), *m_returnHub.name, card);
    }
    auto *divider = new QFrame(card);
    divider->setFixedHeight(1);
    divider->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %slate200;")));
    column->addWidget(divider);
    column->addWidget(dispatchLabel(QStringLiteral("Lot lines"), "millSummaryLines", 13, 700, AppTheme::Palette::slate700, card));
    for (const QVariantMap &lot : lots) {
        // A lot without a code is listed under the plain word Lot, so its weight still appears.
        // Several such lots can be told apart only by their weights.
        const QString code = DispatchFields::present(lot, QStringLiteral("lot_code"))
                                 ? DispatchFields::text(lot, QStringLiteral("lot_code"))
                                 : QStringLiteral("Lot");
        millSummaryRow(column, code,
                       QString::number(ParchmentDispatch::dispatchWeightKg(lot), 'f', 1) + QStringLiteral(" kg"), card);
    }
    // Takes up spare height at the bottom, so the rows stay together at the top when the card is
    // stretched to match a taller neighbour.
    column->addStretch(1);
    return card;
}
