/*
 * Shows one lot's processing journey in a modal and records its next stage. The constructor puts
 * up a spinner page and starts loading the lot's progress; when the load ends, onProgressLoaded()
 * replaces the spinner with an error page, a completion page or the entry form, depending on
 * whether next_stage is filled. complete() reads the inputs, uploads the photos and then records
 * the stage, while saveCorrection() changes an earlier measurement through a second dialog. Both
 * end in closeWith(), whose value travels through the modal to the caller awaiting
 * showProcessingStepSheet(). The sheet can be destroyed during any wait, so the coroutines hold a
 * QPointer to it and test it before touching members again.
 */
#include "screens/processing/processing_step_sheet.h"

#include "domain/processing_checkpoint.h"
#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/files/file_picker.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/processing/facility_processing_floor.h"
#include "services/processing/processing_figures.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_indicator.h"
#include "widgets/flow_layout.h"
#include "widgets/kit/kit.h"
#include "widgets/processing/processing_list_states.h"
#include "widgets/processing/processing_screen_loads.h"
#include "widgets/scroll_slack.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"

#include <QtCore/QLoggingCategory>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

#include <cmath>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcProcessingStep, "kavendu.processing.step")

namespace {

// The height of a chip of the journey summary, border included.
constexpr int kJourneyChipHeight = 26;

using Checkpoint = ProcessingCheckpoint;

// complete() shows this one text for a missing, unreadable, zero or negative weight alike.
const QString kStepWeightMessage = QStringLiteral("Enter a measured output weight greater than zero.");

// The name is read as Latin-1, so pass plain ASCII literals.
QLabel *stepLabel(const QString &text, const char *name, int px, int weight, const char *colour, QWidget *parent)
{
    return ProcessingListStates::label(text, QLatin1String(name), px, weight, colour, parent);
}

// A caption above its input.
QWidget *stepField(const QString &caption, QWidget *input, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = Kit::column(box, {0, 0, 0, 0}, 4);
    column->addWidget(stepLabel(caption, "stepFieldCaption", 12, 600, AppTheme::Css::slate700, box));
    // Ownership moves to the box here: whatever parent the input was made with, it is now shown,
    // hidden and deleted together with its caption.
    input->setParent(box);
    column->addWidget(input);
    return box;
}

// A weight field with its "kg" unit after it.
QWidget *stepWeightInput(QLineEdit *edit, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = Kit::row(row, {0, 0, 0, 0}, 8);
    edit->setParent(row);
    edit->setMinimumHeight(38);
    // This is a hint for on-screen keyboards and does not restrict what can be typed or pasted, so
    // the text still has to pass stepDecimal() before it is used as a number.
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    layout->addWidget(edit, 1);
    layout->addWidget(stepLabel(QStringLiteral("kg"), "stepWeightUnit", 13, 600, AppTheme::Css::slate500, row));
    return row;
}

// A trimmed decimal number of the C locale (no grouping, a point for the decimals);
// none for anything else, also a decimal comma and infinities.
std::optional<double> stepDecimal(const QString &text)
{
    bool ok = false;
    // " 12.5 " gives 12.5, and an empty field gives nothing. The parser accepts "inf" and "nan" as
    // numbers, hence the isfinite test below. Zero and negative values pass: complete() turns them
    // down itself, while saveCorrection() sends them on.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Looks for an exact match of the stage code anywhere in the history. An entry without a readable
// stage counts as an empty string and so matches no named stage. The answer decides whether a
// manager is offered the correction button.
bool stepHistoryHasStage(const QVariantMap &progress, const char *stage)
{
    for (const QVariantMap &entry : Checkpoint::historyEntries(progress))
        if (Checkpoint::text(entry.value(QStringLiteral("stage"))).value_or(QString()) == QLatin1String(stage))
            return true;
    return false;
}

// A missing key reaches ProcessingFigures::text as an invalid QVariant, because QVariantMap::value
// returns a default instead of failing. The callers here compare the result with known codes or
// test it with isEmpty().
QString stepText(const QVariantMap &map, const char *key)
{
    return ProcessingFigures::text(map.value(QLatin1String(key)));
}

// The correction dialog's body: the original output, the corrected output and the reason.
ResponsiveModal::BodyBuilder stepCorrectionBody(const QVariantMap &target)
{
    // The entry is captured by value because the modal runs this builder after
    // stepCorrectionBody() has returned. saveCorrection() finds the two inputs again by their
    // object names, "correctionOutput" and "correctionReason", so a rename has to be made in both
    // places.
    return [target](ResponsiveModal *modal) -> QWidget * {
        auto *body = new QWidget(modal);
        body->setObjectName(QStringLiteral("correctionDialog"));
        auto *column = Kit::column(body, {20, 8, 20, 20}, 12);
        const QString output = stepText(target, "output_weight_kg");
        column->addWidget(stepLabel(QStringLiteral("Original ") + stepText(target, "stage") + QStringLiteral(" output: ")
                                        + output + QStringLiteral(" kg"),
                                    "correctionOriginal", 13, 500, AppTheme::Css::slate600, body));
        // Prefilled with the recorded output, so saving without an edit sends the same figure
        // again. The connection below uses textEdited, which reports the user's typing but not
        // text set by code.
        auto *corrected = new QLineEdit(output, body);
        corrected->setObjectName(QStringLiteral("correctionOutput"));
        // Once the figure or the reason is edited, a press beside the dialog keeps it.
        QObject::connect(corrected, &QLineEdit::textEdited, modal, [modal] { modal->setDismissible(false); });
        column->addWidget(stepField(QStringLiteral("Corrected output (kg)"), stepWeightInput(corrected, body), body));
        auto *reason = new QPlainTextEdit(body);
        reason->setObjectName(QStringLiteral("correctionReason"));
        // Tab moves on to the buttons instead of putting a tab character into the reason.
        reason->setTabChangesFocus(true);
        // Room for two lines of text plus 16 px for frame and margins: with a line spacing of 17
        // px that is 2 * 17 + 16 = 50 px.
        reason->setFixedHeight(2 * reason->fontMetrics().lineSpacing() + 16);
        QObject::connect(reason, &QPlainTextEdit::textChanged, modal, [modal] { modal->setDismissible(false); });
        column->addWidget(stepField(QStringLiteral("Reason for correction"), reason, body));
        auto *buttons = new QHBoxLayout();
        buttons->addStretch(1);
        QPushButton *cancel = Kit::textButton(QStringLiteral("Cancel"), body);
        cancel->setObjectName(QStringLiteral("correctionCancel"));
        QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
        buttons->addWidget(cancel);
        QPushButton *save = Kit::primaryButton(QStringLiteral("Save Correction"), body);
        // Left unconnected here, since saving needs the sheet and this builder does not know it.
        // correctLatestMeasurement() looks the button up by this name once the dialog is open and
        // connects it there.
        save->setObjectName(QStringLiteral("correctionSave"));
        buttons->addWidget(save);
        column->addLayout(buttons);
        return body;
    };
}

} // namespace

// The modal becomes the parent, so the sheet is deleted with it. A null modal is allowed for: the
// uses of m_modal in this class test it first. The dialog form and the facility type are read once
// here, so the layout and the wording stay consistent while the sheet is open.
ProcessingStepSheet::ProcessingStepSheet(AppState &state, QVariantMap lot, ResponsiveModal *modal)
    : QWidget(modal)
    , m_state(state)
    , m_lot(std::move(lot))
    , m_modal(modal)
    , m_dialog(modal && modal->form() == ResponsiveModal::Form::dialog)
    , m_dryMill(state.activePrimaryFacilityType == QLatin1String("dry_mill"))
    , m_progress(new ProcessingStepProgressLoad(this))
{
    setObjectName(QStringLiteral("processingStepSheet"));
    const QVariant id = m_lot.value(QStringLiteral("aggregate_lot_id"));
    m_lotId = id.isNull() ? QString() : id.toString();
    auto *outer = Kit::column(this, {0, 0, 0, 0});
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);
    auto *loading = new QWidget(m_pages);
    loading->setObjectName(QStringLiteral("stepLoading"));
    auto *loadingColumn = Kit::column(loading, {24, 48, 24, 48});
    loadingColumn->addWidget(new BusyIndicator(32, loading), 0, Qt::AlignCenter);
    m_pages->addWidget(loading);
    // Connected before open(), so that a load which ends at once is not missed. The page stack
    // must exist by now as well, because onProgressLoaded() adds its page to it.
    connect(m_progress, &ProcessingLoadBase::finished, this, [this] { onProgressLoaded(); });
    m_progress->open(m_state, m_lot);
}

