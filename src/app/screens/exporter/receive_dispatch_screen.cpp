/*
 * Takes the operator through delivery, measuring and confirmation pages, then records the receipt
 * of one dispatch. The constructor makes a weight and a bag edit for each dispatched line, keyed
 * by lot id, and those edits hold the figures: the measure page shows them, the confirm page and
 * the submission read them back. nextStep and previousStep change m_step and call refresh, which
 * derives the visible page, the seal panel and the footer buttons from m_step, m_sealIntact and
 * m_submitting. confirm sends the figures, waits for the result dialog and leaves; after a failure
 * the form stays filled.
 */
#include "screens/exporter/receive_dispatch_screen.h"

#include "navigation/safe_navigation.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "services/app_state.h"
#include "services/exporter/exporter_errors.h"
#include "services/exporter/exporter_formats.h"
#include "services/exporter/exporter_values.h"
#include "services/exporter/exporter_workflow_refresh.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/exporter/exporter_lot_headers.h"
#include "widgets/exporter/exporter_notice.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <cmath>

namespace {

using ExporterValues::textOr;

const QString kReceiptDash = QStringLiteral("\u2014");

QString receiptField(const QVariantMap &row, const char *key, const QString &fallback)
{
    return textOr(row.value(QString::fromLatin1(key)), fallback);
}

// This id ties a line together across the screen: it keys both edit maps, ends the edits' object
// names and is sent back as the received line's lot id. A map holds one edit per id, so the ids
// within a dispatch have to differ.
QString lineIdOf(const DispatchLineRecord &line)
{
    return ExporterValues::plainText(line.value(QStringLiteral("processed_inventory_lot_id")));
}

QWidget *receiptResultBody(ResponsiveModal *modal, bool quarantined)
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("receiptResultDialog"));
    body->setProperty("quarantined", quarantined);
    auto *column = Kit::column(body, {24, 8, 24, 22}, 12);
    const QColor tone =
        quarantined ? QColor(AppTheme::Palette::amber600) : QColor::fromRgba(AppTheme::Palette::green700);
    auto *mark = new QLabel(body);
    mark->setFixedSize(56, 56);
    mark->setAlignment(Qt::AlignCenter);
    mark->setPixmap(AppIcon::pixmap(quarantined ? QStringLiteral("warning") : QStringLiteral("check_circle"), 30, tone));
    // The radius is half the label's 56 pixels, so the square is drawn as a circle. HexArgb writes
    // the colour as #AARRGGBB, a form that style sheets read with its alpha.
    mark->setStyleSheet(QStringLiteral("background: %1; border-radius: 28px;")
                            .arg((quarantined ? QColor::fromRgba(AppTheme::Palette::amber100)
                                              : QColor::fromRgba(AppTheme::Palette::green100))
                                     .name(QColor::HexArgb)));
    column->addWidget(mark, 0, Qt::AlignHCenter);
    QLabel *title = Kit::text(quarantined ? QStringLiteral("Receipt quarantined") : QStringLiteral("Receipt accepted"),
                              {18, 700}, body, Kit::TextLook::body);
    title->setObjectName(QStringLiteral("receiptResultTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel *text =
        Kit::text(quarantined ? QStringLiteral("The stock is quarantined. The seller is recorded as notified "
                                               "and has 7 days to dispute the decision.")
                              : QStringLiteral("Stock is now available in exporter inventory."),
                  {14, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, body, Kit::TextLook::body);
    text->setObjectName(QStringLiteral("receiptResultText"));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    QPushButton *done = Kit::primaryButton(QStringLiteral("Done"), body);
    done->setObjectName(QStringLiteral("receiptResultDone"));
    QObject::connect(done, &QPushButton::clicked, modal, [modal] { modal->closeWith(true); });
    column->addWidget(done);
    return body;
}

// This and its quarantined twin fix the flag so that each has the one-argument form of a body
// builder; showResultDialog can then choose between two plain functions.
QWidget *receiptAcceptedBody(ResponsiveModal *modal)
{
    return receiptResultBody(modal, false);
}

QWidget *receiptQuarantinedBody(ResponsiveModal *modal)
{
    return receiptResultBody(modal, true);
}

} // namespace

// ---- Field ----

ReceiptField::ReceiptField(QLineEdit *edit, const QString &label, const QString &icon, bool wholeNumbers, QWidget *parent)
    : QWidget(parent), m_edit(edit), m_whole(wholeNumbers)
{
    setObjectName(QStringLiteral("receiptField"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 4);
    auto *top = Kit::row(nullptr, 6);
    top->addWidget(Kit::iconLabel(icon, 14, QColor::fromRgba(AppTheme::Palette::slate500), this));
    top->addWidget(
        Kit::text(label, {12, 700, QColor::fromRgba(AppTheme::Palette::slate600)}, this, Kit::TextLook::body), 1);
    column->addLayout(top);
    // The screen creates the edit without a parent; adopting it here means it is deleted with this
    // field. It must already carry its object name, since the message label's name is made from
    // it: countedBags_7 leads to countedBags_7Message.
    edit->setParent(this);
    edit->setInputMethodHints(wholeNumbers ? Qt::ImhDigitsOnly : Qt::ImhFormattedNumbersOnly);
    column->addWidget(edit);
    m_message = new QLabel(this);
    m_message->setObjectName(edit->objectName() + QStringLiteral("Message"));
    AppTheme::setRole(m_message, AppTheme::Role::errorText);
    m_message->setWordWrap(true);
    m_message->hide();
    column->addWidget(m_message);
    // textEdited fires for typing but not for setText, so filling in the dispatched figures checks
    // nothing. While a message is showing, each edit checks again, so it goes away once the value
    // is right; with no message showing, typing isn't interrupted.
    connect(edit, &QLineEdit::textEdited, this, [this] {
        if (m_message->isVisible())
            validate();
    });
}

std::optional<QString> ReceiptField::check(const QString &text, bool wholeNumbers)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || !(value > 0))
        return QStringLiteral("Enter a value above zero");
    // The receipt sends the bags as a whole number: 3.5 bags would be sent as something
    // the operator did not count.
    if (wholeNumbers && value != std::trunc(value))
        return QStringLiteral("Enter a whole number of bags");
    return std::nullopt;
}

