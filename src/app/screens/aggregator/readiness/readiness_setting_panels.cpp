/*
 * Builds the setting cards of a readiness screen on top of ControlPanel: a header with icon,
 * subtitle and trailing mark, and for five of the seven cards a body of controls below it. Control
 * flows one way through std::function callbacks that the constructors wire to taps, clicks and
 * choices, and state flows back through showValues(), which rewrites the header, controls and
 * rows. The panels keep no settings of their own, so after a callback the owner has to call
 * showValues() again with the new state. Callbacks invoked from this code are tested first, so an
 * empty one is allowed.
 */
#include "screens/aggregator/readiness/readiness_panels.h"

#include "screens/aggregator/readiness/readiness_panel_blocks.h"

#include "l10n/l10n.h"
#include "services/coffee_product_form.h"
#include "theme/app_theme.h"
#include "widgets/app_icon.h"
#include "widgets/busy_spinner.h"
#include "widgets/button_caption.h"
#include "widgets/flow_layout.h"
#include "widgets/kit/kit.h"
#include "widgets/notice_space.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QEvent>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using namespace ReadinessPanelBlocks;

// ---- ScalePanel ----

ScalePanel::ScalePanel(std::function<void()> onToggle, std::function<void()> onPickExpiry, std::function<void()> onSave,
                       QWidget *parent)
    : ControlPanel(QStringLiteral("readinessScalePanel"), parent)
    , m_onPickExpiry(std::move(onPickExpiry))
{
    setTitle(QStringLiteral("Calibrated Scale"));
    // The callback is moved away here, so the onToggle parameter must not be used after this line;
    // the same holds for onSave once the save lambda has taken it.
    setOnTap(std::move(onToggle));
    auto *body = new QWidget;
    auto *column = Kit::column(body, {16, 16, 16, 16}, 8);
    column->addWidget(readinessText(QStringLiteral("Calibrated Scale ID"), 13, 600, kPanelText, body));
    m_identifier = new QLineEdit(body);
    m_identifier->setObjectName(QStringLiteral("readinessScaleIdField"));
    m_identifier->setPlaceholderText(QStringLiteral("e.g. SCALE-01-A"));
    column->addWidget(m_identifier);
    column->addSpacing(4);
    column->addWidget(readinessText(QStringLiteral("Calibration Expiry Date"), 13, 600, kPanelText, body));
    auto *expiryRow = Kit::row(nullptr, 8);
    m_expiry = new QLineEdit(body);
    m_expiry->setObjectName(QStringLiteral("readinessCalibrationField"));
    m_expiry->setPlaceholderText(QStringLiteral("Select calibration date"));
    // Read-only, so the date can't be typed: its text changes only through code, and a click on
    // the field opens the picker through eventFilter().
    m_expiry->setReadOnly(true);
    m_expiry->setCursor(Qt::PointingHandCursor);
    // QLineEdit has no clicked signal, so the panel watches the field's events itself. Without the
    // filter only the calendar button would open the picker.
    m_expiry->installEventFilter(this);
    expiryRow->addWidget(m_expiry, 1);
    m_calendar = readinessIconButton(QStringLiteral("calendar"), QStringLiteral("Select calibration date"),
                                     QStringLiteral("readinessCalendarButton"), body);
    m_calendar->setAutoRaise(true);
    // Shares m_onPickExpiry with eventFilter(). That second user is why this callback is a member,
    // while onSave can live inside its lambda.
    connect(m_calendar, &QToolButton::clicked, this, [this] {
        if (m_onPickExpiry)
            m_onPickExpiry();
    });
    expiryRow->addWidget(m_calendar);
    column->addLayout(expiryRow);
    column->addSpacing(8);
    m_save = new QPushButton(buttonCaption(QStringLiteral("Save Scale Settings")), body);
    m_save->setObjectName(QStringLiteral("readinessScaleSave"));
    m_save->setStyleSheet(Kit::compactButtonStyle(true));
    connect(m_save, &QPushButton::clicked, this, [onSave = std::move(onSave)] {
        if (onSave)
            onSave();
    });
    column->addWidget(m_save);
    setBody(body);
}

