/*
 * Fills the three lists of the dry mill's inward screen and carries out what their cards ask for.
 * Each tab's render method totals the loaded rows into its figures, passes the searched rows to
 * fillModel to be turned into card items, and shows either the list or its empty panel. Card
 * buttons arrive at onCardButton, which switches tab, opens the issue dialog or settles a handoff.
 * The backend calls are coroutines that hold a QPointer to the screen and check it after each
 * wait, since the screen may be closed meanwhile. m_active decides what the console beside the
 * intake list shows, and m_inFlight which handoff cards are locked, so both are changed before the
 * redraw that reads them.
 */
#include "screens/aggregator/dry_mill/dry_mill_incoming_parchment_screen.h"

#include "screens/aggregator/dry_mill/dry_mill_incoming_parchment_blocks.h"
#include "theme/palette.h"

#include "l10n/shown_dates.h"
#include "navigation/safe_navigation.h"
#include "platform/backend/backend_errors.h"
#include "screens/aggregator/dry_mill/dry_mill_card_delegate.h"
#include "screens/aggregator/dry_mill/dry_mill_error_text.h"
#include "screens/aggregator/dry_mill/dry_mill_parchment_reception_flow.h"
#include "services/app_state.h"
#include "services/dry_mill/dry_mill_rows.h"
#include "services/intake/intake_numbers.h"
#include "theme/app_theme.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/app_toast.h"
#include "widgets/busy_indicator.h"
#include "widgets/elided_label.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/modal_dialog.h"
#include "widgets/page_state_stack.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/toast_icon.h"

#include <QtCore/QDateTime>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

using namespace IncomingParchmentBlocks;