ProcessingStepSheet::~ProcessingStepSheet() = default;

// Hands out a reference into the load object. The build methods read it in place, while complete()
// takes a copy before its first wait, when the sheet and its load may go away.
const QVariantMap &ProcessingStepSheet::progress() const
{
    return m_progress->value();
}

QSize ProcessingStepSheet::sizeHint() const
{
    // The height is the shown page's own hint (for the form, its scroll area's): the modal
    // adds what the scrolled form needs beyond it, so counting the whole form here as well
    // made the dialog far taller than its content.
    if (m_content && m_pages->currentWidget())
        return QSize(m_content->sizeHint().width() + 16, m_pages->currentWidget()->sizeHint().height() + 4);
    // Used while m_content is unset: during loading, and on the error page, which does not set it.
    return QSize(560, 220);
}

// Raises the first letter and leaves the rest alone: "milling" becomes "Milling". It is applied to
// stage codes, not to display labels.
QString ProcessingStepSheet::titleCase(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

// The order of the tests matters. The mill dispatch profile is tested before the release state, so
// a lot with that profile gets the dispatch text even when it is awaiting quality release. After
// that, any state other than awaiting_quality_release means that nothing is ready to record.
QString ProcessingStepSheet::completionMessage(const QVariantMap &p)
{
    const QString state = stepText(p, "processing_state");
    if (state == QLatin1String("parchment_ready_for_dispatch")
        || stepText(p, "profile_code") == QLatin1String("parchment_mill_dispatch"))
        return QStringLiteral("Dry parchment is ready. Dispatch to a dry mill — export grading happens after milling at "
                              "the dry mill and green returns to your hub.");
    if (state != QLatin1String("awaiting_quality_release"))
        return QStringLiteral("There is no processing stage ready to record for this lot.");
    // The state is awaiting_quality_release from here on, and the stage picks the wording. A
    // missing stage gets the drying text, as does any stage other than milling.
    if (Checkpoint::stage(p).value_or(QString()) == QLatin1String("milling"))
        return QStringLiteral("Milling is complete. Continue to Final Quality & Release to record export grade outputs.");
    return QStringLiteral("Drying is complete. Continue to Final Quality & Release to record the grade outputs.");
}

void ProcessingStepSheet::onProgressLoaded()
{
    // A load that succeeded with an empty map is treated as failed, since there would be no stage
    // or state to build a page from. Such a load may carry no error object, so the log line is
    // written just when there is one.
    if (m_progress->status() == ProcessingLoadBase::Status::failed || m_progress->value().isEmpty()) {
        if (m_progress->error()) {
            qCWarning(lcProcessingStep).noquote() << QStringLiteral("[ProcessingStep] progress load failed for lot ")
                                                         + m_lotId + QStringLiteral(": ")
                                                         + DispatchErrorText::withoutExceptionPrefix(m_progress->error());
        }
        buildLoadFailure();
        Q_EMIT contentShown();
        return;
    }
    auto *scroll = Kit::scrollArea(m_pages, QStringLiteral("stepScroll"), Kit::Scrolling::vertical);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("stepContent"));
    content->setStyleSheet(QStringLiteral("#stepContent { background: white; }"));
    scroll->setWidget(content);
    m_content = content;
    auto *column = new QVBoxLayout(content);
    // Makes the content's minimum size follow its layout. When the weight box appears the content
    // grows and the area scrolls, instead of the rows being squeezed into the old height.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    column->setContentsMargins(m_dialog ? 24 : 20, m_dialog ? 20 : 4, 20, 20);
    ScrollSlack::absorb(scroll, column);
    column->setSpacing(12);
    column->addWidget(buildHeader(content));
    // An empty next_stage means there is no stage to enter. That includes lots still in progress
    // that just need releasing for mill dispatch, so the completion page can have an action of its
    // own.
    if (stepText(progress(), "next_stage").isEmpty())
        buildCompletion(column, content);
    else
        buildForm(column, content);
    // Takes up spare height below the last row, so the rows stay together at the top when the page
    // is taller than its content.
    column->addStretch(1);
    m_pages->addWidget(scroll);
    m_pages->setCurrentWidget(scroll);
    // The new page has to be current before this point: sizeHint() measures the current page, so
    // asking for a new size earlier would measure the spinner page. The signal follows last, when
    // the page is in place and the modal has been refitted.
    updateGeometry();
    if (m_modal)
        m_modal->refit();
    Q_EMIT contentShown();
}

