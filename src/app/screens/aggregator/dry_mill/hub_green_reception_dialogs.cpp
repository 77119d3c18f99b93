/*
 * Builds three modal dialogs for taking green coffee into a warehouse: entering what was received
 * per manifest line, registering a storage bay, and reading a manifest before going on to intake.
 * The reception dialog draws one card per manifest line but stores the inputs under the line's
 * key, so lines with an equal key share one set of values. On confirmation it hands those inputs
 * to GreenIntake, keeps the accepted lines for its caller and closes, without saving them itself.
 * The bay dialog does write, through AppState, in a coroutine that can outlast the dialog. Both
 * use a busy flag that ignores repeated clicks and has to be cleared when the attempt fails, or
 * the dialog could not be submitted again.
 */
#include "screens/aggregator/dry_mill/hub_green_reception_dialogs.h"

#include "screens/aggregator/dry_mill/dry_mill_error_text.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_shipment_grouping.h"
#include "services/intake/intake_numbers.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/affix_line_edit.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_indicator.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/toast_widget.h"

#include <QtCore/QPointer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <type_traits>

namespace {

// Keeps two inputs showing the same: whatever either of them comes to show (its `changed`
// signal), the other takes too, through `show`, unless `shown` already reads it.
template <typename Input, typename Changed, typename Shown, typename Show>
void mirrorInputs(Input *first, std::type_identity_t<Input> *second, Changed changed, Shown shown, Show show)
{
    // Input is deduced from `first` alone, so `second` may be a subclass of it. The receiving
    // widget is the connection's context object, which ends the link when either side is
    // destroyed. Connecting copies nothing by itself: values that differ beforehand stay different
    // until one input next changes.
    const auto follow = [changed, shown, show](Input *from, Input *to) {
        QObject::connect(from, changed, to, [to, shown, show](const auto &value) {
            // This comparison ends the loop between the two links. Typing 512.5 in the first input
            // sets the second, whose own signal then finds 512.5 already in the first and stops.
            if ((to->*shown)() != value)
                (to->*show)(value);
        });
    };
    follow(first, second);
    follow(second, first);
}

// An absent value is treated like an empty one, as long as GreenIntake::text() yields an empty
// string for it, so callers can give the placeholder to show in its place.
QString receptionOr(const QVariantMap &row, const char *key, const QString &fallback)
{
    const QString value = GreenIntake::text(row, QString::fromLatin1(key));
    return value.isEmpty() ? fallback : value;
}

QLabel *receptionHeading(const QString &text, int pixelSize)
{
    // The colour name is handed to sheet() first and the pixel size is put into %1 afterwards, so
    // the template must still hold %1 when sheet() returns it.
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(AppTheme::sheet(QStringLiteral("font-size: %1px; font-weight: 700; color: %slate900;")).arg(pixelSize));
    return label;
}

QLabel *receptionMuted(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate500;")));
    return label;
}

// The options of a reception modal: its title and subtitle in the modal's header.
ResponsiveModalOptions receptionOptions(const QString &title, const QString &subtitle, int width)
{
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(title, QString(), width);
    options.subtitle = subtitle;
    return options;
}

// The intake screen decides the form: a centred dialog when it is embedded or its window
// is at least 768 px wide, a bottom sheet otherwise.
ResponsiveModalOptions receptionForm(ResponsiveModalOptions options, bool wide)
{
    options.alwaysDialog = wide;
    options.alwaysSheet = !wide;
    return options;
}

// The dialog form's greatest height of `pixels`, as the share of the window the modal takes.
double receptionHeightShare(const QWidget *context, int pixels)
{
    // Turns a pixel cap into a fraction of the window height, limited to 0.85. For 700 pixels a
    // window 1000 high gives 0.7, while one 800 high would give 0.875 and is held at 0.85. With no
    // context or a zero height the division is skipped and 0.85 is used.
    const int windowHeight = context && context->window() ? context->window()->height() : 0;
    return windowHeight > 0 ? qMin(0.85, double(pixels) / windowHeight) : 0.85;
}

// A small turning arc over `button` where its icon stands, while its work runs.
void receptionBusy(QPushButton *button, QWidget *spinner, const QIcon &icon, bool busy)
{
    button->setEnabled(!busy);
    // The icon is taken off while busy so the spinner can stand in its place. The caller passes
    // the original icon each time, because the button no longer holds it when the work ends.
    button->setIcon(busy ? QIcon() : icon);
    spinner->setVisible(busy);
    if (busy) {
        const int text = button->fontMetrics().horizontalAdvance(button->text());
        // Puts the 16-pixel spinner 8 pixels left of the centred text, hence the 24, and at least
        // 8 pixels inside the button. With a button 240 wide and 40 high and text 160 wide, that
        // is x = 40 - 24 = 16 and y = 12. The place is computed at this moment and does not follow
        // a later resize.
        spinner->move(qMax(8, (button->width() - text) / 2 - 24), (button->height() - 16) / 2);
    }
}

} // namespace