// Rebuilds one tab's model from scratch; tab picks both the card layout and the list view whose
// current row is kept. Role lists such as tones and buttons go by position, so a line or button
// added to a card needs its entry at the same place in them.
void DryMillIncomingParchmentScreen::fillModel(QStandardItemModel *model, const QList<QVariantMap> &rows, int tab)
{
    // Read before clear(), which invalidates the model's indexes; only the row number outlives the
    // rebuild.
    const QModelIndex current = m_lists[tab]->currentIndex();
    const int currentRow = current.isValid() ? current.row() : -1;
    model->clear();
    const QColor teal(AppTheme::Palette::teal700);
    const QColor amber(AppTheme::Palette::amber700);
    const QColor blue(AppTheme::Palette::blue700);
    const QColor green(AppTheme::Palette::green700);
    const QColor red(AppTheme::Palette::red700);
    for (const QVariantMap &row : rows) {
        QStandardItem *item = nullptr;
        if (tab == weighbridgeIntake) {
            // Matched by dispatch_id rather than by whole row, so the card stays selected when a
            // reload brings the same waybill with other values changed.
            const bool selected = m_active && DryMillRows::text(m_active->value(QStringLiteral("dispatch_id")))
                                                  == DryMillRows::text(row.value(QStringLiteral("dispatch_id")));
            QStringList lines{DryMillRows::first(row, {"origin_facility_name"}, QStringLiteral("Origin Washing Station"))};
            QString meta = QStringLiteral("Expected: ")
                + consoleOneDecimal(IntakeNumbers::numberOr(row.value(QStringLiteral("expected_weight_kg")), 0)) + QStringLiteral(" kg");
            // bag_count, else expected_bag_count, else 0.
            const QVariant ownBags = row.value(QStringLiteral("bag_count"));
            // Only a missing or null bag_count gives way to the expected count. A recorded 0
            // stands, and the bags part is then left off the line: bag_count 0 with
            // expected_bag_count 40 shows the weight alone.
            const QVariant bagValue = ownBags.isValid() && !ownBags.isNull() ? ownBags : row.value(QStringLiteral("expected_bag_count"));
            const int bags = IntakeNumbers::wholeOr(bagValue, 0);
            if (bags > 0)
                meta += QStringLiteral(" • Bags: ") + QString::number(bags) + QStringLiteral(" bags");
            lines << meta;
            QStringList crew;
            // Each part appears only when its value has text, and the line is added only when one
            // of them does, so a row with neither leaves no blank line on the card.
            for (const auto &[key, label] : {std::pair{"vehicle_registration", "Vehicle"}, std::pair{"driver_name", "Driver"}}) {
                const QString value = DryMillRows::text(row.value(QString::fromLatin1(key)));
                if (!value.isEmpty())
                    crew << QString::fromLatin1(label) + QStringLiteral(": ") + value;
            }
            if (!crew.isEmpty())
                lines << crew.join(QStringLiteral(" • "));
            if (row.contains(QStringLiteral("dispatched_at")))
                lines << QStringLiteral("Dispatched: ") + consoleTime(row.value(QStringLiteral("dispatched_at")));
            item = DryMillCardDelegate::cardItem(row, DryMillRows::first(row, {"waybill_number", "dispatch_id"}, QStringLiteral("WAYBILL")), lines);
            // The tones go by line: the empty colour holds the first line's place so that teal
            // falls on the second, the weight.
            item->setData(QVariantList{QColor(), teal}, DryMillCardDelegate::LineTonesRole);
            // In a narrow layout renderConsole hides the console, so a waybill still held in
            // m_active is shown there as in transit like the others.
            const bool activeCard = selected && isWideLayout();
            item->setData(activeCard ? QStringLiteral("ACTIVE CONSOLE") : QStringLiteral("IN TRANSIT"), DryMillCardDelegate::BadgeRole);
            item->setData(activeCard ? teal : blue, DryMillCardDelegate::BadgeToneRole);
            item->setData(activeCard, DryMillCardDelegate::ActiveRole);
            // The press on the button is a press on the card, whose click opens the reception.
            item->setData(QStringList{activeCard ? QStringLiteral("Active in Console") : QStringLiteral("Receive at Weighbridge")},
                          DryMillCardDelegate::ButtonsRole);
        } else if (tab == parchmentSilos) {
            // onCardButton repeats this test to decide what the card's button does. The two must
            // stay the same, or the button's label and its action part ways.
            const bool pending = row.value(QStringLiteral("processing_state")).toString() == QLatin1String("pending_processing_acceptance");
            // The client and the sender; a lot whose row names no client is the sender's, and
            // the sender is named once.
            const QString sender = lotSender(row);
            const QString client = DryMillRows::text(row.value(QStringLiteral("client_name")));
            // With client "A" and no sender the line reads "A • Washing Station"; with sender "B"
            // and no client it is just "B"; with neither it is "Client Account • Washing Station".
            QStringList lines{client.isEmpty() && !sender.isEmpty()
                                  ? sender
                                  : (client.isEmpty() ? QStringLiteral("Client Account") : client) + QStringLiteral(" • ")
                                        + (sender.isEmpty() ? QStringLiteral("Washing Station") : sender)};
            QString meta = QStringLiteral("Silo Weight: ")
                + consoleOneDecimal(IntakeNumbers::numberOr(row.value(QStringLiteral("weight_kg")), 0)) + QStringLiteral(" kg");
            const int bags = IntakeNumbers::wholeOr(row.value(QStringLiteral("bag_count")), 0);
            if (bags > 0)
                meta += QStringLiteral(" • Bags: ") + QString::number(bags) + QStringLiteral(" bags");
            lines << meta;
            // A lot whose moisture was never measured shows the missing mark, not a figure.
            const QVariant moistureValue = row.value(QStringLiteral("moisture_percent"));
            // The null test comes first so that an unmeasured value never reaches the parser. A
            // value that cannot be read as a number also leaves this empty, and both the text and
            // the tone below depend on it.
            const auto moisture = moistureValue.isNull() ? std::nullopt : IntakeNumbers::readDecimal(moistureValue);
            lines << QStringLiteral("Moisture: ") + (moisture ? consoleOneDecimal(*moisture) + QStringLiteral("%") : QStringLiteral("—"));
            QString grade = QStringLiteral("Grade: ") + DryMillRows::first(row, {"intake_grade", "quality_grade"}, QStringLiteral("Standard"));
            const QString waybill = DryMillRows::text(row.value(QStringLiteral("waybill_number")));
            if (!waybill.isEmpty())
                grade += QStringLiteral(" • Waybill: ") + waybill;
            lines << grade;
            item = DryMillCardDelegate::cardItem(row, DryMillRows::first(row, {"lot_code"}, QStringLiteral("LOT-PARCHMENT")), lines);
            item->setData(DryMillRows::first(row, {"storage_location"}, QStringLiteral("Silo Storage")), DryMillCardDelegate::ChipRole);
            // The third tone belongs to the moisture line and is the empty colour when there is no
            // reading. The grade line after it has no entry.
            item->setData(QVariantList{QColor(), teal, moisture ? consoleMoistureTone(*moisture) : QColor()},
                          DryMillCardDelegate::LineTonesRole);
            item->setData(pending ? QStringLiteral("ISSUED TO HULLING") : QStringLiteral("STORED IN SILO"), DryMillCardDelegate::BadgeRole);
            item->setData(pending ? amber : green, DryMillCardDelegate::BadgeToneRole);
            if (pending) {
                item->setData(amber, DryMillCardDelegate::BorderToneRole);
                // Buttons are counted from 0, so -1 matches none of them: a lot already issued has
                // no filled button, as its button only leads to the other tab.
                item->setData(-1, DryMillCardDelegate::FilledButtonRole);
            }
            item->setData(QStringList{pending ? QStringLiteral("View in Milling Handoffs") : QStringLiteral("Issue to Hulling Floor")},
                          DryMillCardDelegate::ButtonsRole);
        } else {
            // The handoff row carries its lot within it; lot code and storage place are read from
            // there, while number, notes and issue time come from the handoff itself.
            const QVariantMap lot = consoleLotOf(row);
            const QString id = DryMillRows::text(row.value(QStringLiteral("transfer_id")));
            // Taken from m_inFlight at every rebuild, so a redraw for another reason, such as a
            // reload or a search, keeps the card locked while its decision is still under way.
            const bool deciding = m_inFlight.contains(id);
            QStringList lines{QStringLiteral("Lot: ") + DryMillRows::first(lot, {"lot_code"}, QStringLiteral("Parchment Lot"))};
            QString meta = QStringLiteral("Transferred Weight: ") + consoleOneDecimal(consoleTransferKg(row)) + QStringLiteral(" kg");
            if (row.contains(QStringLiteral("issued_at")))
                meta += QStringLiteral(" • Issued At: ") + consoleTime(row.value(QStringLiteral("issued_at")));
            lines << meta;
            const QString notes = DryMillRows::text(row.value(QStringLiteral("notes")));
            if (!notes.isEmpty())
                lines << QStringLiteral("Instructions: ") + notes;
            item = DryMillCardDelegate::cardItem(row, DryMillRows::first(row, {"transfer_number"}, QStringLiteral("INT-HANDOFF")), lines);
            item->setData(DryMillRows::first(lot, {"storage_location"}, QStringLiteral("Silo Storage")), DryMillCardDelegate::ChipRole);
            item->setData(QVariantList{QColor(), teal}, DryMillCardDelegate::LineTonesRole);
            item->setData(QStringLiteral("AWAITING ACCEPTANCE"), DryMillCardDelegate::BadgeRole);
            item->setData(amber, DryMillCardDelegate::BadgeToneRole);
            item->setData(amber, DryMillCardDelegate::BorderToneRole);
            // The order is a contract with onCardButton, which takes button 1 as accept and
            // anything else as reject. The tones and the disabled indexes below follow the same
            // order.
            item->setData(QStringList{QStringLiteral("Reject / Return to Silo"), QStringLiteral("Accept into Hulling Floor")},
                          DryMillCardDelegate::ButtonsRole);
            item->setData(QVariantList{red, green}, DryMillCardDelegate::ButtonTonesRole);
            if (deciding) {
                // Both buttons rest whichever was pressed, so a handoff cannot be accepted and
                // rejected at once.
                item->setData(QVariantList{0, 1}, DryMillCardDelegate::DisabledButtonsRole);
                item->setData(1, DryMillCardDelegate::BusyButtonRole);
            }
        }
        item->setData(row, kConsoleRowRole);
        model->appendRow(item);
    }
    // The place is restored by position, not by identity: if row 2 was current, whatever now
    // stands at row 2 becomes current. When the list has shrunk to two rows or fewer, nothing is
    // restored.
    if (currentRow >= 0 && currentRow < model->rowCount()) {
        // Setting the current index would otherwise announce a change of selection, and listeners
        // could take a mere rebuild for a choice by the user.
        const QSignalBlocker block(m_lists[tab]->selectionModel());
        m_lists[tab]->setCurrentIndex(model->index(currentRow, 0));
    }
}