// Leaves m_content unset and does not refit the modal, so the sheet keeps the fixed size hint it
// had while loading. The dialog form gets a Close button here because buildHeader(), which
// supplies the usual one, does not run on this path. That button closes with an invalid QVariant,
// the same value the caller gets when there is no result.
void ProcessingStepSheet::buildLoadFailure()
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("stepLoadFailed"));
    auto *column = Kit::column(page, {24, 32, 24, 28}, 14);
    QLabel *text = stepLabel(m_dialog ? QStringLiteral("Could not load the processing journey. Try again.")
                                      : QStringLiteral("Could not load the processing journey. Pull to refresh and try again."),
                             "stepLoadFailedText", 14, 500, AppTheme::Css::slate600, page);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    if (m_dialog) {
        QPushButton *close = Kit::secondaryButton(QStringLiteral("Close"), page);
        close->setObjectName(QStringLiteral("stepLoadFailedClose"));
        connect(close, &QPushButton::clicked, this, [this] { closeWith(QVariant()); });
        column->addWidget(close, 0, Qt::AlignHCenter);
    }
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
}

QWidget *ProcessingStepSheet::buildHeader(QWidget *content)
{
    const QVariantMap &p = progress();
    auto *header = new QWidget(content);
    header->setObjectName(QStringLiteral("stepHeader"));
    auto *row = Kit::row(header, {0, 0, 0, 0}, 12);
    // The dialog heads itself with the look of the modal's own header.
    if (m_dialog)
        row->addWidget(ModalLook::titleIcon(QStringLiteral("factory"), QColor(AppTheme::Palette::green700), 40, header), 0, Qt::AlignTop);
    auto *titles = Kit::column(nullptr, 2);
    const QString code = stepText(m_lot, "lot_code");
    const QString fallback = m_dialog ? QStringLiteral("Processing Lot Stage") : QStringLiteral("Processing lot");
    QLabel *title = ModalLook::title(code.isEmpty() ? fallback : code, header);
    title->setObjectName(QStringLiteral("stepLotCode"));
    titles->addWidget(title);
    // Without a product form the whole line is left out, even if a profile code is present. With a
    // form but no profile code, a general word stands in for the profile.
    if (ProcessingFigures::present(p, QStringLiteral("product_form"))) {
        // The form and the profile as the journey gives them: the floor reads the codes its
        // process sheets carry.
        QString profile = stepText(p, "profile_code");
        if (profile.isEmpty())
            profile = m_dialog ? QStringLiteral("standard profile") : QStringLiteral("profile");
        const QString form = stepText(p, "product_form");
        QLabel *line = stepLabel(form + QStringLiteral(" · ") + profile, "stepLotProfile", 12, 500, AppTheme::Css::slate500, header);
        AppTheme::setVerbatim(line);
        titles->addWidget(line);
    }
    // The titles layout was made without a parent, and adding it here gives it to the row. Its
    // stretch of 1 takes the free width, which pushes the close button to the right edge.
    row->addLayout(titles, 1);
    if (m_dialog) {
        QToolButton *close = ModalLook::closeButton(QStringLiteral("Close window"), header);
        close->setObjectName(QStringLiteral("stepClose"));
        connect(close, &QToolButton::clicked, this, [this] {
            if (m_modal)
                m_modal->dismiss();
        });
        row->addWidget(close, 0, Qt::AlignTop);
    }
    return header;
}