// Builds the whole form from the manifest and the bay list as they are at opening; neither is read
// again later. A manifest without `line_items` gives an empty list and therefore no cards. `wide`
// picks the modal form, the place of the bay box and the wording of the confirm button.
HubGreenReceptionDialog::HubGreenReceptionDialog(const QVariantMap &manifest, const QList<QVariantMap> &bays, bool wide,
                                                 std::function<void()> addBay, QWidget *context)
    : ModalDialog(context,
                  receptionForm(receptionOptions(QStringLiteral("Receive ") + receptionOr(manifest, "waybill_number", QStringLiteral("Waybill")),
                                                 QStringLiteral("Origin: ")
                                                     + receptionOr(manifest, "origin_facility_name", QStringLiteral("Origin Dry Mill"))
                                                     + QStringLiteral(" · Truck: ") + receptionOr(manifest, "truck_number", QStringLiteral("—")),
                                                 720),
                                wide))
    , m_lines(manifest.value(QStringLiteral("line_items")).toList())
{
    setObjectName(QStringLiteral("hubGreenReceptionDialog"));
    // A tap outside keeps the dialog and everything typed in it; its close control and
    // Cancel close it.
    options().isDismissible = false;
    options().desktopMaxHeight = receptionHeightShare(context, 700);
    auto *column = Kit::column(this, {sideMargin(), 0, sideMargin(), 4}, 10);

    // Starts unchecked, so the operator has to state that the seal is intact. The state leaves the
    // dialog through notes().
    m_seal = new QCheckBox(QStringLiteral("Security Seal #") + receptionOr(manifest, "seal_number", QStringLiteral("—"))
                           + QStringLiteral(" is intact upon arrival."));
    m_seal->setObjectName(QStringLiteral("greenSealIntact"));
    column->addWidget(m_seal);

    auto *sectionRow = new QHBoxLayout;
    sectionRow->addWidget(receptionHeading(QStringLiteral("Grade Line Breakdown & Weighbridge Intake"), 14), 1);
    // The button is offered when there is no bay to choose from. Clicking it runs the caller's
    // callback and leaves this dialog open; the bay boxes further down are filled once, from
    // `bays`.
    if (bays.isEmpty()) {
        auto *add = new QPushButton(QStringLiteral("Add Bay"));
        add->setObjectName(QStringLiteral("greenAddBay"));
        connect(add, &QPushButton::clicked, this, [addBay] {
            if (addBay)
                addBay();
        });
        sectionRow->addWidget(add);
    }
    column->addLayout(sectionRow);

    auto *linesHost = new QWidget;
    auto *linesColumn = Kit::column(linesHost, {0, 0, 0, 0}, 10);
    // The first bay in the caller's order becomes the preselected one on every card, so the order
    // of `bays` matters.
    const QString defaultBay = bays.isEmpty() ? QString() : GreenIntake::text(bays.first(), QStringLiteral("location_id"));
    // `index` numbers the cards for their object names, while `key` groups the inputs. Two lines
    // with the same key give cards 0 and 1, with greenReceivedKg0 and greenReceivedKg1, but one
    // entry in m_fields.
    int index = 0;
    for (const QVariant &entry : m_lines) {
        const QVariantMap line = entry.toMap();
        const QString key = GreenIntake::lineKey(line);
        const double loaded = GreenIntake::loadedWeight(line);
        const int bags = GreenIntake::loadedBags(line);
        auto *card = new QFrame;
        card->setObjectName(QStringLiteral("greenLineCard%1").arg(index));
        // The rule is bound to the card's object name. Without that selector the border and
        // background would also reach the labels inside the card, since Qt style sheets cascade to
        // child widgets.
        card->setStyleSheet(AppTheme::sheet(QStringLiteral("#%1 { background: %slate50; border: 1px solid %slate200; border-radius: 12px; }"))
                                .arg(card->objectName()));
        auto *grid = new QGridLayout(card);
        grid->setContentsMargins(12, 10, 12, 10);
        grid->setHorizontalSpacing(10);
        auto *chip = new QLabel(receptionOr(line, "grade", QStringLiteral("Grade")));
        chip->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %green100; color: %green800; border-radius: 8px; padding: 2px 8px; font-weight: 700;")));
        auto *top = new QHBoxLayout;
        top->addWidget(chip);
        top->addWidget(receptionHeading(GreenIntake::lineLotCode(line), 14), 1);
        top->addWidget(receptionMuted(GreenIntake::fixed(loaded, 1) + QStringLiteral(" kg (") + QString::number(bags)
                                      + QStringLiteral(" bags)")));
        grid->addLayout(top, 0, 0, 1, 3);

        // A later line with the same key replaces the start values of the shared inputs.
        LineFields &fields = m_fields[key];
        auto *weight = new AffixLineEdit(QString(), QStringLiteral("kg"));
        auto *bagsField = new QLineEdit;
        auto *bay = new QComboBox;
        weight->setObjectName(QStringLiteral("greenReceivedKg%1").arg(index));
        bagsField->setObjectName(QStringLiteral("greenBags%1").arg(index));
        bay->setObjectName(QStringLiteral("greenBay%1").arg(index));
        weight->setPlaceholderText(QStringLiteral("Received kg *"));
        bagsField->setPlaceholderText(QStringLiteral("Bags *"));
        weight->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        bagsField->setInputMethodHints(Qt::ImhDigitsOnly);
        // Each entry shows the location code and carries the location id as its data; input()
        // reads the id back. Every card adds the bays in the same order, which is what lets cards
        // with a shared key mirror each other by index.
        for (const QVariantMap &b : bays)
            bay->addItem(receptionOr(b, "location_code", QStringLiteral("Bay")), GreenIntake::text(b, QStringLiteral("location_id")));
        bay->setPlaceholderText(QStringLiteral("Storage Bay *"));
        auto labelled = [](const QString &caption, QWidget *field) {
            auto *box = Kit::column(nullptr, 2);
            auto *label = new QLabel(caption);
            label->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate600; font-size: 12px;")));
            box->addWidget(label);
            box->addWidget(field);
            return box;
        };
        grid->addLayout(labelled(QStringLiteral("Received kg *"), weight), 1, 0);
        grid->addLayout(labelled(QStringLiteral("Bags *"), bagsField), 1, 1);
        // Side by side on a wide window; on a phone the bay goes under the weight and bags.
        if (wide)
            grid->addLayout(labelled(QStringLiteral("Storage Bay *"), bay), 1, 2);
        else
            grid->addLayout(labelled(QStringLiteral("Storage Bay *"), bay), 2, 0, 1, 2);
        auto *variance = new QLabel;
        variance->setObjectName(QStringLiteral("greenVariance%1").arg(index));
        variance->hide();
        grid->addWidget(variance, 3, 0, 1, 3);
        linesColumn->addWidget(card);

        // A new entry in m_fields still has a null weight, which marks the first card for this
        // key. This must be read before the pointers are filled in below.
        const bool first = fields.weight == nullptr;
        // Set, together with the label list, before the texts are filled in further down. For a
        // repeated key the weight field is already connected to updateVariance(), so filling it
        // can run the comparison at once and needs the new loaded weight and the new label in
        // place.
        fields.loadedKg = loaded;
        fields.variance.append(variance);
        if (first) {
            // The first card's widgets stand for the key from here on: input() and
            // updateVariance() read these, and the fields of later cards merely feed them.
            fields.weight = weight;
            fields.bags = bagsField;
            fields.bay = bay;
        } else {
            // The shared inputs: the later line's fields mirror the first ones.
            mirrorInputs(fields.weight, weight, &QLineEdit::textChanged, &QLineEdit::text, &QLineEdit::setText);
            mirrorInputs(fields.bags, bagsField, &QLineEdit::textChanged, &QLineEdit::text, &QLineEdit::setText);
            mirrorInputs(fields.bay, bay, &QComboBox::currentIndexChanged, &QComboBox::currentIndex,
                         &QComboBox::setCurrentIndex);
        }
        // Both widgets are set explicitly although they mirror each other. If the shared field
        // already shows the same text, setText() emits no change and the new card's field would
        // stay empty. On the first card the two pointers are the same widget and the second call
        // changes nothing.
        fields.weight->setText(GreenIntake::fixed(loaded, 1));
        weight->setText(GreenIntake::fixed(loaded, 1));
        fields.bags->setText(QString::number(bags));
        bagsField->setText(QString::number(bags));
        // An index of -1 selects nothing and shows the placeholder, so the operator has to pick a
        // bay. That happens when there are no bays or the first one has no id.
        const int bayIndex = defaultBay.isEmpty() ? -1 : bay->findData(defaultBay);
        fields.bay->setCurrentIndex(bayIndex);
        bay->setCurrentIndex(bayIndex);
        // One connection per key is enough, because edits on later cards arrive here through
        // mirroring. It is made after the first fill, so opening the form with the loaded weight
        // does not run the comparison for that card.
        if (first)
            connect(weight, &QLineEdit::textChanged, this, [this, key] { updateVariance(key); });
        // A refusal no longer holds once the operator changes a line.
        auto dismiss = [this] { ToastWidget::dismissAll(this); };
        // textEdited fires for typing but not for setText(), so filling or mirroring a text field
        // leaves the toast alone. The bay box has no such distinction here, and its connection is
        // therefore made after the preselection.
        connect(weight, &QLineEdit::textEdited, this, dismiss);
        connect(bagsField, &QLineEdit::textEdited, this, dismiss);
        connect(bay, &QComboBox::currentIndexChanged, this, dismiss);
        ++index;
    }
    // The modal is as tall as the lines and notes up to its cap; more scroll in its body,
    // with the actions always in view.
    column->addWidget(linesHost);

    m_notes = new QLineEdit;
    m_notes->setObjectName(QStringLiteral("greenIntakeNotes"));
    m_notes->setPlaceholderText(QStringLiteral("e.g. Weighbridge ticket #, pallet condition"));
    auto *notesLabel = new QLabel(QStringLiteral("Intake notes (optional)"));
    notesLabel->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate600; font-size: 12px;")));
    column->addWidget(notesLabel);
    column->addWidget(m_notes);

    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("greenReceptionCancel"));
    // The action row reads as every modal's: a text "Cancel" before the one filled action.
    AppTheme::setRole(cancel, AppTheme::Role::textButton);
    connect(cancel, &QPushButton::clicked, this, &ModalDialog::reject);
    m_confirm = new QPushButton(wide ? QStringLiteral("Confirm Warehouse Receipt") : QStringLiteral("Confirm Receipt"));
    m_confirm->setObjectName(QStringLiteral("greenConfirmReceipt"));
    m_confirm->setDefault(true);
    // Kept as a member because receptionBusy() removes the icon from the button and needs it again
    // after a refusal.
    m_confirmIcon = AppIcon::icon(QStringLiteral("check_circle"), 18, QColor(Qt::white));
    m_confirm->setIcon(m_confirmIcon);
    m_confirmSpinner = new BusyIndicator(16, m_confirm, Qt::white);
    m_confirmSpinner->setObjectName(QStringLiteral("greenConfirmSpinner"));
    m_confirmSpinner->hide();
    connect(m_confirm, &QPushButton::clicked, this, &HubGreenReceptionDialog::confirmReceipt);
    QWidget *actionBar = actionRow({cancel, m_confirm});
    // The refusals of the checks sit above the buttons, never over them.
    ToastWidget::keepClear(actionBar);
    column->addWidget(actionBar);
}