// Routes a card button by tab and by the row's state. Intake has no branch because pressing its
// button counts as pressing the card. The task from acceptTransfer is not awaited; it reports its
// own outcome and runs on after this returns.
void DryMillIncomingParchmentScreen::onCardButton(int tab, const QVariantMap &row, int button)
{
    if (tab == parchmentSilos) {
        if (row.value(QStringLiteral("processing_state")).toString() == QLatin1String("pending_processing_acceptance"))
            setSelectedTab(millingHandoffs);
        else
            openIssueDialog(row);
        return;
    }
    if (tab == millingHandoffs)
        acceptTransfer(row, button == 1);
}

// The figures cover everything in m_incoming, while the list holds only what passes the search, so
// typing a search changes the cards but not the totals. An expected sum of 12500 kg is shown as
// 12.5 MT.
void DryMillIncomingParchmentScreen::renderIntake()
{
    double expected = 0;
    QSet<QString> origins;
    for (const QVariantMap &row : m_incoming) {
        expected += IntakeNumbers::numberOr(row.value(QStringLiteral("expected_weight_kg")), 0);
        const QString origin = DryMillRows::text(row.value(QStringLiteral("origin_facility_name")));
        // A waybill without an origin still adds its weight but is not counted as a station; the
        // set counts repeated names once.
        if (!origin.isEmpty())
            origins.insert(origin);
    }
    m_statValues[0][0]->setFullText(QString::number(m_incoming.size()));
    m_statValues[0][1]->setFullText(consoleOneDecimal(expected / 1000) + QStringLiteral(" MT"));
    m_statValues[0][2]->setFullText(QString::number(origins.size()));
    const QList<QVariantMap> rows = shownDispatches();
    fillModel(m_models[0], rows, 0);
    // List and empty panel swap on the searched rows, so a search that matches nothing brings up
    // the panel too.
    m_lists[0]->setVisible(!rows.isEmpty());
    m_empty[0]->setVisible(rows.isEmpty());
    m_emptyTitle[0]->setText(QStringLiteral("No Incoming Parchment Waybills"));
    m_emptyMessage[0]->setText(isWideLayout() ? QStringLiteral("All dispatched parchment lots have been received at this dry mill.")
                                              : QStringLiteral("All dispatched lots from washing stations have been received."));
    // Comes last but runs on every intake redraw, because the console depends on m_active, on the
    // layout width and on whether any waybill is waiting.
    renderConsole();
}

