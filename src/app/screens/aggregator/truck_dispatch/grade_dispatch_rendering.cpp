/*
 * Brings the widgets into line with the screen's state. render() is the entry point: it updates
 * the title, badges and warehouse picker, switches the stacks, then refreshes the current step.
 * The lot step draws on the full stock model and its filtered view; the transport step rebuilds
 * the summary and shows the blocks that fit the shipment mode and destination. Code that changes
 * the state has to call render() afterwards, since the texts and visibility set here do not follow
 * it by themselves. Showing or resizing the screen renders too, and the Back and Escape keys are
 * mapped to navigation.
 */
#include "screens/aggregator/truck_dispatch/grade_dispatch_screen.h"

#include "screens/aggregator/truck_dispatch/grade_dispatch_blocks.h"
#include "theme/palette.h"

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

// ---- Rendering ----

void GradeDispatchScreen::render()
{
    const bool marketingFlow = isMarketingWarehouseDispatchFlow();
    // An embedded screen has no top bar, so there is no title to set. m_back is created together
    // with m_title, which is why one test covers both.
    if (m_title) {
        m_title->setText(marketingFlow ? (m_step == 0 ? QStringLiteral("Grade dispatch (export green)")
                                                      : QStringLiteral("Export transport details"))
                                       : (m_step == 0 ? QStringLiteral("Dispatch Released Grades")
                                                      : QStringLiteral("Transport & Logistics")));
        m_back->setToolTip(m_step == 1 ? QStringLiteral("Back to lot selection") : QString());
        // As a tab of the shell there is nothing to go back to from the lots.
        const Navigator *navigator = SafeNavigation::navigatorOf(this);
        m_back->setVisible(m_step == 1 || (navigator && navigator->canPop()));
    }
    // Only the visible page changes here. The rest of render() still runs during loading, so the
    // content behind the busy page is filled as well.
    m_body->setCurrentIndex(m_loading ? 0 : 1);
    const int selected = static_cast<int>(m_stock->selection().size());
    // The count comes from m_stock and so includes selected lots that a filter hides. The last
    // flag is set for step one when step two is open with lots selected; for step two it stays
    // false.
    m_stepOneBadge->setState(QString::number(selected) + QStringLiteral(" lots"), m_step == 0, m_step == 1 && selected > 0);
    m_stepTwoBadge->setState(m_destination ? QStringLiteral("Ready") : QStringLiteral("Assign details"), m_step == 1, false);
    m_stepTwoBadge->setEnabled(selected > 0);

    // The picker appears for a primary collection hub that has warehouses to choose from. With an
    // empty list the whole row is hidden instead of showing a blank combo.
    const bool hubPicker = m_state.isPrimaryCollectionHubFacility() && !m_warehouses.isEmpty();
    m_warehouseRow->parentWidget()->setVisible(hubPicker);
    if (hubPicker) {
        QList<QPair<QString, QString>> items;
        for (const QVariantMap &row : m_warehouses) {
            const QString name = DispatchFields::text(row, QStringLiteral("facility_name"));
            // A warehouse without a name stays selectable under a general label, as the facility
            // id is the value that counts.
            items.append({name.isEmpty() ? QStringLiteral("Marketing warehouse") : name,
                          DispatchFields::text(row, QStringLiteral("facility_id"))});
        }
        gradeFillCombo(m_warehousePicker, items, m_warehouseId);
    }
    // m_step serves as the index of both stacks, so it has to stay 0 or 1. The step that is not
    // shown keeps its old content until a later render() finds it current.
    m_steps->setCurrentIndex(m_step);
    m_bars->setCurrentIndex(m_step);
    if (m_step == 0)
        renderStep0();
    else
        renderStep1();
}

