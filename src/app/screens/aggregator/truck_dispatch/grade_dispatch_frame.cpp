/*
 * Builds the widget tree of a two-step dispatch screen: lots are chosen first, then destination,
 * truck, driver and seal details are entered. buildFrame() nests the parts: a stack that swaps a
 * busy page for the content, and inside the content a stack of step pages above a bottom bar that
 * has a page per step. Most texts and visibility are left open here, and render() fills them in
 * from the screen's state. User actions go to handlers of the screen that change steps, filters or
 * transport choices. The stock model, its filtered view and the card delegate must exist before
 * buildFrame() runs.
 */
#include "screens/aggregator/truck_dispatch/grade_dispatch_screen.h"

#include "screens/aggregator/dispatch_list_controls.h"
#include "screens/aggregator/truck_dispatch/grade_dispatch_blocks.h"
#include "theme/palette.h"
#include "widgets/busy_page.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/aggregator/lots/lot_form_widgets.h"
#include "screens/aggregator/truck_dispatch/grade_dispatch_badges.h"
#include "screens/aggregator/truck_dispatch/grade_stock_model.h"
#include "screens/aggregator/truck_dispatch/released_grade_output_card.h"
#include "screens/aggregator/truck_dispatch/waybill_success_sheet.h"
#include "services/dispatch/coop_dispatch_rules.h"
#include "services/dispatch/dispatch_error_text.h"
#include "utils/state_error.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_indicator.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_list_view.h"
#include "widgets/line_icons.h"
#include "widgets/scroll_slack.h"
#include "widgets/shell/responsive_content_wrapper.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

using namespace GradeDispatchBlocks;

// ---- Frame ----

bool GradeDispatchScreen::isWide() const
{
    // An embedded screen counts as wide whatever its size. Otherwise the width of the top-level
    // window decides, not that of this widget, so the answer can change when the screen is placed
    // in another window; showEvent() and resizeEvent() render again for that reason.
    return m_options.embedded || window()->width() >= kGradeWideFrom;
}

// Page order is a contract with render(): m_body holds the busy page at 0 and the content at 1,
// while m_steps and m_bars are indexed directly by m_step, so lots come first and transport
// second. Adding or moving a page means changing those indexes too. The top bar is left out when
// embedded, which leaves m_title and m_back unassigned here; render() tests m_title before it
// touches either.
void GradeDispatchScreen::buildFrame()
{
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    if (!m_options.embedded) {
        const Kit::TopBar top = Kit::topBar(QString(), this,
                                            {.objectName = QStringLiteral("kycTopBar"), .back = Kit::BackButton::icon});
        m_title = top.title;
        m_back = top.back;
        QFrame *bar = top.bar;
        m_back->setObjectName(QStringLiteral("gradeDispatchBack"));
        // Back has two meanings: from the transport step it returns to the lots and keeps the
        // screen open, from the lots it leaves the screen. keyPressEvent() makes the same choice
        // for the Back key, so the two have to change together.
        connect(m_back, &QPushButton::clicked, this, [this] {
            if (m_step == 1)
                backToLots();
            else
                SafeNavigation::popOrReplace(this);
        });
        column->addWidget(bar);
    }
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("gradeDispatchBody"));
    addBusyPage(m_body, QStringLiteral("gradeDispatchLoading"));

    auto *content = new QWidget(m_body);
    auto *contentColumn = Kit::column(content, {0, 0, 0, 0}, 0);
    contentColumn->addWidget(buildStepHeader());
    m_warehouseRow = new QWidget(content);
    auto *warehouseColumn = Kit::column(m_warehouseRow, {16, 8, 16, 0});
    warehouseColumn->addWidget(LotForm::caption(QStringLiteral("Green coffee stock at marketing warehouse"), m_warehouseRow));
    m_warehousePicker = gradeCombo("gradeWarehousePicker", m_warehouseRow);
    // activated() reports a choice by the user, not a setCurrentIndex() from code, so refilling
    // the combo in render() does not call chooseWarehouse() again. The other combos of this screen
    // rely on the same distinction. The facility id travels as item data because the visible name
    // can be a fallback shared by several rows.
    connect(m_warehousePicker, &QComboBox::activated, this,
            [this](int index) { chooseWarehouse(m_warehousePicker->itemData(index).toString()); });
    warehouseColumn->addWidget(m_warehousePicker);
    // render() hides the row's parent widget rather than the row itself, so the container made
    // here goes with it and its space is freed for the steps. Whatever is put around the row must
    // keep that parent free of other content.
    contentColumn->addWidget(new ResponsiveContentWrapper(m_warehouseRow, kGradeContentMax, QMargins(), content));
    m_steps = new QStackedWidget(content);
    m_steps->addWidget(buildStep1LotSelection());
    m_steps->addWidget(buildStep2TransportReview());
    // The steps take the spare height, which keeps the bottom bar at the lower edge however little
    // the current page holds.
    contentColumn->addWidget(m_steps, 1);
    contentColumn->addWidget(buildStickyBottomBar());
    m_body->addWidget(content);
    column->addWidget(m_body, 1);
}