// Compares the shared weight text with the loaded weight and writes the result to the label of
// each card under this key, so repeated lines show the same message. The key must already be in
// m_fields: operator[] would otherwise insert an entry with a null weight, which the next step
// dereferences. The constructor passes only keys it has just stored.
void HubGreenReceptionDialog::updateVariance(const QString &key)
{
    const LineFields &fields = m_fields[key];
    const GreenIntake::VarianceLabel label = GreenIntake::varianceLabel(fields.weight->text(), fields.loadedKg);
    for (QLabel *variance : fields.variance) {
        variance->setVisible(label.shown);
        variance->setText(label.text);
        // The warning state is also stored as a property, so it can be read from the label without
        // parsing its style sheet.
        variance->setProperty("amber", label.amber);
        variance->setStyleSheet(label.amber ? AppTheme::sheet(QStringLiteral("color: %amber700; font-weight: 600;"))
                                            : AppTheme::sheet(QStringLiteral("color: %green700; font-weight: 600;")));
    }
}

// Returns the raw field texts, neither trimmed nor parsed, plus the id of the chosen bay. With no
// bay selected currentData() is invalid and becomes an empty string. An unknown key gives a
// default LineInput.
GreenIntake::LineInput HubGreenReceptionDialog::input(const QString &lineKey) const
{
    const auto found = m_fields.constFind(lineKey);
    if (found == m_fields.constEnd())
        return {};
    return {found->weight->text(), found->bags->text(), found->bay->currentData().toString()};
}