bool ReceiptField::validate()
{
    const std::optional<QString> failure = check(m_edit->text(), m_whole);
    // Text, visibility and the edit's error look are set together from one result, so a passing
    // check also removes what an earlier failure left.
    m_message->setText(failure.value_or(QString()));
    m_message->setVisible(failure.has_value());
    AppTheme::setError(m_edit, failure.has_value());
    return !failure;
}

QString ReceiptField::message() const
{
    // isVisible is false for a label on a hidden page as well, so this returns an empty text for a
    // failed field while its page is not the one shown.
    return m_message->isVisible() ? m_message->text() : QString();
}

// ---- Step indicator ----

ReceiptStepIndicator::ReceiptStepIndicator(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("receiptStepIndicator"));
    auto *row = Kit::row(this, {0, 0, 0, 0}, 8);
    const QStringList names{QStringLiteral("Delivery"), QStringLiteral("Measure"), QStringLiteral("Confirm")};
    for (int i = 0; i < names.size(); ++i) {
        auto *segment = new QLabel(QString::number(i + 1) + QStringLiteral(". ") + names.at(i), this);
        segment->setObjectName(QStringLiteral("receiptStepSegment"));
        segment->setAlignment(Qt::AlignCenter);
        segment->setMinimumHeight(34);
        row->addWidget(segment, 1);
        m_segments.append(segment);
    }
    setStep(0);
}

void ReceiptStepIndicator::setStep(int step)
{
    // refresh passes the step on every call, also after a change of the seal switch, so an
    // unchanged step returns before any style sheet is set again.
    if (step == m_step)
        return;
    m_step = step;
    for (int i = 0; i < m_segments.size(); ++i) {
        // Finished steps stay lit along with the current one: at step 1, segments 0 and 1 are
        // highlighted and segment 2 is not.
        const bool on = i <= step;
        m_segments.at(i)->setProperty("highlighted", on);
        m_segments.at(i)->setStyleSheet(on ? AppTheme::sheet(QStringLiteral("background: %green700; color: white; border-radius: 10px;"
                                                            " font-weight: 700; font-size: 13px;"))
                                           : AppTheme::sheet(QStringLiteral("background: %slate200; color: %slate600; border-radius: 10px;"
                                                            " font-weight: 600; font-size: 13px;")));
    }
}