// The badges double as navigation. Tapping the first returns to the lots, while tapping the second
// takes the same validating route as the Continue button, so both ways into step two share one
// path. render() also disables the second badge while no lot is selected.
QWidget *GradeDispatchScreen::buildStepHeader()
{
    auto *header = Kit::styledFrame(this, QStringLiteral("gradeStepHeader"), AppTheme::sheet(QStringLiteral("QFrame#gradeStepHeader { background: white; border-bottom: 1px solid %slate200; }")));
    auto *row = Kit::row(header, {16, 10, 16, 10}, 12);
    m_stepOneBadge = new StepBadge(1, QStringLiteral("Select Lots"), header);
    m_stepOneBadge->setObjectName(QStringLiteral("gradeStepOne"));
    m_stepOneBadge->setTapHandler([this] { backToLots(); });
    m_stepTwoBadge = new StepBadge(2, QStringLiteral("Transport & Waybill"), header);
    m_stepTwoBadge->setObjectName(QStringLiteral("gradeStepTwo"));
    m_stepTwoBadge->setTapHandler([this] { validateAndProceedToStep2(); });
    row->addWidget(m_stepOneBadge, 1);
    row->addWidget(AppIcon::label(QStringLiteral("chevron_right"), 18, QColor(AppTheme::Palette::slate400), header));
    row->addWidget(m_stepTwoBadge, 1);
    return header;
}