QString HubGreenReceptionDialog::varianceText(const QString &lineKey) const
{
    // The first label can answer for the key because updateVariance() writes the same text to all
    // of its labels. isHidden() is used since it reflects the label's own hide or show;
    // isVisible() would also be false while the dialog itself is not on screen.
    const auto found = m_fields.constFind(lineKey);
    if (found == m_fields.constEnd() || found->variance.isEmpty() || found->variance.first()->isHidden())
        return QString();
    return found->variance.first()->text();
}

// Joins the typed note and the seal checkbox into one result. confirmReceipt() does not look at
// the checkbox, so a caller that needs the seal state has to take it from here.
std::optional<QString> HubGreenReceptionDialog::notes() const
{
    return GreenIntake::receiptNotes(m_notes->text(), m_seal->isChecked());
}

// Checks the shared inputs against the manifest lines and closes the dialog only if the check
// passes. A refusal keeps the dialog open with its entries and shows the reason as a warning.
void HubGreenReceptionDialog::confirmReceipt()
{
    if (m_submitting)
        return;
    m_submitting = true;
    receptionBusy(m_confirm, m_confirmSpinner, m_confirmIcon, true);
    QHash<QString, GreenIntake::LineInput> inputs;
    // Yields one input per key, so a manifest with three lines of which two share a key passes
    // three lines but two inputs to the check.
    for (auto it = m_fields.constBegin(); it != m_fields.constEnd(); ++it)
        inputs.insert(it.key(), input(it.key()));
    const GreenIntake::ReceiptCheck check = GreenIntake::confirmReceipt(m_lines, inputs);
    if (!check.ok()) {
        // Both the flag and the button have to be reset here. With m_submitting left true, the
        // next click would return at the top of the method.
        m_submitting = false;
        receptionBusy(m_confirm, m_confirmSpinner, m_confirmIcon, false);
        AppSnackBar::showToned(this, check.refusal, AppSnackBar::Tone::warning, std::chrono::milliseconds(4000),
                               QStringLiteral("greenReceptionSnack"));
        return;
    }
    // Stored before accept(), so whoever reacts to the dialog closing finds the lines in place.
    // m_submitting stays true on this path, which keeps a further click from confirming twice.
    m_received = check.receivedLines;
    accept();
}