void GradeDispatchScreen::renderStep0()
{
    const bool wide = isWide();
    m_wideHeader->setVisible(wide);
    m_narrowBanner->setVisible(!wide);
    m_stockPill->setText(GD::stockPill(m_stock->rows()));
    const GD::LoadTotals totals = m_stock->totals();
    const int selected = static_cast<int>(m_stock->selection().size());
    m_selectionPill->setText(GD::selectionPill(selected, totals.weightKg));
    gradeStylePill(m_selectionPill, selected > 0);

    // The controls in one row (wide) or the search over the filter and button (narrow).
    m_controls->removeWidget(m_search);
    m_controls->removeWidget(m_gradeFilter);
    m_controls->removeWidget(m_selectAll);
    // Wide puts all three controls in row 0. Narrow lets the search span two columns, with the
    // filter and the button in the row below. The calls above took the widgets out of the grid
    // without destroying them, so they keep their parent and contents.
    if (wide) {
        m_controls->addWidget(m_search, 0, 0);
        m_controls->addWidget(m_gradeFilter, 0, 1);
        m_controls->addWidget(m_selectAll, 0, 2);
        m_controls->setColumnStretch(0, 1);
        m_controls->setColumnStretch(1, 0);
    } else {
        m_controls->addWidget(m_search, 0, 0, 1, 2);
        m_controls->addWidget(m_gradeFilter, 1, 0);
        m_controls->addWidget(m_selectAll, 1, 1);
        m_controls->setColumnStretch(0, 1);
        m_controls->setColumnStretch(1, 0);
    }

    QList<QPair<QString, QString>> grades;
    for (const QString &grade : GD::gradeChoices(m_stock->rows()))
        grades.append({grade == GD::kAllGrades ? QStringLiteral("All Grades") : QStringLiteral("Grade ") + grade, grade});
    gradeFillCombo(m_gradeFilter, grades, m_shown->gradeFilter());
    // The combo has no entry for the active filter, for instance after a reload without lots of
    // that grade. setCurrentIndex() does not emit activated(), so the filter is reset directly as
    // well. This has to come before shownLotIds() is read, or the list and labels would reflect
    // the old grade. Index 0 is taken to be the entry for all grades.
    if (m_gradeFilter->currentIndex() < 0) {
        // The chosen grade is no longer listed.
        m_shown->setGradeFilter(GD::kAllGrades);
        m_gradeFilter->setCurrentIndex(0);
    }

    const QStringList shown = m_shown->shownLotIds();
    // The check for an empty list is needed because all_of() is true for an empty range. With
    // three lots shown and two selected the button reads Select All; with the third selected it
    // reads Deselect All, even if lots hidden by a filter are unselected.
    const bool allShownSelected =
        !shown.isEmpty() && std::all_of(shown.cbegin(), shown.cend(), [this](const QString &id) { return m_stock->isSelected(id); });
    m_selectAll->setText(allShownSelected ? QStringLiteral("Deselect All") : QStringLiteral("Select All"));
    m_selectAll->setEnabled(!shown.isEmpty());
    m_listOrEmpty->setCurrentIndex(shown.isEmpty() ? 1 : 0);
    if (shown.isEmpty())
        renderEmptyState();
    else
        layoutColumns();

    m_barCount->setText(GD::bottomBarCount(selected));
    // These totals cover the whole selection, including lots a filter hides at the moment. The
    // weight is rounded to one decimal, so 1234.56 appears as 1234.6 kg.
    m_barTotals->setText(QString::number(totals.weightKg, 'f', 1) + QStringLiteral(" kg • ")
                         + L10n::countOf(gradeEnglish(), totals.bags, L10n::Noun::bag));
    m_continue->setEnabled(selected > 0);
}