QWidget *ProcessingStepSheet::buildJourney(QWidget *content)
{
    const QVariantMap &p = progress();
    const QString facilityType = FacilityProcessingFloor::facilityTypeForProgress(m_state);
    // Taken from the same facility type that is passed to journeyStages() below, so the list of
    // stages and their labels follow one source.
    const bool dryLabels = facilityType == QLatin1String("dry_mill");
    const QString next = stepText(p, "next_stage");
    // A set, because a stage recorded twice should still mark just one chip. An entry without a
    // stage adds an empty string, which matches no named stage.
    QSet<QString> done;
    for (const QVariantMap &entry : Checkpoint::historyEntries(p))
        done.insert(Checkpoint::text(entry.value(QStringLiteral("stage"))).value_or(QString()));
    auto *box = new QWidget(content);
    box->setObjectName(QStringLiteral("journeySummary"));
    auto *flow = new FlowLayout(box, 6, 6);
    for (const QString &stage : Checkpoint::journeyStages(p, facilityType)) {
        const bool isDone = done.contains(stage);
        const bool current = stage == next;
        auto *chip = new QFrame(box);
        // The style sheet below selects on this name. QLabel is itself a QFrame, so a rule for
        // plain QFrame would draw the border around the labels inside the chip too.
        chip->setObjectName(QStringLiteral("journeyChip"));
        chip->setProperty("stage", stage);
        chip->setProperty("done", isDone);
        chip->setProperty("current", current);
        // Its mark and text, 4 px above and below: held at that height, its ends rounded by half.
        chip->setStyleSheet(current ? QStringLiteral("QFrame#journeyChip { background: %1; border: 1px solid %2; %3 }")
                                          .arg(AppTheme::cssColor(AppTheme::Color::selectedFill),
                                               AppTheme::cssColor(AppTheme::Color::accent), AppTheme::Pill::box(kJourneyChipHeight, 1))
                                    : AppTheme::sheet(QStringLiteral("QFrame#journeyChip { background: white; border: 1px solid %slate300; %1 }"))
                                          .arg(AppTheme::Pill::box(kJourneyChipHeight, 1)));
        auto *row = Kit::row(chip, {8, 4, 12, 4}, 6);
        // Done wins over current for the mark, while the fill follows current alone. If "drying"
        // is in the history and is also the next stage, its chip shows the check mark on the
        // selected fill.
        const QString mark = isDone ? QStringLiteral("check_circle")
                                    : (current ? QStringLiteral("play_arrow") : QStringLiteral("radio_unchecked"));
        const QColor markColour = isDone || current ? QColor(AppTheme::Palette::green600) : QColor(AppTheme::Palette::slate400);
        row->addWidget(AppIcon::label(mark, 14, markColour, chip));
        row->addWidget(stepLabel(FacilityProcessingFloor::stageDisplayLabel(stage, dryLabels), "journeyChipText", 12, 600,
                                 AppTheme::Css::slate700, chip));
        flow->addWidget(chip);
    }
    return box;
}