// The width is the window's width less 48 pixels, held between 200 and 480. A window 400 wide
// gives 352, one 1280 wide gives 480, and one 220 wide gives 200 instead of 172. Without a context
// the width is 480.
CreateStorageBayDialog::CreateStorageBayDialog(AppState &state, QString facilityId, QWidget *context)
    // An alert dialog at any width, never wider than its window leaves room for.
    : ModalDialog(context, receptionForm(receptionOptions(QStringLiteral("Add Storage Bay / Bin"),
                                                          QStringLiteral("Register a storage bay, rack, or silo location in "
                                                                         "this marketing warehouse."),
                                                          context && context->window()
                                                              ? qBound(200, context->window()->width() - 48, 480)
                                                              : 480),
                                         true))
    , m_state(state)
    , m_facilityId(std::move(facilityId))
{
    setObjectName(QStringLiteral("createStorageBayDialog"));
    options().titleIcon = QStringLiteral("warehouse");
    auto *column = Kit::column(this, {sideMargin(), 0, sideMargin(), 4});
    // Adds caption, input and a hidden error line as one group. `error` is a reference to the
    // member pointer, so the label created here is the one registerBay() later shows or hides.
    auto field = [column](const QString &caption, QLineEdit *edit, QLabel *&error) {
        auto *label = new QLabel(caption);
        label->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate600; font-size: 12px;")));
        column->addWidget(label);
        column->addWidget(edit);
        error = new QLabel;
        error->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %red700; font-size: 12px;")));
        error->hide();
        column->addWidget(error);
    };
    m_code = new QLineEdit;
    m_code->setObjectName(QStringLiteral("bayCode"));
    m_code->setPlaceholderText(QStringLiteral("e.g. BAY-A1, RACK-04, MAIN"));
    // Just a hint for on-screen keyboards; lower case can still be typed. The upper case of the
    // stored code comes from registerBay().
    m_code->setInputMethodHints(Qt::ImhUppercaseOnly);
    field(QStringLiteral("Bay / Bin Code *"), m_code, m_codeError);
    m_capacity = new AffixLineEdit(QString(), QStringLiteral("kg"));
    m_capacity->setText(QStringLiteral("50000"));
    m_capacity->setObjectName(QStringLiteral("bayCapacity"));
    m_capacity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field(QStringLiteral("Rated Capacity (kg) *"), m_capacity, m_capacityError);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelBay"));
    AppTheme::setRole(cancel, AppTheme::Role::textButton);
    connect(cancel, &QPushButton::clicked, this, &ModalDialog::reject);
    m_register = new QPushButton(QStringLiteral("Register Bay"));
    m_register->setObjectName(QStringLiteral("registerBay"));
    m_registerSpinner = new BusyIndicator(16, m_register, Qt::white);
    m_registerSpinner->setObjectName(QStringLiteral("registerBaySpinner"));
    m_registerSpinner->hide();
    connect(m_register, &QPushButton::clicked, this, &CreateStorageBayDialog::registerBay);
    column->addWidget(actionRow({cancel, m_register}));
}