// Runs when m_shown has no rows and rebuilds the page from nothing, so no message or button of an
// earlier state remains. An empty stock leads to the load error, a hint or a plain statement;
// stock that the filters hide leads to the no-match text.
void GradeDispatchScreen::renderEmptyState()
{
    Kit::clearLayout(m_emptyColumn);
    QWidget *host = m_emptyColumn->parentWidget();
    m_emptyColumn->addStretch(1);
    if (m_loadError) {
        QLabel *error = LotForm::text(*m_loadError, "gradeLoadError", host, 14, AppTheme::Css::red600, true);
        error->setWordWrap(true);
        error->setAlignment(Qt::AlignCenter);
        m_emptyColumn->addWidget(error);
    }
    auto *icon = AppIcon::label(QStringLiteral("inventory"), 48, QColor(AppTheme::Palette::slate400), host);
    m_emptyColumn->addWidget(icon, 0, Qt::AlignHCenter);
    QString text;
    bool offerRefresh = false;
    if (m_stock->rows().isEmpty()) {
        if (m_loadError) {
            text = QStringLiteral("Could not load released grade stock.");
        } else if (m_state.processingHubCounts.gradeStock > 0) {
            // The loaded list is empty although the hub's counts report grade stock. Since the two
            // disagree, the hint is built from that count and a reload is offered.
            text = GD::emptyStateHint(m_state.processingHubCounts.gradeStock);
            offerRefresh = true;
        } else {
            text = QStringLiteral("No released grade stock available for dispatch.");
        }
    } else {
        text = GD::noMatchText(m_shown->query(), m_shown->gradeFilter());
    }
    QLabel *line = LotForm::text(text, "gradeEmptyText", host, 14, AppTheme::Css::slate700);
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignCenter);
    m_emptyColumn->addWidget(line);
    if (offerRefresh) {
        QPushButton *refresh = LotForm::secondary(QStringLiteral("Refresh stock"), "gradeEmptyRefresh", host);
        connect(refresh, &QPushButton::clicked, this, [this] { reload(); });
        m_emptyColumn->addWidget(refresh, 0, Qt::AlignHCenter);
    }
    // Tied to the search text alone, so a grade filter by itself does not bring up this button.
    // Clearing the field fires textChanged(), whose handler updates the filter, the editors and
    // the page.
    if (!m_shown->query().isEmpty()) {
        QPushButton *clear = LotForm::secondary(QStringLiteral("Clear Search Filter"), "gradeClearSearch", host);
        connect(clear, &QPushButton::clicked, this, [this] { m_search->clear(); });
        m_emptyColumn->addWidget(clear, 0, Qt::AlignHCenter);
    }
    // With stretch 1 above and 2 below, the content sits higher than the centre: of 300 spare
    // pixels, 100 lie above it and 200 below.
    m_emptyColumn->addStretch(2);
}

// Sets the list's side margins and the card width, from which the view's wrapping yields the
// columns. A call that changes the margins stops there, and the resize it causes calls this again.
// The margins depend on constants and the style's bar extent, not on the list's width, so that
// second call gets as far as the card width.
void GradeDispatchScreen::layoutColumns()
{
    // The list's width, whether its scroll bar shows or not: the columns follow the list's
    // width, never the bar's coming and going.
    const int available = m_list->contentsRect().width();
    int columns = 1;
    // A narrow screen keeps one column however wide the list is. In the wide layout 1350 px gives
    // three columns, 1349 px gives two and 749 px gives one.
    if (isWide())
        columns = available >= 1350 ? 3 : available >= 750 ? 2 : 1;
    // A view that flows its cards left to right lays them out in its width less a scroll
    // bar's, whether the bar shows or not: cards as wide as the bare viewport wrapped each
    // row onto one card while the bar was hidden.
    const QScrollBar *bar = m_list->verticalScrollBar();
    // A nonzero overlap means that the style draws the bar over the content, so it takes no room
    // of its own and counts as 0.
    const int barExtent = m_list->style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap, nullptr, bar)
        ? 0
        : m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
    // The cards' outer edges keep the gutter of the controls above on both sides: the list
    // reaches past it by the room around each card on the left, and on the right by that
    // room less what the view keeps for its scroll bar (the bar stands in the gutter).
    const int margin = ReleasedGradeOutputCardDelegate::kCardMargin;
    // The right margin is clamped because a broad bar can need more than the gutter offers. With a
    // gutter of 16, and supposing a card margin of 6 and a bar of 16, 16 - 6 - 16 - 2 gives -8,
    // which becomes 0.
    const QMargins listMargins(kGradeGutter - margin, 0, std::max(0, kGradeGutter - margin - barExtent - 2), 0);
    if (m_listRow->contentsMargins() != listMargins) {
        m_listRow->setContentsMargins(listMargins);
        return; // the viewport's new width lays the columns out again
    }
    // One pixel short of the full width each: the view wraps a row that reaches its edge.
    const int width = std::max(200, (available - barExtent - 2) / columns);
    // Integer division drops the remainder: 1400 px, a 16 px bar and three columns give 1382 / 3 =
    // 460. This method is called on renders and resizes alike, so an unchanged width skips the
    // relayout.
    if (width != m_delegate->itemWidth()) {
        m_delegate->setItemWidth(width);
        m_list->doItemsLayout();
    }
}