// Creates both the wide header card and the narrow banner; renderStep0() shows one of the two, so
// a resize just toggles and rearranges widgets that already exist. The list displays m_shown, the
// rows left by the search and the grade filter, whereas the selection and its totals belong to
// m_stock.
QWidget *GradeDispatchScreen::buildStep1LotSelection()
{
    auto *page = new QWidget(this);
    auto *inner = new QWidget(page);
    auto *column = Kit::column(inner, {0, 12, 0, 0}, 10);
    // The header, the banner and the controls keep 16 px from either side; the cards below
    // line up with them (layoutColumns).
    auto *top = Kit::column(nullptr, {kGradeGutter, 0, kGradeGutter, 0}, 10);
    column->addLayout(top);

    // Wide: the header card.
    m_wideHeader = gradeCard("gradeWideHeader", inner);
    auto *headerRow = Kit::row(m_wideHeader, {18, 12, 12, 12}, 10);
    headerRow->addWidget(LotForm::text(QStringLiteral("Released Grade Output Dispatch"), "gradeHeaderTitle", m_wideHeader, 17,
                                   AppTheme::Css::slate900, true),
                         1);
    m_stockPill = gradePill("gradeStockPill", m_wideHeader);
    // The stock pill is styled once here, since its look does not depend on the state. The
    // selection pill gets its style in renderStep0(), where it changes with the first selected
    // lot.
    gradeStylePill(m_stockPill, false);
    headerRow->addWidget(m_stockPill);
    m_selectionPill = gradePill("gradeSelectionPill", m_wideHeader);
    headerRow->addWidget(m_selectionPill);
    QToolButton *refresh = LotForm::iconButton(QStringLiteral("refresh"), QStringLiteral("Refresh Stock"), "gradeRefresh", m_wideHeader);
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    headerRow->addWidget(refresh);
    top->addWidget(m_wideHeader);

    // Narrow: the banner.
    m_narrowBanner = Kit::styledFrame(inner, QStringLiteral("gradeNarrowBanner"), AppTheme::sheet(QStringLiteral("QFrame#gradeNarrowBanner { background: %teal50; border: 1px solid %teal200; border-radius: 14px; }")));
    auto *bannerRow = Kit::row(m_narrowBanner, {14, 10, 14, 10});
    bannerRow->addWidget(AppIcon::label(QStringLiteral("info"), 18, QColor(AppTheme::Palette::teal600), m_narrowBanner), 0, Qt::AlignTop);
    QLabel *bannerText = LotForm::text(QStringLiteral("Select verified released lots and specify dispatch quantities. Tap \"Continue to "
                                                  "Transport\" when ready."),
                                   "gradeBannerText", m_narrowBanner, 13, AppTheme::Css::teal800);
    bannerText->setWordWrap(true);
    bannerRow->addWidget(bannerText, 1);
    top->addWidget(m_narrowBanner);

    // Search, grade filter and select-all.
    auto *controls = new QWidget(inner);
    // The grid stays empty at this point. renderStep0() places the search, the filter and the
    // button, because their cells depend on the available width.
    m_controls = new QGridLayout(controls);
    m_controls->setContentsMargins(0, 0, 0, 0);
    m_controls->setHorizontalSpacing(10);
    m_controls->setVerticalSpacing(8);
    m_search = dispatchSearchField(QStringLiteral("gradeSearch"),
                                   QStringLiteral("Search lots by output lot code, source lot, or location..."), 42, controls);
    // The order matters: the query changes which rows m_shown holds, then selected rows that came
    // back into view get their editor, and then render() reads the new set for the empty state and
    // the Select All label. textChanged() also fires when code changes the text, which the Clear
    // Search Filter button uses: it just clears the field and ends up here.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_shown->setQuery(text.trimmed());
        openEditorsOfSelection();
        render();
    });
    m_gradeFilter = gradeCombo("gradeFilter", controls);
    connect(m_gradeFilter, &QComboBox::activated, this, [this](int index) {
        m_shown->setGradeFilter(m_gradeFilter->itemData(index).toString());
        openEditorsOfSelection();
        render();
    });
    m_selectAll = LotForm::secondary(QStringLiteral("Select All"), "gradeSelectAll", controls);
    m_selectAll->setMinimumHeight(42);
    connect(m_selectAll, &QPushButton::clicked, this, [this] { toggleSelectAll(); });
    top->addWidget(controls);

    // The cards, or the empty and error state.
    m_listOrEmpty = new QStackedWidget(inner);
    m_list = new QListView(m_listOrEmpty);
    m_list->setObjectName(QStringLiteral("gradeStockList"));
    Kit::setUpCardList(m_list, m_shown, m_delegate);
    // The delegate follows m_stock and not m_shown, because the selection is kept there by lot id,
    // apart from the filtered rows.
    m_delegate->followSelection(m_stock);
    // Repaints the whole viewport when the delegate reports motion in the selection. qOverload<>()
    // picks the update() without arguments, which schedules a paint and leaves the layout alone.
    connect(m_delegate, &ReleasedGradeOutputCardDelegate::selectionMotionChanged, m_list->viewport(),
            qOverload<>(&QWidget::update));
    // Clicks and keys open no editor by themselves. The editors on the cards are persistent ones,
    // which openEditorsOfSelection() opens and closes to match the selection.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar shows only when the cards are taller than the view.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Left-to-right flow with wrapping turns the list into a grid, and the number of columns
    // results from the item width set in layoutColumns(). Adjust mode lays the cards out again
    // when the view is resized.
    m_list->setFlow(QListView::LeftToRight);
    m_list->setWrapping(true);
    m_list->setResizeMode(QListView::Adjust);
    // layoutColumns() depends on this hook: after changing the list's margins it returns early and
    // expects the viewport's resize to call it again for the card width.
    Kit::onResize(m_list->viewport(), this, [this] { layoutColumns(); });
    // Cards that fit the whole view wrap into fewer rows than beside a bar: no bar stays.
    ScrollSlack::dropIdleBar(m_list);
    m_listOrEmpty->addWidget(m_list);
    // The list is page 0 and the empty state page 1; renderStep0() picks them by number.
    m_listOrEmpty->addWidget(buildEmptyState());
    // These margins are starting values. layoutColumns() replaces them once it has worked out the
    // room for the card margin and the scroll bar.
    m_listRow = Kit::row(nullptr, {kGradeGutter, 0, kGradeGutter, 0});
    m_listRow->addWidget(m_listOrEmpty);
    column->addLayout(m_listRow, 1);

    auto *pageColumn = Kit::column(page, {0, 0, 0, 0});
    pageColumn->addWidget(new ResponsiveContentWrapper(inner, kGradeContentMax, QMargins(), page), 1);
    return page;
}