// Brings the console in line with m_active: a wizard while a waybill is active, otherwise the
// empty panel. It may be called any number of times, as it reuses the wizard it has and builds one
// only when there is none.
void DryMillIncomingParchmentScreen::renderConsole()
{
    const bool wide = isWideLayout();
    m_console->setVisible(wide);
    // Leaving here keeps m_active and the wizard as they are, so a window made narrow and then
    // wide again finds the same reception in the console.
    if (!wide)
        return;
    if (m_active) {
        m_emptyConsole->hide();
        // An open wizard is handed the active waybill instead of being replaced, so redraws do not
        // pile up wizards in the column.
        if (m_wizard) {
            m_wizard->setDispatch(*m_active);
            return;
        }
        // Both callbacks clear m_active before anything is redrawn; otherwise renderConsole would
        // find it set and keep the wizard. The first only redraws from the rows at hand, the
        // second loads them again.
        m_wizard = new DryMillParchmentReceptionWizard(
            m_state, *m_active, true,
            [this] {
                m_active.reset();
                render();
            },
            [this] {
                m_active.reset();
                refresh();
            });
        m_consoleColumn->addWidget(m_wizard);
        return;
    }
    if (m_wizard) {
        // The wizard's own callback can lead here, so it must not be deleted on the spot while its
        // code is still running. It is hidden now and destroyed later by the event loop, and
        // clearing the pointer lets the next active waybill get a new one.
        m_wizard->hide();
        m_wizard->deleteLater();
        m_wizard = nullptr;
    }
    m_emptyConsole->show();
    // Goes by all waybills loaded, not by the search, so the button stays available even when the
    // search hides every card.
    m_startNext->setVisible(!m_incoming.isEmpty());
}