void CreateStorageBayDialog::showSaving(bool saving)
{
    // While the bay is saved the control rests and shows its small progress indicator.
    m_register->setEnabled(!saving);
    // The caption is cleared so that the spinner can sit in the middle of the button without
    // covering text. For a button 120 by 36 that is position 52, 10.
    m_register->setText(saving ? QString() : QStringLiteral("Register Bay"));
    m_registerSpinner->move((m_register->width() - 16) / 2, (m_register->height() - 16) / 2);
    m_registerSpinner->setVisible(saving);
}

// Validates both fields, then starts the save and returns while it is still running. The dialog
// stays open until the save has succeeded.
void CreateStorageBayDialog::registerBay()
{
    if (m_saving)
        return;
    // The code is normalised before the check: " bay-a1 " becomes "BAY-A1", and blanks alone count
    // as empty.
    const QString code = m_code->text().trimmed().toUpper();
    const auto capacity = IntakeNumbers::parseDecimal(m_capacity->text().trimmed());
    // Both messages are worked out on each click before the early return, so two bad fields are
    // reported together and a corrected one loses its message. A capacity that does not parse, is
    // zero or is negative is refused.
    m_codeError->setText(QStringLiteral("Enter bay code"));
    m_codeError->setVisible(code.isEmpty());
    m_capacityError->setText(QStringLiteral("Enter valid capacity"));
    m_capacityError->setVisible(!capacity || *capacity <= 0);
    if (code.isEmpty() || !capacity || *capacity <= 0)
        return;
    m_saving = true;
    showSaving(true);
    // The lambda captures nothing and takes its data by value, since it is destroyed when
    // registerBay() returns while the coroutine still runs; parameters are kept in the coroutine's
    // frame, captures would not be. The returned task is dropped, as a QCoro coroutine starts at
    // once and goes on without it. AppState is held by plain pointer and must outlive the save.
    auto run = [](QPointer<CreateStorageBayDialog> dialog, AppState *state, QString facilityId, QString bayCode,
                  double kg) -> QCoro::Task<> {
        std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
            co_await state->createReceiptStorageLocation(facilityId, bayCode, kg);
        });
        // The dialog may have been destroyed during the wait. Its members are then out of reach
        // and the outcome, good or bad, is not reported.
        if (!dialog)
            co_return;
        if (failure) {
            // Releases the dialog for another attempt with the typed values still in the fields.
            // The message appears over the dialog itself, because it stays open.
            dialog->m_saving = false;
            dialog->showSaving(false);
            AppSnackBar::showToned(dialog, QStringLiteral("Error registering storage bay: ") + DryMillErrorText::shown(failure),
                                   AppSnackBar::Tone::error, std::chrono::milliseconds(4000), QStringLiteral("storageBaySnack"));
            co_return;
        }
        // Fetched before accept(), because the dialog may not survive closing. The guarded pointer
        // covers the case that closing takes the context widget with it; `bayCode` belongs to the
        // coroutine and remains valid for the message.
        QPointer<QWidget> context = dialog->context();
        dialog->accept();
        if (context)
            AppSnackBar::showToned(context, QStringLiteral("Storage bay ") + bayCode + QStringLiteral(" registered successfully."),
                                   AppSnackBar::Tone::neutral, std::chrono::milliseconds(4000),
                                   QStringLiteral("storageBaySnack"));
    };
    run(QPointer<CreateStorageBayDialog>(this), &m_state, m_facilityId, code, *capacity);
}