// Creates just the empty column. renderEmptyState() clears and refills it, because the message and
// the buttons depend on the load error, the stock and the filters.
QWidget *GradeDispatchScreen::buildEmptyState()
{
    auto *empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("gradeEmptyState"));
    m_emptyColumn = Kit::column(empty, {16, 24, 16, 24}, 10);
    return empty;
}

// The two cards share a QBoxLayout whose direction renderStep1() flips, so that they stack on a
// narrow page. Side by side, the stretches 5 and 6 divide the width: of 1100 px without the
// spacing, about 500 and 600, if neither card needs more. Top alignment keeps the shorter card at
// its own height instead of stretching it.
QWidget *GradeDispatchScreen::buildStep2TransportReview()
{
    auto *content = new QWidget;
    m_reviewLayout = new QBoxLayout(QBoxLayout::LeftToRight, content);
    m_reviewLayout->setContentsMargins(16, 12, 16, 16);
    m_reviewLayout->setSpacing(16);
    m_reviewLayout->addWidget(buildShipmentSummaryCard(), 5, Qt::AlignTop);
    m_reviewLayout->addWidget(buildTransportLogisticsCard(), 6, Qt::AlignTop);
    auto *wrapper = new ResponsiveContentWrapper(content, kGradeContentMax, QMargins());
    return LotForm::scrolling(wrapper, this);
}

// The stat tiles are permanent, while m_summaryLines starts empty and is rebuilt by
// renderSummary() from the selected rows. A line added to that layout elsewhere would be lost at
// the next render.
QWidget *GradeDispatchScreen::buildShipmentSummaryCard()
{
    QFrame *card = gradeCard("gradeSummaryCard", this);
    auto *column = Kit::column(card, {18, 16, 18, 16}, 12);
    auto *head = new QHBoxLayout;
    head->addWidget(LotForm::text(QStringLiteral("Shipment Manifest Summary"), "gradeSummaryTitle", card, 16, AppTheme::Css::slate900, true), 1);
    QPushButton *edit = LotForm::secondary(QStringLiteral("Edit Lots"), "gradeEditLots", card);
    edit->setMinimumHeight(34);
    connect(edit, &QPushButton::clicked, this, [this] { backToLots(); });
    head->addWidget(edit);
    column->addLayout(head);
    auto *stats = new QHBoxLayout;
    m_statLots = new ManifestStat(QStringLiteral("Total Lots"), QStringLiteral("inventory"), card);
    m_statWeight = new ManifestStat(QStringLiteral("Total Weight"), QStringLiteral("scale"), card);
    m_statBags = new ManifestStat(QStringLiteral("Total Bags"), QStringLiteral("inventory_box"), card);
    for (ManifestStat *stat : {m_statLots, m_statWeight, m_statBags})
        stats->addWidget(stat, 1);
    column->addLayout(stats);
    m_summaryLines = Kit::column(nullptr, 6);
    column->addLayout(m_summaryLines);
    return card;
}