// Totals all stored lots, including those already issued and awaiting acceptance, whatever the
// search shows. Weights are summed in kilograms and divided by 1000 for the figure.
void DryMillIncomingParchmentScreen::renderSilos()
{
    double weight = 0;
    qint64 bags = 0;
    QSet<QString> bins;
    for (const QVariantMap &row : m_stored) {
        weight += IntakeNumbers::numberOr(row.value(QStringLiteral("weight_kg")), 0);
        bags += IntakeNumbers::wholeOr(row.value(QStringLiteral("bag_count")), 0);
        bins.insert(DryMillRows::text(row.value(QStringLiteral("storage_location"))));
    }
    m_statValues[1][0]->setFullText(consoleOneDecimal(weight / 1000) + QStringLiteral(" MT"));
    // The English locale is fixed so that the grouping does not vary with the system's settings:
    // 12500 bags read "12,500".
    m_statValues[1][1]->setFullText(QLocale(QLocale::English).toString(bags));
    m_statValues[1][2]->setFullText(QString::number(bins.size()));
    m_statValues[1][3]->setFullText(QString::number(m_stored.size()));
    const QList<QVariantMap> rows = shownLots();
    fillModel(m_models[1], rows, 1);
    m_lists[1]->setVisible(!rows.isEmpty());
    m_empty[1]->setVisible(rows.isEmpty());
    m_emptyTitle[1]->setText(QStringLiteral("No Parchment in Silo Storage"));
    m_emptyMessage[1]->setText(QStringLiteral("Once parchment waybills are accepted at the weighbridge, stored lots appear here "
                                              "ready to issue to hulling."));
}

// Weights come from consoleTransferKg, as on the cards, so with no search the total agrees with
// the cards below it.
void DryMillIncomingParchmentScreen::renderHandoffs()
{
    double weight = 0;
    for (const QVariantMap &row : m_transfers)
        weight += consoleTransferKg(row);
    m_statValues[2][0]->setFullText(QString::number(m_transfers.size()));
    m_statValues[2][1]->setFullText(consoleOneDecimal(weight / 1000) + QStringLiteral(" MT"));
    const QList<QVariantMap> rows = shownTransfers();
    fillModel(m_models[2], rows, 2);
    m_lists[2]->setVisible(!rows.isEmpty());
    m_empty[2]->setVisible(rows.isEmpty());
    m_emptyTitle[2]->setText(QStringLiteral("No Pending Hulling Handoffs"));
    m_emptyMessage[2]->setText(QStringLiteral("Lots issued from Silo Storage to the Hulling Floor will appear here for operator "
                                              "acceptance."));
}