// Adds the rows in the order they appear on screen. Parts that do not apply to this stage or user
// are not created and their members stay null, which is why setSaving() and complete() test the
// pointers.
void ProcessingStepSheet::buildForm(QVBoxLayout *column, QWidget *content)
{
    const QVariantMap &p = progress();
    const QString next = stepText(p, "next_stage");
    // Covers pulping and washing outside a dry mill. It changes the guidance and the field caption
    // and adds the switch, but it does not by itself show the weight field.
    const bool optionalWeight = !m_dryMill && (next == QLatin1String("pulping") || next == QLatin1String("washing"));
    // The type is tested first because toBool() would also turn a number such as 1 or the text
    // "true" into true. Just a real boolean counts here, and a missing value means not required.
    // complete() repeats this test, and the two must stay the same, or the form could hide a field
    // that the check then demands.
    const bool required = p.value(QStringLiteral("required_output_weight")).metaType().id() == QMetaType::Bool
        && p.value(QStringLiteral("required_output_weight")).toBool();
    const QString label = FacilityProcessingFloor::stageDisplayLabel(next, m_dryMill);

    column->addWidget(stepLabel(QStringLiteral("Complete ") + label, "stepTitle", 20, 700, AppTheme::Css::slate900, content));
    QString guidance = QStringLiteral("Record the measured output at this required weighing checkpoint.");
    if (optionalWeight)
        guidance = QStringLiteral("Keep the wet-mill flow moving. A wet-parchment weight is optional at this point.");
    else if (next == QLatin1String("milling"))
        guidance = QStringLiteral("Weigh dry parchment in and green coffee out after hulling. Output is required.");
    column->addWidget(stepLabel(guidance, "stepGuidance", 13, 400, AppTheme::Css::slate600, content));
    column->addWidget(buildJourney(content));

    // Weights are shown with two decimals and a point whatever the system locale: 82.456 becomes
    // "82.46 kg". The lambda captures by reference, so it must not be kept beyond this method.
    const auto infoRow = [&](const char *name, const QString &caption, double kg) {
        auto *row = new QWidget(content);
        row->setObjectName(QLatin1String(name));
        auto *layout = Kit::row(row, {0, 0, 0, 0});
        layout->addWidget(stepLabel(caption, "stepInfoLabel", 13, 400, AppTheme::Css::slate500, row), 1);
        layout->addWidget(stepLabel(QString::number(kg, 'f', 2) + QStringLiteral(" kg"), "stepInfoValue", 13, 700,
                                    AppTheme::Css::slate900, row));
        column->addWidget(row);
    };
    if (const std::optional<double> accepted = Checkpoint::number(p.value(QStringLiteral("accepted_input_weight_kg"))))
        infoRow("stepAcceptedInput", QStringLiteral("Accepted lot input"), *accepted);
    if (const std::optional<double> suggested = Checkpoint::number(p.value(QStringLiteral("suggested_input_weight_kg"))))
        infoRow("stepSuggestedInput", QStringLiteral("Process input used for yield"), *suggested);

    if (optionalWeight) {
        auto *switchBox = new QWidget(content);
        auto *switchColumn = Kit::column(switchBox, {0, 0, 0, 0}, 2);
        m_wetSwitch = new QCheckBox(QStringLiteral("Add wet-parchment measurement"), switchBox);
        m_wetSwitch->setObjectName(QStringLiteral("stepWetParchmentSwitch"));
        switchColumn->addWidget(m_wetSwitch);
        switchColumn->addWidget(stepLabel(QStringLiteral("Only if you have an actual scale reading."), "stepSwitchSubtitle",
                                          12, 400, AppTheme::Css::slate500, switchBox));
        // Switching off hides the field but keeps its text. complete() goes by m_addWetParchment,
        // so a hidden optional weight is not sent, and switching on again brings the typed figure
        // back.
        connect(m_wetSwitch, &QCheckBox::toggled, this, [this](bool on) {
            m_addWetParchment = on;
            updateWeightVisibility();
        });
        column->addWidget(switchBox);
    }

    m_weightBox = new QWidget(content);
    m_weightBox->setObjectName(QStringLiteral("stepWeightBox"));
    auto *weightColumn = Kit::column(m_weightBox, {0, 0, 0, 0}, 10);
    m_output = new QLineEdit(m_weightBox);
    m_output->setObjectName(QStringLiteral("stepOutputWeight"));
    // Uses the stage code rather than the display label: for "milling" the caption reads "Milling
    // output (kg)", while the heading above it takes its name from stageDisplayLabel().
    const QString fieldLabel = optionalWeight ? QStringLiteral("Wet-parchment output (kg)")
                                              : titleCase(next) + QStringLiteral(" output (kg)");
    weightColumn->addWidget(stepField(fieldLabel, stepWeightInput(m_output, m_weightBox), m_weightBox));
    m_basisChoice = new QComboBox(m_weightBox);
    m_basisChoice->setObjectName(QStringLiteral("stepMeasurementBasis"));
    m_basisChoice->addItem(QStringLiteral("Scale reading"), QStringLiteral("scale"));
    m_basisChoice->addItem(QStringLiteral("Estimated"), QStringLiteral("estimated"));
    m_basisChoice->setMinimumHeight(36);
    // Connected after the items are added, because adding the first one already changes the
    // current index. Until the user picks another entry, m_basis keeps its initial value. What is
    // stored is the item's data, "scale" or "estimated", not the caption.
    connect(m_basisChoice, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_basis = m_basisChoice->itemData(index).toString(); });
    weightColumn->addWidget(stepField(QStringLiteral("Measurement basis"), m_basisChoice, m_weightBox));
    // Kept on the widget so that updateWeightVisibility() can read it later, when the switch is
    // toggled. It has to be set before the first call below, which decides whether the field
    // starts out visible.
    m_weightBox->setProperty("required", required);
    column->addWidget(m_weightBox);
    updateWeightVisibility();
    connect(m_output, &QLineEdit::textChanged, this, [this] { keepTypedValues(); });

    m_notes = new QPlainTextEdit(content);
    m_notes->setObjectName(QStringLiteral("stepNotes"));
    m_notes->setPlaceholderText(QStringLiteral("Observations, equipment, or handling notes"));
    m_notes->setTabChangesFocus(true);
    m_notes->setFixedHeight(3 * m_notes->fontMetrics().lineSpacing() + 16);
    column->addWidget(stepField(QStringLiteral("Notes (optional)"), m_notes, content));
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { keepTypedValues(); });

    m_photos = Kit::secondaryButton(QStringLiteral("Add photos (optional)"), content);
    m_photos->setObjectName(QStringLiteral("stepAddPhotos"));
    Kit::setButtonIcon(m_photos, QStringLiteral("camera"), QColor(AppTheme::Palette::slate700));
    connect(m_photos, &QPushButton::clicked, this, [this] { pickEvidence(); });
    column->addWidget(m_photos);

    // Here a correction depends on drying being in the history, whatever the facility type. The
    // completion page uses a different condition, which also takes milling into account.
    if (m_state.isFacilityManager && stepHistoryHasStage(p, "drying")) {
        m_correct = Kit::textButton(QStringLiteral("Correct latest measurement"), content);
        m_correct->setObjectName(QStringLiteral("stepCorrect"));
        connect(m_correct, &QPushButton::clicked, this, [this] { correctLatestMeasurement(); });
        column->addWidget(m_correct, 0, Qt::AlignLeft);
    }

    m_main = Kit::primaryButton(QStringLiteral("Complete ") + label, content);
    m_main->setObjectName(QStringLiteral("stepComplete"));
    // setSaving() replaces the caption with "Saving..." and restores it from this property
    // afterwards.
    m_main->setProperty("idleText", m_main->text());
    m_main->setMinimumHeight(44);
    // The small spinner stands just left of the centred "Saving...".
    auto *inside = Kit::row(m_main, {0, 0, 0, 0}, 0);
    inside->addStretch(1);
    m_mainSpinner = new BusyIndicator(16, m_main, QColor(AppTheme::Palette::slate500));
    m_mainSpinner->setObjectName(QStringLiteral("stepSavingSpinner"));
    m_mainSpinner->hide();
    inside->addWidget(m_mainSpinner, 0, Qt::AlignVCenter);
    QFont caption = m_main->font();
    caption.setBold(true);
    // Keeps space for the centred caption to the right of the spinner. If the bold caption is 60
    // px wide, the gap is 84 px, and with the 16 px spinner the centred group is 100 px. The
    // spinner then spans 50 to 34 px left of the middle and the text starts 30 px left of it,
    // which leaves 4 px between them.
    inside->addSpacing(QFontMetrics(caption).horizontalAdvance(QStringLiteral("Saving...")) + 24);
    inside->addStretch(1);
    // The returned task is dropped. A QCoro task starts at once and runs on without being awaited,
    // so nobody here would see an exception; complete() catches a failed upload or save itself and
    // shows it.
    connect(m_main, &QPushButton::clicked, this, [this] { complete(); });
    column->addWidget(m_main);
}