// ---- Screen ----

QList<DispatchLineRecord> ReceiveDispatchScreen::linesOf(const DispatchRecord &dispatch)
{
    return DispatchFields::maps(dispatch.value(QStringLiteral("lines")));
}

// The parameter is moved into m_dispatch, so the lines are read from the member. This relies on
// m_dispatch being declared before m_lines, as members are initialised in the order of
// declaration.
ReceiveDispatchScreen::ReceiveDispatchScreen(AppState &state, DispatchRecord dispatch, QWidget *parent)
    : QWidget(parent), m_state(state), m_dispatch(std::move(dispatch)), m_lines(linesOf(m_dispatch))
{
    setObjectName(QStringLiteral("receiveDispatchScreen"));
    ExporterResponsiveLayout::fillPageGround(this);
    // The operator starts from the dispatched figures and overwrites what differs.
    for (const DispatchLineRecord &line : m_lines) {
        // Both edits start without a parent and wait in the maps until buildMeasureStep hands them
        // to a ReceiptField, which adopts them.
        auto *weight = new QLineEdit;
        weight->setObjectName(QStringLiteral("measuredKg_") + lineIdOf(line));
        weight->setText(ExporterValues::plainText(line.value(QStringLiteral("expected_weight_kg"))));
        auto *bags = new QLineEdit;
        bags->setObjectName(QStringLiteral("countedBags_") + lineIdOf(line));
        bags->setText(ExporterValues::plainText(line.value(QStringLiteral("expected_bag_count"))));
        m_weights.insert(lineIdOf(line), weight);
        m_bags.insert(lineIdOf(line), bags);
    }
    auto *outer = Kit::column(this, {0, 0, 0, 0}, 0);
    if (ExporterAppBar *bar = ExporterResponsiveLayout::workstationAppBar(
            this, QStringLiteral("Warehouse receipt"), {},
            receiptField(m_dispatch, "waybill_number", QStringLiteral("Waybill"))))
        outer->addWidget(bar);
    // The order matters: buildSteps adds to the layout made above by Kit::column, and refresh
    // reaches into widgets that buildSteps creates.
    buildSteps();
    refresh();
}

ReceiveDispatchScreen::~ReceiveDispatchScreen() = default;