// Refreshes the header from the two validity results. The subtitle is built from the text the
// fields hold at the moment of the call, so fill the fields first. The constructor connects
// nothing to edits, which means the header follows newly typed text at the next call and not
// before.
void ScalePanel::showValues(bool identifierValid, bool calibrationValid, bool expanded)
{
    // Both parts must hold for green: a valid identifier with an expired calibration still shows
    // the red icon, while the pill gets the two results separately and can tell the cases apart.
    const bool valid = identifierValid && calibrationValid;
    setLeading(QStringLiteral("scale"), valid ? ReadinessRules::kReadyGreen : ReadinessRules::kMissingRed);
    setSubtitle(ReadinessRules::scaleSubtitle(m_identifier->text(), m_expiry->text(), identifierValid));
    setTrailing(ReadinessRules::scalePill(identifierValid, calibrationValid),
                expanded ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down"));
    setExpanded(expanded);
}

bool ScalePanel::eventFilter(QObject *watched, QEvent *event)
{
    // Reacts to the release and not the press, so one click opens the picker once. The button
    // isn't checked, so a release of any mouse button counts.
    if (watched == m_expiry && event->type() == QEvent::MouseButtonRelease) {
        if (m_onPickExpiry)
            m_onPickExpiry();
        // Returning true ends the event here and the line edit never sees the release, even when
        // no callback is set.
        return true;
    }
    // Everything else goes on to ControlPanel, so that event handling in the base class still gets
    // its turn.
    return ControlPanel::eventFilter(watched, event);
}

// ---- PrinterPanel ----

PrinterPanel::PrinterPanel(std::function<void()> onToggle, std::function<void(bool)> onLabelPrinterChanged,
                           std::function<void(bool)> onAutoPrintChanged, QWidget *parent)
    : ControlPanel(QStringLiteral("readinessPrinterPanel"), parent)
{
    // The two bool callbacks have the same type and come label printer first, while the rows below
    // start with auto-print. Swapping them at a call site would compile and silently cross the
    // switches.
    setTitle(QStringLiteral("Receipt & label printing"));
    setOnTap(std::move(onToggle));
    auto *body = new QWidget;
    auto *column = Kit::column(body, {16, 16, 16, 16}, 10);
    column->addWidget(readinessText(QStringLiteral("Configure facility print policy here. Pair the physical printer on each "
                                                   "reception PC or tablet under Receive Produce → Printer setup."),
                                    13, 400, kPanelMuted, body));
    // Created without a parent; readinessSwitchLine() receives the switch together with the body
    // it belongs in.
    m_autoPrint = new ReadinessSwitch;
    m_autoPrint->setObjectName(QStringLiteral("readinessAutoPrintSwitch"));
    column->addWidget(readinessSwitchLine(QStringLiteral("Auto-print intake receipt"),
                                          QStringLiteral("After a successful walk-in intake, print a farmer receipt when this "
                                                         "device has a configured printer."),
                                          m_autoPrint, body));
    m_labelPrinter = new ReadinessSwitch;
    m_labelPrinter->setObjectName(QStringLiteral("readinessLabelPrinterSwitch"));
    column->addWidget(readinessSwitchLine(QStringLiteral("QR label printer operational"),
                                          QStringLiteral("Reserved for bag or lot label workflows."), m_labelPrinter, body));
    // clicked() is the user's move only; showValues() sets the position without a callback.
    connect(m_autoPrint, &QAbstractButton::clicked, this, [onAutoPrintChanged](bool on) {
        if (onAutoPrintChanged)
            onAutoPrintChanged(on);
    });
    connect(m_labelPrinter, &QAbstractButton::clicked, this, [onLabelPrinterChanged](bool on) {
        if (onLabelPrinterChanged)
            onLabelPrinterChanged(on);
    });
    setBody(body);
}

// The colour and the pill depend on the label printer alone; auto-print shows only in the subtitle
// and its own switch. With the label printer off and auto-print on, the icon is therefore amber.
// Both flags are plain bools, so mind their order at the call.
void PrinterPanel::showValues(bool qrLabelPrinterReady, bool intakeReceiptAutoPrint, bool expanded)
{
    setLeading(QStringLiteral("print"), qrLabelPrinterReady ? ReadinessRules::kReadyGreen : ReadinessRules::kSetUpAmber);
    setSubtitle(ReadinessRules::printerSubtitle(qrLabelPrinterReady, intakeReceiptAutoPrint));
    setTrailing(ReadinessRules::printerPill(qrLabelPrinterReady),
                expanded ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down"));
    // setChecked() emits toggled() but not clicked(), and the callbacks hang on clicked(), so
    // writing state here can't come back as a user change.
    m_autoPrint->setChecked(intakeReceiptAutoPrint);
    m_labelPrinter->setChecked(qrLabelPrinterReady);
    setExpanded(expanded);
}

// ---- OperatingCurrencyPanel ----

OperatingCurrencyPanel::OperatingCurrencyPanel(std::function<void()> onToggle, std::function<void(const QString &)> onChanged,
                                               std::function<void()> onSave, QWidget *parent)
    : ControlPanel(QStringLiteral("readinessCurrencyPanel"), parent)
{
    setTitle(QStringLiteral("Operating currency"));
    // The icon doesn't depend on the currency, so it is set once here and showValues() leaves it
    // alone.
    setLeading(QStringLiteral("payments"), kPanelOutlineOpen);
    setOnTap(std::move(onToggle));
    auto *body = new QWidget;
    auto *column = Kit::column(body, {16, 16, 16, 16}, 8);
    column->addWidget(readinessText(QStringLiteral("Choose the ISO currency code for this facility. New purchase contracts and "
                                                   "local financial screens use this code. Existing posted amounts keep their "
                                                   "original currency."),
                                    13, 400, kPanelMuted, body));
    column->addWidget(readinessText(QStringLiteral("Currency code"), 13, 600, kPanelText, body));
    m_choice = new QComboBox(body);
    m_choice->setObjectName(QStringLiteral("readinessCurrencyChoice"));
    // The entries are fixed at construction. A code outside this list can't be selected later, as
    // setCurrentText() on a non-editable box ignores text it doesn't find.
    m_choice->addItems(ReadinessRules::offeredCurrencyCodes());
    // activated, not currentIndexChanged: choosing the entry already shown is a choice too.
    connect(m_choice, &QComboBox::activated, this, [this, onChanged](int index) {
        const QString code = m_choice->itemText(index);
        // itemText() returns an empty string for an index out of range, so this test keeps an
        // empty code from reaching the owner.
        if (!code.isEmpty() && onChanged)
            onChanged(code);
    });
    column->addWidget(m_choice);
    m_save = new QPushButton(buttonCaption(QStringLiteral("Save currency")), body);
    m_save->setObjectName(QStringLiteral("readinessCurrencySave"));
    m_save->setStyleSheet(Kit::compactButtonStyle(true));
    m_save->setIcon(AppIcon::icon(QStringLiteral("check"), 18, Qt::white));
    // The spinner is a child of the button but sits in no layout. Its position is set by hand and
    // has to fit the left padding that showValues() adds while saving.
    m_spinner = new BusySpinner(16, Qt::white, m_save);
    m_spinner->move(14, 9);
    m_spinner->hide();
    connect(m_save, &QPushButton::clicked, this, [onSave = std::move(onSave)] {
        if (onSave)
            onSave();
    });
    column->addWidget(m_save, 0, Qt::AlignLeft);
    setBody(body);
}

// Takes two codes because a choice can be pending: code is what the box shows, storedCode is what
// the subtitle reports. After picking a new entry without saving, the box shows the new code and
// the subtitle still the old one.
void OperatingCurrencyPanel::showValues(const QString &code, const QString &storedCode, bool expanded, bool saving)
{
    setSubtitle(ReadinessRules::currencySubtitle(storedCode));
    setTrailing(std::nullopt, expanded ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down"));
    // Programmatic selection doesn't emit activated(), so this can't call onChanged and start a
    // loop with the owner.
    m_choice->setCurrentText(ReadinessRules::shownCurrencyCode(code));
    // Choice and button are both locked during a save, so the code can't change under a running
    // save and a second save can't be started from here.
    m_choice->setEnabled(!saving);
    m_save->setEnabled(!saving);
    m_save->setText(buttonCaption(saving ? QStringLiteral("Saving…") : QStringLiteral("Save currency")));
    // The check icon gives way to the spinner; leaving both would draw them over each other at the
    // left edge.
    m_save->setIcon(saving ? QIcon() : AppIcon::icon(QStringLiteral("check"), 18, Qt::white));
    // The whole sheet is set anew on each call, so the extra padding disappears once saving ends.
    // The 36px start the caption to the right of the spinner, which begins at x 14.
    m_save->setStyleSheet(Kit::compactButtonStyle(true) + (saving ? QStringLiteral("QPushButton { padding-left: 36px; }") : QString()));
    m_spinner->setVisible(saving);
    setExpanded(expanded);
}

// ---- QualityPolicyPanel / AutoLottingPanel ----

QualityPolicyPanel::QualityPolicyPanel(std::function<void()> onEdit, QWidget *parent)
    : ControlPanel(QStringLiteral("readinessQualityPolicyPanel"), parent)
{
    setTitle(QStringLiteral("Facility Intake Quality Policy"));
    // This card has no body to open: a tap on it goes straight to the edit callback.
    setOnTap(std::move(onEdit));
}

// Only the presence of a policy decides colour and pill. An optional holding an empty map still
// counts as a policy and shows green; std::nullopt shows red.
void QualityPolicyPanel::showValues(const std::optional<QVariantMap> &policy)
{
    setLeading(QStringLiteral("verified_user"), policy ? ReadinessRules::kReadyGreen : ReadinessRules::kMissingRed);
    setSubtitle(ReadinessRules::qualityPolicySubtitle(policy));
    setTrailing(ReadinessRules::qualityPolicyPill(policy.has_value()), QStringLiteral("edit"));
}

AutoLottingPanel::AutoLottingPanel(std::function<void()> onEdit, QWidget *parent)
    : ControlPanel(QStringLiteral("readinessAutoLottingPanel"), parent)
{
    setTitle(QStringLiteral("Automatic Lotting"));
    setOnTap(std::move(onEdit));
}

// A rule that isn't on gives amber where a missing quality policy gives red. The on state comes
// from autoLottingOn(), not from the optional having a value, so a rule can be present and still
// show amber.
void AutoLottingPanel::showValues(const std::optional<QVariantMap> &rule)
{
    const bool on = ReadinessRules::autoLottingOn(rule);
    setLeading(QStringLiteral("auto_awesome"), on ? ReadinessRules::kReadyGreen : ReadinessRules::kSetUpAmber);
    setSubtitle(ReadinessRules::autoLottingSubtitle(rule));
    setTrailing(ReadinessRules::autoLottingPill(rule), QStringLiteral("settings"));
}

// ---- CoffeeFormsPanel ----

CoffeeFormsPanel::CoffeeFormsPanel(std::function<void(const QString &, bool)> onSetEnabled,
                                   std::function<void(const QString &)> onActivateDefault,
                                   std::function<void(const QString &)> onActivateBuyerProfile, QWidget *parent)
    : ControlPanel(QStringLiteral("readinessCoffeeFormsPanel"), parent)
    , m_onSetEnabled(std::move(onSetEnabled))
    , m_onActivateDefault(std::move(onActivateDefault))
    , m_onActivateBuyerProfile(std::move(onActivateBuyerProfile))
{
    setTitle(QStringLiteral("Coffee Reception Forms"));
    setLeading(QStringLiteral("coffee"), kPanelOutlineOpen);
    setTrailing(std::nullopt, QStringLiteral("tune"));
    auto *body = new QWidget;
    // Only the column is kept. Its rows are thrown away and rebuilt by each showValues() call, so
    // no pointer to a row widget may be held across calls.
    m_rows = Kit::column(body, {16, 8, 16, 8}, 0);
    setBody(body);
    // Opened once here; showValues() doesn't touch the expansion and no tap handler is set in this
    // constructor.
    setExpanded(true);
}

// Rebuilds one row per form from scratch, in the order of the list. Each row reads its own map,
// and its buttons remember the product form code to report back.
void CoffeeFormsPanel::showValues(const QList<QVariantMap> &forms)
{
    setSubtitle(ReadinessRules::coffeeFormsSubtitle(forms));
    // Must come before both branches below, otherwise old rows or the loading line would stay
    // above the new content.
    readinessClear(m_rows);
    QWidget *body = this->body();
    // An empty list stands for data that hasn't arrived yet, so it shows the loading line and not
    // an empty card.
    if (forms.isEmpty()) {
        m_rows->addWidget(readinessText(QStringLiteral("Loading Coffee form readiness…"), 13, 400, kPanelMuted, body,
                                        QStringLiteral("readinessCoffeeFormsLoading")));
        return;
    }
    for (const QVariantMap &form : forms) {
        const QString code = ReadinessRules::valueText(form.value(QStringLiteral("product_form")));
        const bool enabled = ReadinessRules::isTrue(form.value(QStringLiteral("enabled")));
        // Policy and enabled are separate facts: the policy picks the icon and the subtitle
        // colour, enabled sets the switch. A form that is enabled without a policy shows a grey
        // hourglass beside a switch that is on.
        const bool hasPolicy = ReadinessRules::coffeeFormPolicy(form).has_value();
        auto *row = new QWidget(body);
        row->setObjectName(QStringLiteral("readinessCoffeeFormRow"));
        // Puts the raw code on the row, as the visible title is a localised label and can't serve
        // to identify the form.
        row->setProperty("kvForm", code);
        auto *rowColumn = Kit::column(row, {0, 8, 0, 8}, 4);
        auto *line = Kit::row(nullptr, 12);
        line->addWidget(AppIcon::label(hasPolicy ? QStringLiteral("verified") : QStringLiteral("hourglass"), 20,
                                       QColor::fromRgba(hasPolicy ? ReadinessRules::kReadyGreen : kPanelGrey), row),
                        0, Qt::AlignVCenter);
        auto *texts = Kit::column(nullptr, 2);
        texts->addWidget(readinessText(localizedCoffeeProductFormLabel(L10n::current(), code), 14, 600, kPanelText, row,
                                       QStringLiteral("readinessCoffeeFormTitle")));
        texts->addWidget(readinessText(ReadinessRules::coffeeFormRowSubtitle(form), 12, 500,
                                       hasPolicy ? AppTheme::Color::successText : AppTheme::Color::secondaryText, row,
                                       QStringLiteral("readinessCoffeeFormSubtitle")));
        line->addLayout(texts, 1);
        auto *toggle = new ReadinessSwitch(row);
        toggle->setObjectName(QStringLiteral("readinessCoffeeFormSwitch"));
        toggle->setChecked(enabled);
        // The code is captured by value because the row outlives this loop; a reference would
        // dangle as soon as the iteration ends.
        connect(toggle, &QAbstractButton::clicked, this, [this, code](bool on) {
            if (m_onSetEnabled)
                m_onSetEnabled(code, on);
        });
        line->addWidget(toggle, 0, Qt::AlignVCenter);
        rowColumn->addLayout(line);
        // The two activation buttons exist only for forms where the rule offers them, so other
        // rows have no empty action line.
        if (ReadinessRules::coffeeFormOffersActivation(form)) {
            auto *actions = new QHBoxLayout;
            actions->addStretch(1);
            QPushButton *defaults = readinessTextButton(QStringLiteral("Activate default intake policy"),
                                                        QStringLiteral("readinessActivateDefaultPolicy"), row);
            connect(defaults, &QPushButton::clicked, this, [this, code] {
                if (m_onActivateDefault)
                    m_onActivateDefault(code);
            });
            QPushButton *advanced = readinessTextButton(QStringLiteral("Advanced: server grading"),
                                                        QStringLiteral("readinessActivateBuyerProfile"), row);
            connect(advanced, &QPushButton::clicked, this, [this, code] {
                if (m_onActivateBuyerProfile)
                    m_onActivateBuyerProfile(code);
            });
            actions->addWidget(defaults);
            actions->addWidget(advanced);
            rowColumn->addLayout(actions);
        }
        rowColumn->addWidget(readinessDivider(row));
        m_rows->addWidget(row);
    }
}

// ---- LegacyCoffeeReviewPanel ----

LegacyCoffeeReviewPanel::LegacyCoffeeReviewPanel(std::function<void(const QVariantMap &)> onCorrect, QWidget *parent)
    : ControlPanel(QStringLiteral("readinessLegacyPanel"), parent)
    , m_onCorrect(std::move(onCorrect))
{
    setTitle(QStringLiteral("Legacy Coffee Review"));
    // The body starts empty and gets its rows from showValues(), which also decides whether it is
    // open.
    auto *body = new QWidget;
    m_rows = Kit::column(body, {16, 8, 16, 8}, 0);
    setBody(body);
}

// The list alone drives the card. Two batches give an amber icon, a warning mark, two rows and an
// open body; an empty list gives green marks, no rows and a closed body.
void LegacyCoffeeReviewPanel::showValues(const QList<QVariantMap> &batches)
{
    const bool pending = !batches.isEmpty();
    setLeading(pending ? QStringLiteral("history") : QStringLiteral("fact_check"),
               pending ? ReadinessRules::kSetUpAmber : ReadinessRules::kReadyGreen);
    setSubtitle(ReadinessRules::legacyReviewSubtitle(batches.size()));
    setTrailing(std::nullopt, pending ? QStringLiteral("warning") : QStringLiteral("verified"),
                pending ? ReadinessRules::kSetUpAmber : ReadinessRules::kReadyGreen);
    readinessClear(m_rows);
    QWidget *body = this->body();
    for (const QVariantMap &batch : batches) {
        auto *row = new QWidget(body);
        row->setObjectName(QStringLiteral("readinessLegacyRow"));
        auto *line = Kit::row(row, {0, 6, 0, 6});
        line->addLayout(readinessTitleOverLine(ReadinessRules::legacyBatchTitle(batch),
                                               ReadinessRules::legacyBatchSubtitle(batch), row,
                                               QStringLiteral("readinessLegacyTitle"), QStringLiteral("readinessLegacySubtitle")),
                        1);
        QPushButton *correct = readinessTextButton(QStringLiteral("Correct"), QStringLiteral("readinessLegacyCorrect"), row);
        // Captures the whole batch by value, so the callback gets the data the row was built from
        // even if the caller's list has since changed. QVariantMap is implicitly shared, which
        // keeps the copy cheap.
        connect(correct, &QPushButton::clicked, this, [this, batch] {
            if (m_onCorrect)
                m_onCorrect(batch);
        });
        line->addWidget(correct, 0, Qt::AlignVCenter);
        m_rows->addWidget(row);
    }
    // Set on each call, so the card opens by itself when work appears and closes after the last
    // batch is gone.
    setExpanded(pending);
}