void ProcessingStepSheet::updateWeightVisibility()
{
    if (!m_weightBox)
        return;
    // A required weight is visible from the start. For an optional one the switch decides. A stage
    // that is neither has no switch, so its field stays hidden and no weight is sent.
    m_weightBox->setVisible(m_weightBox->property("required").toBool() || m_addWetParchment);
    // The form's height has just changed. During buildForm() this also runs once before the page
    // is current; the fit that counts then is the later one in onProgressLoaded().
    if (m_modal)
        m_modal->refit();
}

void ProcessingStepSheet::buildCompletion(QVBoxLayout *column, QWidget *content)
{
    const QVariantMap &p = progress();
    const QString state = stepText(p, "processing_state");
    const QString profile = stepText(p, "profile_code");
    column->addSpacing(8);
    column->addWidget(AppIcon::label(QStringLiteral("check_circle"), 40, QColor(AppTheme::Palette::green600), content), 0,
                      Qt::AlignHCenter);
    QLabel *message = stepLabel(completionMessage(p), "stepCompletionMessage", 14, 500, AppTheme::Css::slate700, content);
    message->setAlignment(Qt::AlignCenter);
    column->addWidget(message);

    const bool readyForDispatch = state == QLatin1String("parchment_ready_for_dispatch");
    const bool wip = state == QLatin1String("processing_wip");
    // Mill dispatch is offered outside a dry mill in two cases: the lot is already ready for
    // dispatch, or it has the mill dispatch profile and is still in progress. Since the state
    // holds one value, the branch below on wip separates the two.
    if (!m_dryMill && (readyForDispatch || (profile == QLatin1String("parchment_mill_dispatch") && wip))) {
        QLabel *hint = stepLabel(QStringLiteral("Issue a waybill to a registered dry mill — export grading happens after "
                                                "hulling."),
                                 "stepMillDispatchText", 13, 400, AppTheme::Css::slate500, content);
        hint->setAlignment(Qt::AlignCenter);
        column->addWidget(hint);
        if (wip) {
            m_release = Kit::primaryButton(QStringLiteral("Release for mill dispatch"), content);
            m_release->setObjectName(QStringLiteral("stepReleaseForMillDispatch"));
            // Releasing goes through complete() like any other stage. There is no form on this
            // page, so m_output and m_notes are null, the notes are sent empty, and no weight is
            // sent unless the progress marks one as required.
            connect(m_release, &QPushButton::clicked, this, [this] { complete(); });
            column->addWidget(m_release);
        } else {
            QPushButton *open = Kit::primaryButton(QStringLiteral("Open Mill Dispatch"), content);
            open->setObjectName(QStringLiteral("stepOpenMillDispatch"));
            connect(open, &QPushButton::clicked, this, [this] { openMillDispatchOverSheet(); });
            column->addWidget(open);
        }
    }

    // Outside a dry mill a recorded milling or drying makes a correction possible; in a dry mill
    // just milling does.
    const bool milled = stepHistoryHasStage(p, "milling");
    const bool dried = !m_dryMill && stepHistoryHasStage(p, "drying");
    if (m_state.isFacilityManager && (milled || dried)) {
        // Chooses the wording alone; which entry is corrected is worked out in
        // correctLatestMeasurement(). A lot outside a dry mill whose stage is "drying" gets
        // "Correct drying measurement".
        const bool hulling = Checkpoint::stage(p).value_or(QString()) == QLatin1String("milling") || m_dryMill;
        m_correct = Kit::secondaryButton(hulling ? QStringLiteral("Correct hulling measurement")
                                                   : QStringLiteral("Correct drying measurement"),
                                           content);
        m_correct->setObjectName(QStringLiteral("stepCorrect"));
        connect(m_correct, &QPushButton::clicked, this, [this] { correctLatestMeasurement(); });
        column->addWidget(m_correct);
    }
}

// Serves both pages, so several of these members are null at a time. m_saving is set along with
// the disabled buttons, and complete() returns early while it is true.
void ProcessingStepSheet::setSaving(bool saving)
{
    m_saving = saving;
    for (QWidget *w : std::initializer_list<QWidget *>{m_wetSwitch, m_output, m_basisChoice, m_notes, m_photos, m_correct,
                                                       m_main, m_release})
        if (w)
            w->setEnabled(!saving);
    if (m_main)
        m_main->setText(saving ? QStringLiteral("Saving...") : m_main->property("idleText").toString());
    if (m_mainSpinner)
        m_mainSpinner->setVisible(saving);
}

void ProcessingStepSheet::keepTypedValues()
{
    // Once a weight, a note or a photo is entered, a press beside the dialog (or Escape) no
    // longer throws it away; the close button and dragging the sheet down still close it.
    if (m_modal)
        m_modal->setDismissible(false);
}