QWidget *ReceiveDispatchScreen::buildDeliveryStep()
{
    QFrame *card = Kit::sectionCard(QStringLiteral("1. Review delivery details"),
                                    QStringLiteral("Confirm the truck, seal, and waybill match the physical delivery "
                                                   "before measuring coffee."),
                                    nullptr, QStringLiteral("exporterCard"));
    card->setObjectName(QStringLiteral("deliveryStep"));
    QVBoxLayout *column = Kit::columnOf(card);
    column->addWidget(
        Kit::detailRow(QStringLiteral("Waybill"), receiptField(m_dispatch, "waybill_number", kReceiptDash), card));
    column->addWidget(Kit::detailRow(QStringLiteral("Origin mill"),
                                     receiptField(m_dispatch, "origin_facility_name", QStringLiteral("Mill")), card));
    column->addWidget(
        Kit::detailRow(QStringLiteral("Truck"), receiptField(m_dispatch, "truck_number", kReceiptDash), card));
    column->addWidget(
        Kit::detailRow(QStringLiteral("Seal number"), receiptField(m_dispatch, "seal_number", kReceiptDash), card));
    column->addWidget(
        Kit::detailRow(QStringLiteral("Expected load"),
                       receiptField(m_dispatch, "expected_weight_kg", kReceiptDash) + QStringLiteral(" kg \u00B7 ") +
                           receiptField(m_dispatch, "expected_bag_count", kReceiptDash) + QStringLiteral(" bags"),
                       card));
    auto *seal = new QFrame(card);
    seal->setObjectName(QStringLiteral("sealPanel"));
    seal->setAttribute(Qt::WA_StyledBackground, true);
    auto *row = Kit::row(seal, {14, 12, 14, 12});
    auto *lines = new QVBoxLayout;
    // Created blank: refresh writes both seal lines and the panel's colours, so the texts for an
    // intact and a broken seal live in one place.
    m_sealTitle = Kit::text(QString(), {14, 700}, seal, Kit::TextLook::body);
    m_sealTitle->setObjectName(QStringLiteral("sealTitle"));
    m_sealSubtitle =
        Kit::text(QString(), {12, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, seal, Kit::TextLook::body);
    m_sealSubtitle->setObjectName(QStringLiteral("sealSubtitle"));
    lines->addWidget(m_sealTitle);
    lines->addWidget(m_sealSubtitle);
    row->addLayout(lines, 1);
    m_seal = new QCheckBox(seal);
    m_seal->setObjectName(QStringLiteral("sealSwitch"));
    // Checked before the signal is connected. The other way round, toggled would call
    // setSealIntact and from there refresh, while m_pages and the footer buttons have not been
    // built.
    m_seal->setChecked(true);
    m_seal->setToolTip(QStringLiteral("Seal is intact"));
    connect(m_seal, &QCheckBox::toggled, this, &ReceiveDispatchScreen::setSealIntact);
    row->addWidget(m_seal);
    column->addSpacing(6);
    column->addWidget(seal);
    return card;
}

QWidget *ReceiveDispatchScreen::buildMeasureStep()
{
    QFrame *card = Kit::sectionCard(QStringLiteral("2. Enter measured quantities"),
                                    QStringLiteral("Record the weight and bag count for each grade line. A variance "
                                                   "above 1% quarantines the receipt automatically."),
                                    nullptr, QStringLiteral("exporterCard"));
    card->setObjectName(QStringLiteral("measureStep"));
    QVBoxLayout *column = Kit::columnOf(card);
    for (const DispatchLineRecord &line : m_lines) {
        auto *block = new QFrame(card);
        block->setObjectName(QStringLiteral("measureLine"));
        block->setAttribute(Qt::WA_StyledBackground, true);
        block->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#measureLine { background: %slate50; border: 1px solid %slate200;"
                                            " border-radius: 14px; }")));
        auto *blockColumn = Kit::column(block, {14, 12, 14, 14}, 8);
        auto *top = new QHBoxLayout;
        const QString code = ExporterValues::plainText(line.value(QStringLiteral("output_lot_code"))).trimmed();
        QLabel *title =
            Kit::text(code.isEmpty() ? QStringLiteral("Dispatch line") : code, {14, 700}, block, Kit::TextLook::body);
        title->setObjectName(QStringLiteral("measureLineTitle"));
        top->addWidget(title, 1);
        top->addWidget(new ExporterGradeChip(line.value(QStringLiteral("coffee_grade")), block));
        blockColumn->addLayout(top);
        QLabel *dispatched =
            Kit::text(QStringLiteral("Dispatched: ") + receiptField(line, "expected_weight_kg", kReceiptDash) +
                          QStringLiteral(" kg \u00B7 ") + receiptField(line, "expected_bag_count", kReceiptDash) +
                          QStringLiteral(" bags"),
                      {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, block, Kit::TextLook::body);
        dispatched->setObjectName(QStringLiteral("measureLineDispatched"));
        blockColumn->addWidget(dispatched);
        auto *fields = Kit::row(nullptr, 12);
        auto *weight = new ReceiptField(m_weights.value(lineIdOf(line)), QStringLiteral("Measured kg"),
                                        QStringLiteral("inventory_box"), false, block);
        auto *bags = new ReceiptField(m_bags.value(lineIdOf(line)), QStringLiteral("Counted bag"), QStringLiteral("layers"),
                                      true, block);
        // validateStep goes through this list, so a field left out of it would go unchecked before
        // the figures are sent.
        m_fields << weight << bags;
        // Aligned to the top so that a message appearing below one field does not move the edit
        // beside it.
        fields->addWidget(weight, 1, Qt::AlignTop);
        fields->addWidget(bags, 1, Qt::AlignTop);
        blockColumn->addLayout(fields);
        column->addWidget(block);
    }
    return card;
}