// Gives selected cards an editor and takes it from the others, within the rows m_shown currently
// holds. The search and grade handlers call this after changing the filter, since a selected lot
// may have come into view without one. Asking isPersistentEditorOpen() first leaves editors that
// already match untouched.
void GradeDispatchScreen::openEditorsOfSelection()
{
    for (int r = 0; r < m_shown->rowCount(); ++r) {
        const QModelIndex index = m_shown->index(r, 0);
        const bool selected = index.data(GradeStockModel::SelectedRole).toBool();
        const bool open = m_list->isPersistentEditorOpen(index);
        if (selected && !open)
            m_list->openPersistentEditor(index);
        else if (!selected && open)
            m_list->closePersistentEditor(index);
    }
    // Selected cards are taller: lay the cards out again.
    m_list->doItemsLayout();
}

// The direction follows the width of the review page itself and not isWide(): an embedded screen
// counts as wide but may have little room, and then the cards have to stack.
void GradeDispatchScreen::renderStep1()
{
    m_reviewLayout->setDirection(m_reviewLayout->parentWidget()->width() >= kGradeWideFrom ? QBoxLayout::LeftToRight
                                                                                          : QBoxLayout::TopToBottom);
    renderSummary();
    renderTransport();
}

// The lines are rebuilt from the selection on each call, so they pick up edits made after a return
// to the lots. The tiles use the numeric totals, while a line shows the weight and bags as the
// text held for that lot, trimmed but not reformatted.
void GradeDispatchScreen::renderSummary()
{
    const QList<QVariantMap> rows = m_stock->selectedRows();
    const GD::LoadTotals totals = m_stock->totals();
    m_statLots->setValue(QString::number(rows.size()));
    m_statWeight->setValue(QString::number(totals.weightKg, 'f', 1) + QStringLiteral(" kg"));
    m_statBags->setValue(L10n::countOf(gradeEnglish(), totals.bags, L10n::Noun::bag));
    Kit::clearLayout(m_summaryLines);
    QWidget *host = m_summaryLines->parentWidget();
    for (const QVariantMap &row : rows) {
        const QString id = GD::lotId(row);
        auto *line = Kit::row(nullptr, 8);
        QLabel *grade = gradePill("gradeSummaryGrade", host);
        grade->setText(DispatchFields::text(row, QStringLiteral("produced_grade")));
        gradeStylePill(grade, true);
        line->addWidget(grade);
        line->addWidget(LotForm::text(DispatchFields::text(row, QStringLiteral("output_lot_code")), "gradeSummaryCode", host, 13, AppTheme::Css::slate900,
                                  true),
                        1);
        QString amount = m_stock->weightFor(id).trimmed() + QStringLiteral(" kg");
        const QString bags = m_stock->bagsFor(id).trimmed();
        // Bags can be blank: a weight of 120.5 without bags reads "120.5 kg", with no separator
        // after it.
        if (!bags.isEmpty())
            amount += QStringLiteral(" • ") + L10n::countOfText(gradeEnglish(), bags, L10n::Noun::bag);
        line->addWidget(LotForm::text(amount, "gradeSummaryAmount", host, 13, AppTheme::Css::slate700));
        m_summaryLines->addLayout(line);
    }
}