void ProcessingStepSheet::openMillDispatchOverSheet()
{
    Navigator *navigator = SafeNavigation::navigatorOf(parentWidget());
    if (!navigator)
        return;
    // The sheet stands over the window's pages: it steps aside while the mill dispatch is
    // on top and comes back, as it was, when that page is left.
    QPointer<ResponsiveModal> modal(m_modal);
    if (modal)
        modal->hide();
    const bool pushed = navigator->pushNamed(QStringLiteral("/aggregator/mill-dispatch"), QVariant(),
                                             [modal](const QVariant &) {
                                                 if (!modal)
                                                     return;
                                                 modal->show();
                                                 modal->raise();
                                             });
    // The push was refused, so there is no page whose closing would bring the modal back; without
    // this it would stay hidden.
    if (!pushed && modal) {
        modal->show();
        modal->raise();
    }
}

void ProcessingStepSheet::showError(const QString &text)
{
    AppSnackBar::showToned(this, text, AppSnackBar::Tone::error, AppSnackBar::kErrorDuration,
                           QStringLiteral("processingStepError"));
}

// The value becomes the result of showProcessingStepSheet(). Without a modal there is nothing to
// close and the call does nothing.
void ProcessingStepSheet::closeWith(const QVariant &value)
{
    if (m_modal)
        m_modal->closeWith(value);
}

QCoro::Task<> ProcessingStepSheet::pickEvidence()
{
    QPointer<ProcessingStepSheet> self(this);
    const QStringList picked =
        co_await FilePicker::current().pickImages(QStringLiteral("Add processing photos"), PickedImages::kMaxDimension);
    // The pointer is tested before any member is used, because the sheet may have been closed
    // while the picker was open. An empty list leaves the photos picked so far and the dismiss
    // behaviour as they were.
    if (!self || picked.isEmpty())
        co_return;
    // Picks add up: two photos and then three more give "5 photo(s) attached", and a file picked
    // twice counts twice. Nothing is uploaded until complete() runs.
    m_evidence.append(picked);
    keepTypedValues();
    if (m_photos)
        m_photos->setText(QString::number(m_evidence.size()) + QStringLiteral(" photo(s) attached"));
}

// Checks the weight, uploads the photos, records the stage and closes the sheet, in that order.
// The photos go first, so a failed upload leaves the stage unrecorded and the user can try again
// from the same form.
QCoro::Task<> ProcessingStepSheet::complete()
{
    if (m_saving)
        co_return;
    QPointer<ProcessingStepSheet> self(this);
    AppState &state = m_state;
    // These copies live in the coroutine's frame, so the backend calls and log lines below use
    // values that stay valid even if the sheet is destroyed during a wait.
    const QVariantMap p = progress();
    const QString lotId = m_lotId;
    const QString stage = stepText(p, "next_stage");
    const bool required = p.value(QStringLiteral("required_output_weight")).metaType().id() == QMetaType::Bool
        && p.value(QStringLiteral("required_output_weight")).toBool();
    const bool weightWanted = required || m_addWetParchment;
    std::optional<double> output;
    if (weightWanted) {
        // A missing field reads as empty text and so as no number. "", "0" and "-3" stop here with
        // the message, while "0.5" goes on. This happens before setSaving(), so the form stays
        // usable.
        output = stepDecimal(m_output ? m_output->text() : QString());
        if (!output || *output <= 0) {
            qCInfo(lcProcessingStep).noquote() << QStringLiteral("[ProcessingStep] validation failed for lot ") + lotId
                                                      + QStringLiteral(": no output weight above zero");
            showError(kStepWeightMessage);
            co_return;
        }
    }
    const QString basis = m_basis;
    const QString notes = m_notes ? m_notes->toPlainText() : QString();
    qCInfo(lcProcessingStep).noquote() << QStringLiteral("[ProcessingStep] completing stage ") + stage
                                              + QStringLiteral(" for lot ") + lotId + QStringLiteral(", output ")
                                              + (output ? QString::number(*output) : QStringLiteral("none"))
                                              + QStringLiteral(", basis ") + basis + QStringLiteral(", photos ")
                                              + QString::number(m_evidence.size());
    setSaving(true);
    std::exception_ptr failure;
    QVariantMap result;
    try {
        // One after another, every photo of the list on each attempt.
        const QStringList evidence = m_evidence;
        // Loops over the copy in the coroutine's frame, since m_evidence goes away with the sheet
        // and the sheet may be closed during an upload. An upload that throws ends the loop and
        // skips the recording below.
        for (const QString &file : evidence) {
            qCInfo(lcProcessingStep).noquote() << QStringLiteral("[ProcessingStep] uploading ") + file;
            // The type is built from the file's extension in lower case: an extension of "PNG"
            // gives "image/png".
            const QString contentType = QStringLiteral("image/") + PickedImages::extensionOf(file).toLower();
            co_await state.uploadTraceEvidence(file, contentType, lotId, QStringLiteral("processing"));
            if (!self)
                co_return;
        }
        result = co_await state.completePrimaryProcessingStage(lotId, basis, notes, output);
    } catch (...) {
        // Held instead of handled here, so that the test of the sheet and the return from the
        // saving state are written once for both outcomes.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    setSaving(false);
    // The sheet stays open with the typed values and the photo list intact, and its inputs are
    // enabled again for another attempt.
    if (failure) {
        qCWarning(lcProcessingStep).noquote() << QStringLiteral("[ProcessingStep] stage completion failed for lot ")
                                                     + lotId + QStringLiteral(": ")
                                                     + DispatchErrorText::withoutExceptionPrefix(failure);
        showError(UserErrorText::actionMessage(failure, QStringLiteral("Processing")));
        co_return;
    }
    qCInfo(lcProcessingStep).noquote() << QStringLiteral("[ProcessingStep] stage recorded for lot ") + lotId
                                              + QStringLiteral(": ") + stepText(result, "processing_state");
    // The text value lets the opener tell a lot that is now ready for mill dispatch from any other
    // recorded stage, which gives plain true.
    if (stepText(result, "processing_state") == QLatin1String("parchment_ready_for_dispatch"))
        closeWith(QStringLiteral("parchment_ready_for_dispatch"));
    else
        closeWith(true);
}

QCoro::Task<> ProcessingStepSheet::correctLatestMeasurement()
{
    const QList<QVariantMap> entries = Checkpoint::historyEntries(progress());
    QVariantMap target;
    // Walks the history from its end and takes the first checkpoint stage it meets, so the last
    // entry in list order counts as the latest. Entries for other stages after it are passed over.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (Checkpoint::isCheckpointStage(Checkpoint::text(it->value(QStringLiteral("stage"))).value_or(QString()))) {
            target = *it;
            break;
        }
    }
    // Without a checkpoint entry there is nothing to correct, and no dialog opens.
    if (target.isEmpty())
        co_return;
    ResponsiveModalOptions options =
        DesktopModalHelper::fittedOptions(QStringLiteral("Correct Latest Measurement"), QStringLiteral("edit"), 440);
    options.alwaysDialog = true;
    ResponsiveModal *modal = DesktopModalHelper::open(this, stepCorrectionBody(target), options);
    // Read straight after open(), so the body must have been built by then; the button lookup
    // below depends on it as well.
    QWidget *body = modal->body();
    const QString runId = stepText(target, "processing_run_id");
    auto *save = body->findChild<QPushButton *>(QStringLiteral("correctionSave"));
    QPointer<ResponsiveModal> guard(modal);
    // Having the sheet as context ends the connection when the sheet is destroyed. The dialog has
    // its own guard because it can go away separately, and the run id is copied, since this method
    // has finished by the time the button is pressed.
    connect(save, &QPushButton::clicked, this, [this, guard, runId] {
        if (guard)
            saveCorrection(guard->body(), guard, runId);
    });
    Q_EMIT correctionShown(body);
}