// Runs whenever refresh finds the last page current, because the figures and the seal may have
// changed on the earlier pages. The rows are thrown away and made anew from the edits; the notes
// field sits outside the review widget, so typed notes survive this.
void ReceiveDispatchScreen::rebuildConfirmStep()
{
    QWidget *page = m_pages[confirmation];
    // Found by the object name that buildSteps gives it, and its layout was installed there too;
    // renaming one side alone would leave a null pointer here.
    auto *review = page->findChild<QWidget *>(QStringLiteral("confirmReview"));
    QLayout *layout = review->layout();
    Kit::clearLayout(layout);
    layout->addWidget(
        Kit::detailRow(QStringLiteral("Waybill"), receiptField(m_dispatch, "waybill_number", kReceiptDash), review));
    layout->addWidget(Kit::detailRow(QStringLiteral("Origin"),
                                     receiptField(m_dispatch, "origin_facility_name", QStringLiteral("Mill")), review));
    layout->addWidget(Kit::detailRow(
        QStringLiteral("Seal status"),
        m_sealIntact ? QStringLiteral("Intact") : QStringLiteral("Broken \u2014 will quarantine"), review,
        m_sealIntact ? QColor::fromRgba(AppTheme::Palette::green700) : QColor::fromRgba(AppTheme::Palette::amber700)));
    for (const DispatchLineRecord &line : m_lines) {
        auto *gap = new QWidget(review);
        gap->setFixedHeight(6);
        layout->addWidget(gap);
        const QString id = lineIdOf(line);
        layout->addWidget(
            Kit::detailRow(QStringLiteral("Mill lot"), receiptField(line, "output_lot_code", kReceiptDash), review));
        layout->addWidget(
            Kit::detailRow(QStringLiteral("Grade"), receiptField(line, "coffee_grade", kReceiptDash), review));
        layout->addWidget(
            Kit::detailRow(QStringLiteral("Measured kg"), m_weights.value(id)->text() + QStringLiteral(" kg"), review));
        layout->addWidget(Kit::detailRow(QStringLiteral("Counted bag"), m_bags.value(id)->text(), review));
    }
}

void ReceiveDispatchScreen::buildSteps()
{
    auto *form = new QWidget;
    auto *column = Kit::column(form, {0, 0, 0, 0}, 16);
    m_indicator = new ReceiptStepIndicator(form);
    column->addWidget(m_indicator);
    // The pages share one column and are told apart by visibility alone: refresh shows the page
    // whose index equals m_step. The edits and the notes keep their contents while hidden.
    m_pages[delivery] = buildDeliveryStep();
    m_pages[measure] = buildMeasureStep();
    QFrame *confirmCard = Kit::sectionCard(QStringLiteral("3. Review and confirm receipt"),
                                           QStringLiteral("Check the measured quantities and seal status before "
                                                          "recording the warehouse receipt."),
                                           nullptr, QStringLiteral("exporterCard"));
    confirmCard->setObjectName(QStringLiteral("confirmStep"));
    auto *review = new QWidget(confirmCard);
    review->setObjectName(QStringLiteral("confirmReview"));
    Kit::column(review, {0, 0, 0, 0}, 2);
    Kit::columnOf(confirmCard)->addWidget(review);
    Kit::columnOf(confirmCard)
        ->addWidget(Kit::text(QStringLiteral("Notes (optional)"),
                              {12, 700, QColor::fromRgba(AppTheme::Palette::slate600)}, confirmCard,
                              Kit::TextLook::body));
    m_notes = new QPlainTextEdit(confirmCard);
    m_notes->setObjectName(QStringLiteral("receiptNotes"));
    // Tab would otherwise be typed into the notes, and keyboard users could not move on to the
    // buttons with it.
    m_notes->setTabChangesFocus(true);
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 2 + 26);
    Kit::columnOf(confirmCard)->addWidget(m_notes);
    m_pages[confirmation] = confirmCard;
    for (QWidget *page : m_pages)
        column->addWidget(page);

    auto *list = ExporterResponsiveLayout::constrainedListView(this, {ExporterResponsiveLayout::wrapFormBody(this, form)});
    layout()->addWidget(list);
    // The cast rests on the constructor having installed a vertical box through Kit::column. A
    // factor can be set only for a widget already in the layout, and it gives the spare height to
    // the list, so the footer stays at the bottom.
    static_cast<QVBoxLayout *>(layout())->setStretchFactor(list, 1);

    QFrame *bar = ExporterResponsiveLayout::footerBar(QStringLiteral("receiptBottomBar"), this);
    auto *buttons = new QWidget;
    auto *row = Kit::row(buttons, {0, 0, 0, 0}, 12);
    m_back = Kit::secondaryButton(QStringLiteral("Back"), buttons);
    m_back->setObjectName(QStringLiteral("receiptBackButton"));
    connect(m_back, &QPushButton::clicked, this, &ReceiveDispatchScreen::previousStep);
    m_primary = Kit::primaryButton(QStringLiteral("Continue"), buttons);
    m_primary->setObjectName(QStringLiteral("receiptPrimaryButton"));
    connect(m_primary, &QPushButton::clicked, this, &ReceiveDispatchScreen::nextStep);
    row->addWidget(m_back, 1);
    row->addWidget(m_primary, 2);
    auto *barLayout = Kit::column(bar, {20, 12, 20, 12});
    barLayout->addWidget(ExporterResponsiveLayout::wrapFormBody(this, buttons));
    layout()->addWidget(bar);
    // Snack bars float above the footer buttons.
    setProperty("exporterFooterHeight", 76);
}