// Starts a reception in one of two ways. A wide layout makes the waybill active and lets the
// redraw put the wizard in the console; a narrow one opens the wizard on its own and reloads the
// lists once it is done.
void DryMillIncomingParchmentScreen::openReceptionWizard(const QVariantMap &row)
{
    if (isWideLayout()) {
        m_active = row;
        render();
        return;
    }
    QPointer<DryMillIncomingParchmentScreen> self(this);
    // The lambda captures nothing and takes its values as parameters, because a coroutine keeps
    // its parameters in its own frame while captures would go with the lambda object at the end of
    // this method. The screen is checked again after the wait, as it may have closed while the
    // wizard was open.
    auto opened = [](QPointer<DryMillIncomingParchmentScreen> screen, QVariantMap dispatch) -> QCoro::Task<> {
        co_await openDryMillParchmentReceptionWizard(screen.data(), std::move(dispatch));
        if (screen)
            co_await screen->refresh();
    };
    opened(self, row);
}

// Builds the dialog for issuing one stored lot and wires its confirm button to issueToHulling. The
// lot is copied into the handler, so a reload of the lists behind the dialog does not change what
// is issued.
void DryMillIncomingParchmentScreen::openIssueDialog(const QVariantMap &lot)
{
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("Issue to Hulling Floor"),
                                                                       QStringLiteral("factory"), 480);
    auto *dialog = new ModalDialog(this, options);
    dialog->setObjectName(QStringLiteral("issueToHullingDialog"));
    auto *column = Kit::column(dialog, {dialog->sideMargin(), 0, dialog->sideMargin(), 4}, 8);
    auto *summary = Kit::styledFrame(nullptr, QStringLiteral("issueSummary"), AppTheme::sheet(QStringLiteral("#issueSummary { background: %slate50; border: 1px solid %slate200; border-radius: 10px; }")));
    auto *summaryColumn = Kit::column(summary, {12, 10, 12, 10}, 4);
    auto *codeRow = new QHBoxLayout;
    auto *code = new QLabel(DryMillRows::first(lot, {"lot_code"}, QStringLiteral("Parchment Lot")));
    code->setObjectName(QStringLiteral("issueLotCode"));
    code->setStyleSheet(AppTheme::sheet(QStringLiteral("font-family: monospace; font-weight: 700; color: %slate900;")));
    codeRow->addWidget(code);
    auto *chip = new QLabel(DryMillRows::first(lot, {"storage_location"}, QStringLiteral("Silo Storage")));
    chip->setObjectName(QStringLiteral("issueLocation"));
    chip->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { background: %slate200; color: %slate700; %1 }")).arg(AppTheme::Pill::label(11, 2, 8)));
    codeRow->addWidget(chip);
    codeRow->addStretch(1);
    summaryColumn->addLayout(codeRow);
    const QString clientName = DryMillRows::text(lot.value(QStringLiteral("client_name")));
    const QString sender = lotSender(lot);
    // Falls back from the lot's client to its sender and then to a fixed text, the same order of
    // preference as on the lot's card.
    auto *client = new QLabel(QStringLiteral("Client: ")
                              + (!clientName.isEmpty() ? clientName
                                 : !sender.isEmpty()   ? sender
                                                       : QStringLiteral("Client Account")));
    client->setObjectName(QStringLiteral("issueClient"));
    summaryColumn->addWidget(client);
    auto *available = new QLabel(QStringLiteral("Available: ")
                                 + consoleOneDecimal(IntakeNumbers::numberOr(lot.value(QStringLiteral("weight_kg")), 0))
                                 + QStringLiteral(" kg (") + QString::number(IntakeNumbers::wholeOr(lot.value(QStringLiteral("bag_count")), 0))
                                 + QStringLiteral(" bags)"));
    available->setObjectName(QStringLiteral("issueAvailable"));
    summaryColumn->addWidget(available);
    column->addWidget(summary);
    column->addWidget(new QLabel(QStringLiteral("Target Milling Line")));
    auto *line = new QLineEdit(QStringLiteral("Hulling Line 1"));
    line->setObjectName(QStringLiteral("millingLine"));
    line->setPlaceholderText(QStringLiteral("e.g. Line 1 Huller & Grader"));
    column->addWidget(line);
    column->addWidget(new QLabel(QStringLiteral("Handover Instructions / Notes")));
    auto *notes = new QPlainTextEdit;
    notes->setObjectName(QStringLiteral("handoverNotes"));
    notes->setPlaceholderText(QStringLiteral("e.g. Screen 18/16 export separation, target 80% out-turn"));
    // Room for two lines of text plus 28 px for frame and margins: at a line spacing of 17 px the
    // field is 62 px high.
    notes->setFixedHeight(notes->fontMetrics().lineSpacing() * 2 + 28);
    column->addWidget(notes);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelIssue"));
    AppTheme::setRole(cancel, AppTheme::Role::textButton);
    auto *issue = new QPushButton(QStringLiteral("Issue to Hulling"));
    issue->setObjectName(QStringLiteral("confirmIssue"));
    issue->setIcon(AppIcon::icon(QStringLiteral("send"), 18, QColor(Qt::white)));
    auto *issueSpinner = new BusyIndicator(16, issue, Qt::white);
    issueSpinner->setObjectName(QStringLiteral("issueSpinner"));
    issueSpinner->hide();
    column->addWidget(dialog->actionRow({cancel, issue}));
    connect(cancel, &QPushButton::clicked, dialog, &ModalDialog::reject);
    // The dialog can be closed while the issue is still running, so the coroutine holds it through
    // a guarded pointer that turns null when it is destroyed.
    QPointer<ModalDialog> guard(dialog);
    connect(issue, &QPushButton::clicked, this, [this, guard, lot, line, notes, cancel, issue, issueSpinner] {
        // Written without captures for the same reason as in openReceptionWizard: everything
        // needed after the wait must live in the coroutine's own parameters.
        auto run = [](QPointer<DryMillIncomingParchmentScreen> screen, QPointer<ModalDialog> dlg, QVariantMap row, QString lineText,
                      QString notesText, QPushButton *cancelButton, QPushButton *issueButton,
                      QWidget *spinner) -> QCoro::Task<> {
            // While the issue runs both actions rest and the small spinner stands in for the icon.
            auto busy = [=](bool on) {
                cancelButton->setEnabled(!on);
                issueButton->setEnabled(!on);
                issueButton->setIcon(on ? QIcon() : AppIcon::icon(QStringLiteral("send"), 18, QColor(Qt::white)));
                spinner->setVisible(on);
                const int text = issueButton->fontMetrics().horizontalAdvance(issueButton->text());
                // Places the 16 px spinner just left of the centred text, 8 px clear of it but
                // never closer than 8 px to the button's edge. A 200 px button with 100 px of text
                // has the text start at 50, so the spinner goes to 26; at 160 px wide the sum
                // gives 6 and the limit makes it 8.
                spinner->move(qMax(8, (issueButton->width() - text) / 2 - 24), (issueButton->height() - 16) / 2);
            };
            busy(true);
            if (!screen)
                co_return;
            const bool issued = co_await screen->issueToHulling(row, lineText, notesText);
            // With the dialog gone its buttons and spinner are gone too, and the plain pointers to
            // them must not be touched, so busy(false) is skipped.
            if (!dlg)
                co_return;
            if (issued) {
                dlg->accept();
                co_return;
            }
            // Reached only when the issue failed. The dialog stays open with its text intact so
            // the user can try again; the message was already shown by issueToHulling.
            busy(false);
        };
        // The fields are read at the moment of the press, so later typing does not alter the
        // request already sent.
        run(QPointer<DryMillIncomingParchmentScreen>(this), guard, lot, line->text(), notes->toPlainText(), cancel, issue,
            issueSpinner);
    });
    dialog->open();
}