QCoro::Task<> ProcessingStepSheet::saveCorrection(QWidget *dialog, ResponsiveModal *correctionModal, QString runId)
{
    QPointer<ProcessingStepSheet> self(this);
    QPointer<ResponsiveModal> modal(correctionModal);
    AppState &state = m_state;
    auto *save = dialog->findChild<QPushButton *>(QStringLiteral("correctionSave"));
    // The button is disabled while a save is running, so its state doubles as the guard against a
    // second save.
    if (!save->isEnabled())
        co_return;
    // Any decimal number goes to the backend, which judges the value; a text that is not
    // one fails as a number that cannot be read.
    const QString typed = dialog->findChild<QLineEdit *>(QStringLiteral("correctionOutput"))->text();
    const std::optional<double> corrected = stepDecimal(typed);
    if (!corrected) {
        // Nothing was thrown here. An exception is made up so that the message comes from the same
        // actionMessage() call that words the backend's failures.
        showError(UserErrorText::actionMessage(
            std::make_exception_ptr(std::invalid_argument("FormatException: Invalid double")), QStringLiteral("Processing")));
        co_return;
    }
    // Read before the wait, while the dialog is sure to exist. An empty reason is passed on as it
    // is.
    const QString reason = dialog->findChild<QPlainTextEdit *>(QStringLiteral("correctionReason"))->toPlainText();
    QPointer<QPushButton> saveGuard(save);
    save->setEnabled(false);
    modal->setLocked(true);
    // The failure comes back as a value, and null means success. The sheet, the dialog and the
    // button may each be gone afterwards, so they are tested separately, and the dialog is
    // unlocked even if the sheet no longer exists.
    std::exception_ptr failure = co_await Awaited::failureOf(
        state.correctPrimaryProcessingMeasurement(runId, reason, *corrected));
    if (modal)
        modal->setLocked(false);
    if (saveGuard)
        saveGuard->setEnabled(true);
    if (!self)
        co_return;
    if (failure) {
        showError(UserErrorText::actionMessage(failure, QStringLiteral("Processing")));
        co_return;
    }
    // The correction dialog closes first, then the sheet below it. The sheet's loaded progress no
    // longer matches the corrected figure, so it ends with true, as it does after a recorded
    // stage, instead of going on showing old data.
    if (modal)
        modal->closeWith(true);
    closeWith(true);
}

QCoro::Task<QVariant> showProcessingStepSheet(QWidget *context, QVariantMap lot, AppState &state)
{
    ResponsiveModalOptions options;
    options.desktopMaxWidth = 620;
    options.desktopMaxHeight = 0.88;
    options.expandBody = false;
    // The sheet opens at 72 % of the window's height and is dragged between 50 % and 94 %.
    options.sheetExtent = SheetExtent{0.72, 0.5, 0.94};
    // The builder keeps a pointer to the state and its own copy of the lot, so the AppState must
    // outlive the modal, while the caller's map need not. The sheet made below belongs to the
    // modal, which is its parent.
    AppState *statePtr = &state;
    const ResponsiveModal::BodyBuilder body = [statePtr, lot](ResponsiveModal *modal) -> QWidget * {
        return new ProcessingStepSheet(*statePtr, lot, modal);
    };
    const std::optional<QVariant> result = co_await DesktopModalHelper::showResponsiveModal(context, body, options);
    // A modal that ended without a result gives an invalid QVariant, so callers can test the value
    // itself instead of an optional.
    co_return result.value_or(QVariant());
}