// The optional blocks, such as the master manifest choice, the shipment picker, the override
// reason and the notes, are created here regardless of the state. renderTransport() decides which
// of them show, so a new condition belongs there.
QWidget *GradeDispatchScreen::buildTransportLogisticsCard()
{
    QFrame *card = gradeCard("gradeTransportCard", this);
    auto *column = Kit::column(card, {18, 16, 18, 16}, 8);
    column->addWidget(LotForm::text(QStringLiteral("Transport & Logistics Details"), "gradeTransportTitle", card, 16, AppTheme::Css::slate900, true));
    // This caption is settled while the card is built and render() does not revisit it, so the
    // dispatch flow must be known before buildFrame() runs.
    column->addWidget(LotForm::caption(isMarketingWarehouseDispatchFlow() ? QStringLiteral("Destination exporter warehouse *")
                                                                           : QStringLiteral("Destination marketing warehouse or exporter *"),
                                       card));
    m_destinationPicker = gradeCombo("gradeDestination", card);
    connect(m_destinationPicker, &QComboBox::activated, this,
            [this](int index) { chooseDestination(m_destinationPicker->itemData(index).toString()); });
    column->addWidget(m_destinationPicker);

    m_multiTruckSwitch = new QCheckBox(QStringLiteral("Multi-truck shipment"), card);
    m_multiTruckSwitch->setObjectName(QStringLiteral("gradeMultiTruck"));
    m_multiTruckSwitch->setStyleSheet(AppTheme::sheet(QStringLiteral("QCheckBox { font-weight: 600; color: %slate900; }")));
    // clicked() comes from user input and not from setChecked(), so renderTransport() can mirror
    // m_multiTruck into the box without calling setMultiTruck() again.
    connect(m_multiTruckSwitch, &QCheckBox::clicked, this, [this](bool on) { setMultiTruck(on); });
    column->addWidget(m_multiTruckSwitch);
    QLabel *multiLine = LotForm::text(QStringLiteral("One master manifest (MST) with a separate waybill per truck. Receivers group inbound "
                                                 "trucks under the same MST."),
                                  "gradeMultiTruckLine", card, 12, AppTheme::Css::slate500);
    multiLine->setWordWrap(true);
    column->addWidget(multiLine);

    m_mstChoice = new QWidget(card);
    auto *choiceRow = Kit::row(m_mstChoice, {0, 0, 0, 0}, 8);
    const QString segment = AppTheme::sheet(QStringLiteral(
        "QPushButton { background: white; color: %slate700; border: 1px solid %slate300; border-radius: 10px; padding: 0 14px;"
        " font-weight: 600; } QPushButton:checked { background: %teal100; color: %teal700; border-color: %teal600; }"));
    m_newMstButton = new QPushButton(QStringLiteral("New MST"), m_mstChoice);
    m_newMstButton->setObjectName(QStringLiteral("gradeNewMst"));
    m_addTruckButton = new QPushButton(QStringLiteral("Add truck"), m_mstChoice);
    m_addTruckButton->setObjectName(QStringLiteral("gradeAddTruck"));
    // A QButtonGroup is exclusive by default, so checking one button unchecks the other.
    // renderTransport() depends on this: in such a group, asking the checked button to uncheck
    // itself has no effect, and the switch takes hold when its partner is checked.
    auto *group = new QButtonGroup(m_mstChoice);
    for (QPushButton *b : {m_newMstButton, m_addTruckButton}) {
        b->setCheckable(true);
        b->setStyleSheet(segment);
        b->setCursor(Qt::PointingHandCursor);
        group->addButton(b);
        choiceRow->addWidget(b, 1);
    }
    connect(m_newMstButton, &QPushButton::clicked, this, [this] { setNewMasterManifest(true); });
    connect(m_addTruckButton, &QPushButton::clicked, this, [this] { setNewMasterManifest(false); });
    column->addWidget(m_mstChoice);

    m_shipmentProgress = new QProgressBar(card);
    // A range from 0 to 0 makes the bar indeterminate: it shows that shipments are being loaded,
    // not how far the loading has come.
    m_shipmentProgress->setRange(0, 0);
    m_shipmentProgress->setFixedHeight(3);
    m_shipmentProgress->setTextVisible(false);
    column->addWidget(m_shipmentProgress);
    m_noShipments = LotForm::text(QStringLiteral("No open master manifests for this destination yet. Issue the first truck under “New MST”."),
                              "gradeNoShipments", card, 12, AppTheme::Css::slate500);
    m_noShipments->setWordWrap(true);
    column->addWidget(m_noShipments);
    // Caption and picker share a container so that one setVisible() covers both. The override
    // reason below is grouped in the same way.
    m_shipmentRow = new QWidget(card);
    auto *shipmentColumn = Kit::column(m_shipmentRow, {0, 0, 0, 0});
    shipmentColumn->addWidget(LotForm::caption(QStringLiteral("Continue master manifest *"), m_shipmentRow));
    m_shipmentPicker = gradeCombo("gradeShipment", m_shipmentRow);
    connect(m_shipmentPicker, &QComboBox::activated, this,
            [this](int index) { chooseShipment(m_shipmentPicker->itemData(index).toString()); });
    shipmentColumn->addWidget(m_shipmentPicker);
    column->addWidget(m_shipmentRow);

    m_defaultNote = LotForm::text(QStringLiteral("Default: owner marketing warehouse declared on the origin hub parchment waybill."),
                              "gradeDefaultNote", card, 12, AppTheme::Css::teal700);
    m_defaultNote->setWordWrap(true);
    column->addWidget(m_defaultNote);
    m_overrideRow = new QWidget(card);
    auto *overrideColumn = Kit::column(m_overrideRow, {0, 0, 0, 0});
    overrideColumn->addWidget(LotForm::caption(QStringLiteral("Custody override reason *"), m_overrideRow));
    m_overrideReason = LotForm::lines(QStringLiteral("Why is green going to a different warehouse than declared on the parchment waybill?"),
                                      "gradeOverrideReason", 2, m_overrideRow);
    overrideColumn->addWidget(m_overrideReason);
    column->addWidget(m_overrideRow);
    m_exporterNote = LotForm::text(QStringLiteral("The exporter will confirm the seal and measured quantities online. A broken seal or a "
                                              "difference above 1% is quarantined for review."),
                               "gradeExporterNote", card, 12, AppTheme::Css::amber800);
    m_exporterNote->setWordWrap(true);
    column->addWidget(m_exporterNote);

    // gradeField() is handed the column and nothing here adds the returned fields to it, so the
    // order of these four calls sets their order on the card.
    m_truck = gradeField(QStringLiteral("Truck / Vehicle registration *"), QStringLiteral("e.g. KDA 482B"), "gradeTruck", card, column);
    m_driverName = gradeField(QStringLiteral("Driver full name *"), QStringLiteral("e.g. Oren Kasuvi"), "gradeDriverName", card, column);
    m_driverPhone = gradeField(QStringLiteral("Driver phone number *"), QStringLiteral("e.g. 0712 345 678"), "gradeDriverPhone", card,
                               column);
    m_driverPhone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_seal = gradeField(QStringLiteral("Security seal number *"), QStringLiteral("e.g. SL-994821"), "gradeSeal", card, column);
    return card;
}