// Sends the lot to hulling and returns whether the backend took it, which tells the dialog to
// close or stay. Errors do not leave as exceptions; they become a toast and false.
QCoro::Task<bool> DryMillIncomingParchmentScreen::issueToHulling(QVariantMap lot, QString line, QString notes)
{
    QPointer<DryMillIncomingParchmentScreen> self(this);
    AppState *state = &m_state;
    const QString lotId = DryMillRows::text(lot.value(QStringLiteral("aggregate_lot_id")));
    const QString code = DryMillRows::first(lot, {"lot_code"}, QStringLiteral("Parchment Lot"));
    const QString text = line.trimmed() + QStringLiteral(" - ") + notes.trimmed();
    std::exception_ptr failure;
    try {
        co_await state->issueLotToProcessing(lotId, std::nullopt, text, std::nullopt);
    } catch (...) {
        // Kept for later instead of handled here, so that the check on the screen comes before any
        // toast that needs it as parent.
        failure = std::current_exception();
    }
    // No member may be used once the screen is gone, but the result is still true to what the
    // backend did.
    if (!self)
        co_return !failure;
    if (failure) {
        AppToast::error(this, QStringLiteral("Transfer failed: ") + DryMillErrorText::shown(failure));
        co_return false;
    }
    AppToast::success(this, QStringLiteral("Lot ") + code + QStringLiteral(" transferred to Hulling floor. Operator acceptance pending."),
                      QStringLiteral("Handoff Issued"));
    // Not awaited, so the tab changes and the dialog closes at once while the lists load in the
    // background.
    refresh();
    setSelectedTab(millingHandoffs);
    co_return true;
}