void GradeDispatchScreen::renderTransport()
{
    QList<QPair<QString, QString>> destinations;
    for (const DispatchDestinationRecord &row : m_destinations)
        destinations.append({GD::destinationLabel(row), DispatchFields::text(row, QStringLiteral("facility_id"))});
    gradeFillCombo(m_destinationPicker, destinations, m_destination);

    {
        const QSignalBlocker blocker(m_multiTruckSwitch);
        m_multiTruckSwitch->setChecked(m_multiTruck);
    }
    m_mstChoice->setVisible(m_multiTruck);
    m_newMstButton->setChecked(m_newMasterManifest);
    m_addTruckButton->setChecked(!m_newMasterManifest);
    // The shipment widgets matter just when a truck joins an existing master manifest. While
    // loading with no shipments yet, the progress bar stands alone; once loaded, either the note
    // or the picker shows. If shipments are already there during loading, the bar and the picker
    // show together.
    const bool addTruck = m_multiTruck && !m_newMasterManifest;
    m_shipmentProgress->setVisible(addTruck && m_shipmentsLoading);
    m_noShipments->setVisible(addTruck && !m_shipmentsLoading && m_openShipments.isEmpty());
    m_shipmentRow->setVisible(addTruck && !m_openShipments.isEmpty());
    QList<QPair<QString, QString>> shipments;
    for (const OpenGradeShipmentRecord &row : m_openShipments)
        shipments.append({GD::shipmentLabel(row), DispatchFields::text(row, QStringLiteral("shipment_id"))});
    gradeFillCombo(m_shipmentPicker, shipments, m_shipmentId);

    const std::optional<QString> declared = declaredReturnFacilityId();
    // The first test is needed because two empty optionals compare equal: without it the note
    // would appear when no facility is declared and no destination chosen.
    m_defaultNote->setVisible(declared && declared == m_destination);
    m_overrideRow->setVisible(needsCustodyOverride());
    m_exporterNote->setVisible(GD::isExporterWarehouse(m_destinations, m_destination));

    m_generate->setEnabled(!m_submitting);
    m_generate->setText(m_submitting ? QStringLiteral("Creating Waybill...") : QStringLiteral("Generate Waybill"));
    LotForm::setWorking(m_generate, m_submitting);
}

// A new width can change the layout of either step, so everything is rendered again. During
// loading this can be skipped, because the content comes into view through a later render(), which
// reads the width then.
void GradeDispatchScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_loading)
        render();
}

// By now the screen sits in its window, so the width test and the search for a navigator give
// answers that earlier renders may not have had.
void GradeDispatchScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    render();
}

// In the transport step, Back and Escape both return to the lots. In the lot step just Back leaves
// the screen, and Escape goes on to the base class. Accepting the event keeps it from reaching the
// parent widget, which might navigate a second time.
void GradeDispatchScreen::keyPressEvent(QKeyEvent *event)
{
    if (m_step == 1 && (event->key() == Qt::Key_Back || event->key() == Qt::Key_Escape)) {
        backToLots();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Back) {
        SafeNavigation::popOrReplace(this);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Closes the screen through its navigator and does nothing if there is none. The optional
// separates "no result" from a result that is an invalid QVariant: the latter still goes through
// popWithResult().
void GradeDispatchScreen::leave(const std::optional<QVariant> &result)
{
    Navigator *navigator = SafeNavigation::navigatorOf(this);
    if (!navigator)
        return;
    if (result)
        navigator->popWithResult(*result);
    else
        navigator->pop();
}