void ReceiveDispatchScreen::refresh()
{
    m_indicator->setStep(m_step);
    for (int i = 0; i < 3; ++i)
        m_pages[i]->setVisible(i == m_step);
    if (m_step == confirmation)
        rebuildConfirmStep();
    m_sealTitle->setText(m_sealIntact ? QStringLiteral("Seal is intact") : QStringLiteral("Seal is broken"));
    m_sealSubtitle->setText(m_sealIntact ? QStringLiteral("Delivery can proceed to measurement.")
                                         : QStringLiteral("This delivery will be quarantined on receipt."));
    m_sealTitle->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                   .arg((m_sealIntact ? QColor::fromRgba(AppTheme::Palette::green700)
                                                      : QColor::fromRgba(AppTheme::Palette::amber700))
                                            .name(QColor::HexArgb)));
    auto *panel = m_seal->parentWidget();
    panel->setStyleSheet(m_sealIntact ? AppTheme::sheet(QStringLiteral("QFrame#sealPanel { background: %green50; border: 1px solid %green200;"
                                                       " border-radius: 14px; }"))
                                      : AppTheme::sheet(QStringLiteral("QFrame#sealPanel { background: %amber50; border: 1px solid %amber200;"
                                                       " border-radius: 14px; }")));
    // Hidden on the first page, where previousStep would do nothing. While a receipt is being sent
    // both buttons are disabled, in step with the guards in nextStep and previousStep.
    m_back->setVisible(m_step >= measure);
    m_back->setEnabled(!m_submitting);
    m_primary->setEnabled(!m_submitting);
    // The confirming step carries the bundled check icon, not a glyph of the system font.
    const bool confirming = !m_submitting && m_step == confirmation;
    m_primary->setIcon(confirming ? AppIcon::icon(QStringLiteral("check"), 18, Qt::white) : QIcon());
    if (m_submitting)
        m_primary->setText(QStringLiteral("Recording receipt..."));
    else if (confirming)
        m_primary->setText(QStringLiteral("Confirm receipt"));
    else
        m_primary->setText(QStringLiteral("Continue  \u2192"));
}

void ReceiveDispatchScreen::setSealIntact(bool intact)
{
    m_sealIntact = intact;
    // The switch calls this with its state already equal. For a call from code, setChecked emits
    // toggled and re-enters once with the new value; the nested call finds no difference and the
    // recursion ends there.
    if (m_seal->isChecked() != intact)
        m_seal->setChecked(intact);
    refresh();
}

bool ReceiveDispatchScreen::validateStep()
{
    if (m_step != measure)
        return true;
    // Each field is validated before passed is looked at, so with two wrong fields both show their
    // message. With the operands swapped, the first failure would skip the rest.
    bool passed = true;
    for (ReceiptField *field : m_fields)
        passed = field->validate() && passed;
    return passed;
}