namespace {

// Falls back in two steps: the waybill number, then the dispatch id, then the word "Waybill". A
// row without a number but with dispatch id D-17 is titled "D-17".
QString manifestTitle(const QVariantMap &row)
{
    const QString title = GreenIntake::text(row, QStringLiteral("waybill_number"));
    return title.isEmpty() ? receptionOr(row, "dispatch_id", QStringLiteral("Waybill")) : title;
}

} // namespace

// Gathers the label and value pairs in m_rows first and then draws them in that order. Master
// manifest, truck position and QR token are left out when the row has none; the other rows stay,
// with a dash or a default name for a missing text.
ManifestInspectorDialog::ManifestInspectorDialog(const QVariantMap &row, bool wide, std::function<void()> proceed,
                                                 QWidget *context)
    : ModalDialog(context,
                  receptionForm(receptionOptions(manifestTitle(row), QStringLiteral("Green Coffee Consignment Manifest"), 580), wide))
{
    setObjectName(QStringLiteral("manifestInspectorDialog"));
    options().desktopMaxHeight = receptionHeightShare(context, 650);
    auto *column = Kit::column(this, {sideMargin(), 0, sideMargin(), 4}, 8);

    const QString master = GreenIntake::text(row, QStringLiteral("master_manifest_number"));
    if (!master.isEmpty())
        m_rows.append({QStringLiteral("Master manifest"), master});
    // An empty optional means the row has no truck label to show, so the entry is skipped.
    if (const auto truck = formatTruckManifestLabel(row))
        m_rows.append({QStringLiteral("Truck in shipment"), *truck});
    m_rows.append({QStringLiteral("Origin Facility"), receptionOr(row, "origin_facility_name", QStringLiteral("Origin Mill"))});
    m_rows.append({QStringLiteral("Truck Registration"), receptionOr(row, "truck_number", QStringLiteral("—"))});
    m_rows.append({QStringLiteral("Driver"), receptionOr(row, "driver_name", QStringLiteral("—")) + QStringLiteral(" · ")
                                                 + receptionOr(row, "driver_phone", QStringLiteral("—"))});
    m_rows.append({QStringLiteral("Security Seal Number"), receptionOr(row, "seal_number", QStringLiteral("—"))});
    m_rows.append({QStringLiteral("Dispatched Net Weight"),
                   GreenIntake::fixed(GreenIntake::weightOf(row, QStringLiteral("total_weight_kg")), 1) + QStringLiteral(" kg (")
                       + QString::number(GreenIntake::wholeOf(row, QStringLiteral("total_bags"))) + QStringLiteral(" bags)")});
    if (GreenIntake::text(row, QStringLiteral("qr_token")).size() > 0)
        m_rows.append({QStringLiteral("Security QR Token"), GreenIntake::text(row, QStringLiteral("qr_token"))});
    // Draws every collected pair alike, so a further entry needs just an append above. The fixed
    // caption width lines up the values, and long texts on either side wrap.
    for (const auto &[label, value] : m_rows) {
        auto *line = new QHBoxLayout;
        auto *caption = new QLabel(label);
        caption->setFixedWidth(120);
        caption->setWordWrap(true);
        caption->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate500;")));
        auto *text = new QLabel(value);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setStyleSheet(AppTheme::sheet(QStringLiteral("font-weight: 600; color: %slate900;")));
        line->addWidget(caption, 0, Qt::AlignTop);
        line->addWidget(text, 1);
        column->addLayout(line);
    }
    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("closeManifest"));
    AppTheme::setRole(close, AppTheme::Role::textButton);
    connect(close, &QPushButton::clicked, this, &ModalDialog::reject);
    auto *go = new QPushButton(QStringLiteral("Proceed to Intake"));
    go->setObjectName(QStringLiteral("proceedToIntake"));
    // Closes this dialog before calling `proceed`, so whatever the callback opens does not stack
    // on top of the inspector. The callback is copied into the connection and may be empty, in
    // which case the button simply closes. Close goes through reject() and does not run it.
    connect(go, &QPushButton::clicked, this, [this, proceed] {
        accept();
        if (proceed)
            proceed();
    });
    column->addWidget(actionRow({close, go}));
}