// The pages must follow the order of m_steps, as render() sets both stacks from m_step. The first
// page shows the count and totals beside Continue, the second pairs the way back with the button
// that issues the waybill.
QWidget *GradeDispatchScreen::buildStickyBottomBar()
{
    auto *bar = Kit::styledFrame(this, QStringLiteral("gradeBottomBar"), AppTheme::sheet(QStringLiteral("QFrame#gradeBottomBar { background: white; border-top: 1px solid %slate200; }")));
    auto *barColumn = Kit::column(bar, {0, 0, 0, 0});
    m_bars = new QStackedWidget(bar);

    auto *lots = new QWidget(m_bars);
    auto *lotsRow = Kit::row(lots, {16, 10, 16, 10});
    auto *counts = Kit::column(nullptr, 0);
    m_barCount = LotForm::text(QString(), "gradeBarCount", lots, 15, AppTheme::Css::slate900, true);
    m_barTotals = LotForm::text(QString(), "gradeBarTotals", lots, 12, AppTheme::Css::slate500);
    counts->addWidget(m_barCount);
    counts->addWidget(m_barTotals);
    lotsRow->addLayout(counts, 1);
    m_continue = LotForm::primary(QStringLiteral("Continue to Transport"), "gradeContinue", lots);
    m_continue->setMinimumWidth(220);
    connect(m_continue, &QPushButton::clicked, this, [this] { validateAndProceedToStep2(); });
    lotsRow->addWidget(m_continue);
    m_bars->addWidget(lots);

    auto *transport = new QWidget(m_bars);
    auto *transportRow = Kit::row(transport, {16, 10, 16, 10}, 10);
    QPushButton *back = LotForm::secondary(QStringLiteral("Back to Lots"), "gradeBackToLots", transport);
    connect(back, &QPushButton::clicked, this, [this] { backToLots(); });
    transportRow->addWidget(back, 1);
    m_generate = LotForm::primary(QStringLiteral("Generate Waybill"), "gradeGenerate", transport);
    m_generate->setIcon(AppIcon::icon(QStringLiteral("local_shipping"), 18, Qt::white));
    // renderTransport() disables this button while m_submitting is set, so a further click during
    // a running submission does not reach dispatch().
    connect(m_generate, &QPushButton::clicked, this, [this] { dispatch(); });
    transportRow->addWidget(m_generate, 2);
    m_bars->addWidget(transport);
    barColumn->addWidget(m_bars);
    return bar;
}