void ReceiveDispatchScreen::nextStep()
{
    if (m_submitting)
        return;
    if (m_step == confirmation) {
        // The task is dropped, not awaited: the coroutine carries on by itself and announces its
        // end through confirmFinished if the screen still exists.
        confirm();
        return;
    }
    if (!validateStep())
        return;
    m_step += 1;
    refresh();
}

void ReceiveDispatchScreen::previousStep()
{
    if (m_submitting || m_step == delivery)
        return;
    m_step -= 1;
    refresh();
}

QString ReceiveDispatchScreen::clientOperationId()
{
    // Made on first use and kept for the life of the screen, so a retry after a failure carries
    // the same id as the first attempt instead of looking like another receipt.
    if (!m_clientOperationId)
        m_clientOperationId = ExporterFormats::receiptClientOperationId();
    return *m_clientOperationId;
}

QCoro::Task<> ReceiveDispatchScreen::showResultDialog(bool quarantined)
{
    ResponsiveModalOptions options;
    options.desktopMaxWidth = 440;
    options.expandBody = false;
    options.alwaysDialog = true;
    ResponsiveModal::BodyBuilder body = &receiptAcceptedBody;
    if (quarantined)
        body = &receiptQuarantinedBody;
    co_await DesktopModalHelper::showResponsiveModal(this, body, options);
}

QCoro::Task<> ReceiveDispatchScreen::confirm()
{
    // The screen can be destroyed during the waits below, and this pointer then becomes null.
    // After each wait the code tests self and reaches members through it, not through this.
    QPointer<ReceiveDispatchScreen> self(this);
    AppState *state = &m_state;
    // On the confirmation page validateStep passes at once; the figures were checked on leaving
    // the measure page.
    if (!validateStep() || m_submitting)
        co_return;
    // Set before the first wait, so a second press during the request is turned away here and in
    // nextStep, and one receipt is sent.
    m_submitting = true;
    // The message of an earlier failed attempt does not stay up beside this one's outcome.
    ToastWidget::dismissAll(window());
    refresh();
    // What the inner coroutine throws comes back as a value, so one path after it handles both
    // outcomes. Its by-reference captures stay valid since confirm's frame is suspended here until
    // it ends.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        QList<ExporterReceivedLine> received;
        for (const DispatchLineRecord &line : m_lines) {
            const QString id = lineIdOf(line);
            ExporterReceivedLine entry;
            entry.processedInventoryLotId = id;
            entry.receivedWeightKg = m_weights.value(id)->text().trimmed().toDouble();
            entry.receivedBagCount = m_bags.value(id)->text().trimmed().toLongLong();
            received.append(entry);
        }
        const QString operationId = clientOperationId();
        const QString dispatchId = ExporterValues::plainText(m_dispatch.value(QStringLiteral("dispatch_id")));
        const QString notes = m_notes->toPlainText();
        const QVariantMap reply =
            co_await state->receiveExporterDispatch(operationId, dispatchId, notes, received, m_sealIntact);
        if (self) {
            // The reply decides, not the switch: a delivery with an intact seal can still be
            // quarantined, for instance when the weight differs by more than the 1% named on the
            // measure page.
            const bool quarantined =
                ExporterValues::plainText(reply.value(QStringLiteral("status"))) == QLatin1String("quarantined");
            co_await self->showResultDialog(quarantined);
            // The dialog was a second wait, so the screen may have gone while it was open.
            if (self) {
                // Every exporter screen reloads; the incoming list drops this waybill.
                ExporterWorkflowRefresh::instance().refresh();
                self->m_submitting = false;
                SafeNavigation::popOrReplace(self, QStringLiteral("/dashboard"), dispatchId);
            }
        }
    });
    // Without the screen there is nowhere to show a failure, so it ends silently here and
    // confirmFinished is not emitted.
    if (!self)
        co_return;
    if (failure)
        exporterNotice(self, ExporterErrors::shortText(failure), Kit::Tone::error);
    // Reached after success and failure alike. After a failure this brings the buttons back on the
    // confirmation page, with figures, seal and notes as they were.
    self->m_submitting = false;
    self->refresh();
    Q_EMIT self->confirmFinished();
}