// Settles one handoff, accepting it or sending it back to the silo. Its id stays in m_inFlight for
// the length of the call, which locks the card and turns away a second press.
QCoro::Task<> DryMillIncomingParchmentScreen::acceptTransfer(QVariantMap transfer, bool accept)
{
    QPointer<DryMillIncomingParchmentScreen> self(this);
    AppState *state = &m_state;
    const QString id = DryMillRows::text(transfer.value(QStringLiteral("transfer_id")));
    const QString label = DryMillRows::first(transfer, {"transfer_number"}, QStringLiteral("Handoff"));
    // Nothing is awaited between this test and the insert, so on the interface thread a second
    // press cannot slip in between; it finds the id and ends without a call to the backend.
    if (m_inFlight.contains(id))
        co_return;
    m_inFlight.insert(id);
    // Redraws at once so that fillModel sees the id and rests the card's buttons before the wait
    // begins.
    render();
    std::exception_ptr failure;
    try {
        co_await state->acceptLotForProcessing(accept, id);
    } catch (...) {
        failure = std::current_exception();
    }
    // The set of ids belongs to the screen, so there is nothing to clear when the screen has gone.
    if (!self)
        co_return;
    if (failure) {
        AppToast::error(this, QStringLiteral("Handoff acceptance failed: ") + DryMillErrorText::shown(failure));
    } else if (accept) {
        // "OPEN HULLING" leads to the milling runs: the bottom tab in a narrow window of its
        // own, the workstation view otherwise. The bar stays until closed or acted on.
        const bool embedded = m_embedded;
        // The bar can be acted on long after this coroutine has ended, so the action holds its own
        // copies and checks the screen again. The width is measured at the press, not now, as the
        // window may have been resized since.
        auto openHulling = [self, state, embedded] {
            if (!self)
                return;
            if (!embedded && self->window()->width() < DesktopModalHelper::kDesktopWidth)
                state->setTabIndex(1);
            else
                state->setAggregatorDesktopView(AggregatorDesktopView::processingRuns);
        };
        AppSnackBar::showWithAction(this, QStringLiteral("Lot accepted into Hulling Floor (") + label + QStringLiteral("). Ready for milling run."),
                                    AppSnackBar::Tone::success,
                                    {QStringLiteral("OPEN HULLING"), openHulling, ToastGlyph::checkCircle},
                                    AppSnackBar::kUntilDismissed, QStringLiteral("handoffSnack"));
        refresh();
    } else {
        AppSnackBar::showWithAction(this, QStringLiteral("Lot rejected and returned to Silo Storage (") + label + QStringLiteral(")."),
                                    AppSnackBar::Tone::error, {QString(), {}, ToastGlyph::undo},
                                    std::chrono::milliseconds(4000), QStringLiteral("handoffSnack"));
        refresh();
    }
    // Reached after success and failure alike. The id must go before the redraw, or the card would
    // stay locked; after a failure this is what lets the user decide again.
    m_inFlight.remove(id);
    render();
}
