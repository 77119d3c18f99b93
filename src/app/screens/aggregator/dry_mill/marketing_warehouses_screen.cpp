/*
 * Lists an organisation's marketing warehouses as cards with counts, a search and a mode filter,
 * and registers new ones through a modal form. Data takes one path: reload() starts the page load
 * with the current query, and render() rebuilds the tiles and cards from the loaded rows. Changes
 * of application state, filter or window width go straight to render() and reuse those rows, while
 * a new search text, a registration or a facility switch fetches again. Both classes do their
 * network work in coroutines, which check that their widget still exists after each wait before
 * touching it.
 */
#include "screens/aggregator/dry_mill/marketing_warehouses_screen.h"
#include "theme/palette.h"
#include "widgets/flow_layout.h"

#include "navigation/leaving_top_bar.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/aggregator/dry_mill/dry_mill_directory_widgets.h"
#include "screens/aggregator/dry_mill/dry_mill_error_text.h"
#include "services/app_state.h"
#include "services/intake/intake_errors.h"
#include "theme/app_theme.h"
#include "utils/awaited.h"
#include "widgets/affix_line_edit.h"
#include "widgets/busy_indicator.h"
#include "widgets/facility_picker_flow.h"
#include "widgets/kit/kit.h"
#include "widgets/page_load.h"
#include "widgets/page_state_stack.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/shell/responsive_content_wrapper.h"
#include "widgets/toast_widget.h"

#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <tuple>

namespace {

// The width from which cards, tiles and hero use their wide layout: 768 px counts as wide, 767 px
// as narrow.
constexpr int kWarehouseWideWindow = 768;
constexpr int kRegistrationMaxWidth = 620;

// The page's wide layout: a window of 768 px and more.
bool inWideWindow(const QWidget *page)
{
    // Measures the top-level window and not the page itself, so a page squeezed by a side panel
    // still follows the window's layout.
    return page->window()->width() >= kWarehouseWideWindow;
}

// Reads one column of a row as text. The fallback covers a missing key and a null value only: a
// column that is present but holds an empty string comes back empty, so callers that care test for
// that themselves.
QString warehouseText(const QVariantMap &row, const char *key, const QString &fallback = QString())
{
    const QVariant value = row.value(QString::fromLatin1(key));
    if (!value.isValid() || value.isNull())
        return fallback;
    return value.toString();
}

QLabel *warehouseFieldError(const QString &objectName)
{
    auto *label = new QLabel;
    label->setObjectName(objectName);
    label->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %red600; font-size: 12px;")));
    // Hidden from the start so that it takes no room in its column until a check fails. The label
    // has no parent yet; the layout it is added to gives it one.
    label->hide();
    return label;
}

// Passing nullopt both clears the text and hides the label, so the same call removes an old
// message once the field has been corrected.
void warehouseShowError(QLabel *label, const std::optional<QString> &error)
{
    label->setText(error.value_or(QString()));
    label->setVisible(error.has_value());
}

QPushButton *warehouseFilled(const QString &caption, const QString &objectName)
{
    auto *button = new QPushButton(caption);
    button->setObjectName(objectName);
    button->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: %teal700; color: white; border: none; border-radius: 8px; "
                                         "padding: 0 16px; font-weight: 600; } QPushButton:disabled { background: %slate400; }")));
    return button;
}

QWidget *warehouseSection(const QString &title, const QString &subtitle)
{
    auto *box = new QWidget;
    auto *column = Kit::column(box, {0, 8, 0, 0}, 2);
    column->addWidget(DryMillDirectory::text(title.toUpper(), AppTheme::sheet(QStringLiteral("color: %teal700; font-size: 12px; font-weight: 800;"))));
    column->addWidget(DryMillDirectory::text(subtitle, AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 12px;"))));
    return box;
}

QLineEdit *warehouseField(const QString &objectName, const QString &hint)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    return edit;
}

QLabel *warehouseNote(const QString &text)
{
    return DryMillDirectory::text(text, AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 11px;")));
}

// A field with its label above it, and under it its note and its check's message, when it
// has them.
QWidget *warehouseFieldGroup(const QString &label, QWidget *field, QLabel *note, QLabel *error)
{
    auto *group = new QWidget;
    auto *column = Kit::column(group, {0, 0, 0, 0}, 4);
    column->addWidget(new QLabel(label));
    column->addWidget(field);
    // Either pointer may be null and is then skipped. The order of the pair keeps the note
    // directly under the field and the error below it.
    for (QLabel *under : {note, error})
        if (under)
            column->addWidget(under);
    return group;
}

} // namespace

// ---- MarketingWarehouseRegistrationDialog ----

std::optional<QString> MarketingWarehouseRegistrationDialog::nameError(const QString &text)
{
    // Counts characters after trimming, so "  ab  " has two and is refused, while "Abc" is just
    // long enough.
    if (text.trimmed().size() < 3)
        return QStringLiteral("Enter a valid name (min 3 characters)");
    return std::nullopt;
}

std::optional<QString> MarketingWarehouseRegistrationDialog::bayCodeError(const QString &text)
{
    // A code made only of spaces is refused as well, since submit() would trim it down to nothing.
    if (text.trimmed().isEmpty())
        return QStringLiteral("Required (e.g. MAIN)");
    return std::nullopt;
}

std::optional<QString> MarketingWarehouseRegistrationDialog::capacityError(const QString &text)
{
    bool ok = false;
    const double kg = text.trimmed().toDouble(&ok);
    // The field's validator lets an empty text or a lone "." through while typing; neither
    // converts, so both end here. Writing the test as !(kg > 0) refuses 0 and negative numbers and
    // also NaN, for which kg <= 0 would be false.
    if (!ok || !(kg > 0))
        return QStringLiteral("Enter valid kg");
    return std::nullopt;
}

namespace {

// A free function because the result goes to the base class constructor, which runs before any
// member of the dialog exists.
ResponsiveModalOptions registrationOptions()
{
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(
        QStringLiteral("Register Marketing Warehouse"), QStringLiteral("warehouse"), kRegistrationMaxWidth);
    options.subtitle = QStringLiteral("Post-milling green coffee custody and export stock repository");
    // A tap outside does not close the form.
    options.isDismissible = false;
    return options;
}

} // namespace

// Builds the fields and the action row first, then chooses the arrangement and the starting mode,
// since both of those steps reach into layouts and cards made on the way. The context may be null
// as far as the width estimate at the end is concerned.
MarketingWarehouseRegistrationDialog::MarketingWarehouseRegistrationDialog(AppState &state, QWidget *context)
    : ModalDialog(context, registrationOptions())
    , m_state(state)
{
    setObjectName(QStringLiteral("registerWarehouseDialog"));
    auto *outer = Kit::column(this, {sideMargin(), 0, sideMargin(), 4}, 8);

    // The fields scroll in the modal's body between its header and the actions when the
    // window is too short.
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("registrationBody"));
    auto *column = Kit::column(m_body, {0, 0, 0, 0}, 8);
    outer->addWidget(m_body, 1);
    column->addWidget(DryMillDirectory::text(QStringLiteral("Marketing warehouses hold graded parchment/clean green coffee ready for "
                                                    "auctions, direct trade contracts, and containerization."),
                                     AppTheme::sheet(QStringLiteral("background: %teal50; color: %teal800; border-radius: 8px; padding: 8px;"))));

    column->addWidget(warehouseSection(QStringLiteral("Facility Identity & Mode"),
                                       QStringLiteral("Warehouse name and ownership classification")));
    m_name = warehouseField(QStringLiteral("warehouseName"), QStringLiteral("e.g. Nairobi Coffee Exchange Depot"));
    m_nameError = warehouseFieldError(QStringLiteral("warehouseNameError"));
    column->addWidget(warehouseFieldGroup(QStringLiteral("Warehouse Name *"), m_name, nullptr, m_nameError));
    column->addWidget(new QLabel(QStringLiteral("FACILITY CUSTODY TYPE *")));
    // A plain QBoxLayout, as are the location, storage and action layouts, because
    // arrangeForWidth() turns its direction later; QHBoxLayout would state a direction that does
    // not last.
    m_modes = new QBoxLayout(QBoxLayout::LeftToRight);
    const std::tuple<const char *, const char *, const char *> modeCards[] = {
        {"owned", "Directly Owned", "Company / cooperative owned facility"},
        {"leased", "Leased / Third-Party", "Commercial rented godown / store"},
    };
    // The position in modeCards becomes the index in m_modeCards, and setOperatingMode() relies on
    // 0 being "owned" and 1 being "leased". Reordering the table means changing that method too.
    for (int i = 0; i < 2; ++i) {
        const auto &[value, title, subtitle] = modeCards[i];
        auto *card = new QPushButton;
        card->setObjectName(QStringLiteral("mode_") + QString::fromLatin1(value));
        card->setCheckable(true);
        card->setStyleSheet(AppTheme::sheet(QStringLiteral(
            "QPushButton { background: white; border: 1px solid %slate300; border-radius: 10px; padding: 0; }"
            "QPushButton:checked { background: %teal50; border: 2px solid %teal700; }")));
        auto *texts = Kit::column(card, {12, 8, 12, 8}, 2);
        texts->addWidget(DryMillDirectory::text(QString::fromLatin1(title), AppTheme::sheet(QStringLiteral("color: %slate900; font-weight: 700;"))));
        texts->addWidget(DryMillDirectory::text(QString::fromLatin1(subtitle), AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 12px;"))));
        // As tall as its words at the card's width.
        card->setMinimumHeight(68);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        card->setSizePolicy(policy);
        // An own copy for the lambda to capture, since the slot runs long after modeCards and its
        // bindings have gone out of scope.
        const QString mode = QString::fromLatin1(value);
        // Clicking a checkable button flips its state before clicked is emitted.
        // setOperatingMode() then sets both cards again, so a click on the chosen card leaves it
        // chosen and exactly one stays checked.
        connect(card, &QPushButton::clicked, this, [this, mode] { setOperatingMode(mode); });
        m_modes->addWidget(card, 1);
        m_modeCards[i] = card;
    }
    column->addLayout(m_modes);

    column->addWidget(warehouseSection(QStringLiteral("Location & Address"),
                                       QStringLiteral("Regional administrative zone & physical site access")));
    m_county = warehouseField(QStringLiteral("warehouseCounty"), QStringLiteral("e.g. Nairobi"));
    m_street = warehouseField(QStringLiteral("warehouseStreet"), QStringLiteral("e.g. Industrial Park Rd, Plot 2B"));
    m_location = new QBoxLayout(QBoxLayout::LeftToRight);
    // The stretch factors split a row 2 to 3: of 500 px left after spacing, the county gets 200
    // and the street address 300.
    m_location->addWidget(warehouseFieldGroup(QStringLiteral("County / Region"), m_county, nullptr, nullptr), 2);
    m_location->addWidget(warehouseFieldGroup(QStringLiteral("Street / Physical Address"), m_street, nullptr, nullptr), 3);
    column->addLayout(m_location);

    column->addWidget(warehouseSection(QStringLiteral("Default Storage Configuration"),
                                       QStringLiteral("Initial storage bin/bay and rated holding capacity")));
    m_bay = warehouseField(QStringLiteral("bayCode"), QStringLiteral("MAIN"));
    // Filled in as real text and not merely as a placeholder, so a form left untouched here passes
    // bayCodeError(). The capacity below starts at 50000 in the same way.
    m_bay->setText(QStringLiteral("MAIN"));
    // An input method hint speaks to on-screen keyboards. The typed text is not converted
    // afterwards: submit() trims the code but keeps its case.
    m_bay->setInputMethodHints(Qt::ImhUppercaseOnly);
    m_capacity = new AffixLineEdit(QString(), QStringLiteral("kg"));
    m_capacity->setObjectName(QStringLiteral("bayCapacity"));
    m_capacity->setPlaceholderText(QStringLiteral("50000"));
    m_capacity->setText(QStringLiteral("50000"));
    m_capacity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Only a run of digits with at most one decimal point can be typed.
    m_capacity->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*\\.?\\d*")), m_capacity));
    m_bayError = warehouseFieldError(QStringLiteral("bayCodeError"));
    m_capacityError = warehouseFieldError(QStringLiteral("capacityError"));
    m_storage = new QBoxLayout(QBoxLayout::LeftToRight);
    m_storage->addWidget(warehouseFieldGroup(QStringLiteral("Default Bay / Bin Code *"), m_bay,
                                             warehouseNote(QStringLiteral("Primary internal storage code")), m_bayError),
                         1);
    m_storage->addWidget(warehouseFieldGroup(QStringLiteral("Rated Capacity *"), m_capacity,
                                             warehouseNote(QStringLiteral("Max storage load in kg")), m_capacityError),
                         1);
    column->addLayout(m_storage);

    // Added to the outer layout and not to m_body, which keeps the buttons reachable while the
    // fields scroll.
    auto *actionBar = new QWidget;
    actionBar->setObjectName(QStringLiteral("registrationActions"));
    m_actions = new QBoxLayout(QBoxLayout::LeftToRight, actionBar);
    m_actions->setContentsMargins(0, 0, 0, 0);
    // The modal's action row, under the scrolling fields; a refusal's snack bar sits above
    // it, never over it.
    ResponsiveModal::markActions(actionBar);
    ToastWidget::keepClear(actionBar);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("cancelRegistration"));
    // The action row reads as every modal's: a text "Cancel" before the one filled action.
    AppTheme::setRole(m_cancel, AppTheme::Role::textButton);
    connect(m_cancel, &QPushButton::clicked, this, &MarketingWarehouseRegistrationDialog::reject);
    m_register = new QPushButton(QStringLiteral("Register Warehouse"));
    m_register->setObjectName(QStringLiteral("submitWarehouse"));
    m_register->setDefault(true);
    // A child of the button but in no layout, which is why showRegisterBusy() has to position it
    // by hand.
    m_registerSpinner = new BusyIndicator(16, m_register, Qt::white);
    m_registerSpinner->setObjectName(QStringLiteral("registerWarehouseSpinner"));
    m_registerSpinner->hide();
    // The returned task is dropped on purpose: the coroutine runs on by itself, and submit()
    // handles its own failures, so nobody needs to await it.
    connect(m_register, &QPushButton::clicked, this, [this] { submit(); });
    outer->addWidget(actionBar);
    // Until it stands in its modal, the form is arranged for the width it will open at.
    const QWidget *window = context ? context->window() : nullptr;
    const int windowWidth = window ? window->width() : kRegistrationMaxWidth;
    // As a dialog the form leaves 48 px of the window free and stays between 200 and 620 px. A
    // 1280 px window gives min(620, 1232) = 620, a 400 px window gives 352. In its other forms it
    // is taken to be as wide as the window.
    const int opening = form() == ResponsiveModal::Form::dialog ? qMin(kRegistrationMaxWidth, qMax(200, windowWidth - 48))
                                                                 : windowWidth;
    // Takes off the side margins exactly as resizeEvent() does, so the first real resize to the
    // estimated width changes nothing.
    arrangeForWidth(opening - outer->contentsMargins().left() - outer->contentsMargins().right());
    // Preselects a mode, so m_mode is never empty on submission and validate() has no need to
    // check it.
    setOperatingMode(QStringLiteral("owned"));
}

void MarketingWarehouseRegistrationDialog::arrangeForWidth(int available)
{
    // Each pair stands side by side from its own width, else one above the other.
    m_modes->setDirection(available >= 280 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // The thresholds differ because the contents need different room. At 400 px the mode cards,
    // the storage fields and the actions stand in rows, while county and street are stacked.
    m_location->setDirection(available >= 420 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_storage->setDirection(available >= 360 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    const bool actionsInRow = available >= 360;
    // Resizing calls this often, so the buttons are laid out again only when the choice flips. The
    // count() test forces the first pass, when m_actionsInRow may already equal the wanted value
    // although the layout is still empty.
    if (m_actionsInRow != actionsInRow || m_actions->count() == 0)
        arrangeActions(actionsInRow);
}

// Empties the action layout and fills it again. Turning the direction alone would not do, because
// the two arrangements differ in button order and only the row has a leading stretch.
void MarketingWarehouseRegistrationDialog::arrangeActions(bool inRow)
{
    m_actionsInRow = inRow;
    // Deleting a layout item does not delete the widget it manages. The two buttons therefore
    // survive and can be added again below, while the stretch is really gone.
    while (QLayoutItem *item = m_actions->takeAt(0))
        delete item;
    if (inRow) {
        // At the end of the row: Cancel, then the registration.
        m_actions->setDirection(QBoxLayout::LeftToRight);
        m_actions->addStretch(1);
        m_actions->addWidget(m_cancel);
        m_actions->addWidget(m_register);
    } else {
        // Stacked, the registration on top.
        m_actions->setDirection(QBoxLayout::TopToBottom);
        m_actions->addWidget(m_register);
        m_actions->addWidget(m_cancel);
    }
}

void MarketingWarehouseRegistrationDialog::resizeEvent(QResizeEvent *event)
{
    ModalDialog::resizeEvent(event);
    // The margins are read from the outer layout, which the constructor sets before anything else
    // is built.
    const QMargins margins = layout()->contentsMargins();
    arrangeForWidth(width() - margins.left() - margins.right());
}

void MarketingWarehouseRegistrationDialog::showRegisterBusy(bool busy)
{
    // The small spinner stands in front of "Registering Facility…" while the call runs.
    m_registerSpinner->setVisible(busy);
    if (busy) {
        // Measures the caption currently on the button, so submit() has to set the busy text
        // before calling this. With a 300 px button and a 160 px text the spinner goes to (300 -
        // 160) / 2 - 24 = 46; being 16 px wide it ends at 62, 8 px before the text. The minimum of
        // 8 keeps it inside a tight button.
        const int text = m_register->fontMetrics().horizontalAdvance(m_register->text());
        m_registerSpinner->move(qMax(8, (m_register->width() - text) / 2 - 24), (m_register->height() - 16) / 2);
    }
}

// The one place where the mode changes. It stores the value that submit() sends and brings both
// cards into line with it, whatever a click has just done to their checked state.
void MarketingWarehouseRegistrationDialog::setOperatingMode(const QString &mode)
{
    m_mode = mode;
    m_modeCards[0]->setChecked(mode == QLatin1String("owned"));
    m_modeCards[1]->setChecked(mode == QLatin1String("leased"));
}

// Cancel is connected here too. submit() sets the flag before its wait and clears it afterwards,
// so a form whose call failed can be closed again.
void MarketingWarehouseRegistrationDialog::reject()
{
    // Escape closes the form like its close control, never while it submits.
    if (!m_submitting)
        ModalDialog::reject();
}

bool MarketingWarehouseRegistrationDialog::validate()
{
    // All three checks run before any result is used, so each wrong field shows its message at
    // once. Joining the calls with && would stop at the first error and leave old messages
    // standing on the others.
    const auto name = nameError(m_name->text());
    const auto bay = bayCodeError(m_bay->text());
    const auto capacity = capacityError(m_capacity->text());
    warehouseShowError(m_nameError, name);
    warehouseShowError(m_bayError, bay);
    warehouseShowError(m_capacityError, capacity);
    return !name && !bay && !capacity;
}

// Validates, locks the form, sends the registration and unlocks the form again. On failure the
// form stays open with its contents for another try; on success it is accepted, which
// registerWarehouse() answers with a message and a reload.
QCoro::Task<> MarketingWarehouseRegistrationDialog::submit()
{
    // The flag is tested first, so a second trigger during a running call neither sends again nor
    // touches the error labels.
    if (m_submitting || !validate())
        co_return;
    // The dialog can be destroyed while the call is running. This pointer then becomes null, which
    // the check after the wait depends on.
    QPointer<MarketingWarehouseRegistrationDialog> self(this);
    // Kept as a local so that the lambda below works without going through this.
    AppState *state = &m_state;
    m_submitting = true;
    if (modal())
        modal()->setLocked(true);
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{m_cancel, m_register})
        b->setEnabled(false);
    m_register->setText(QStringLiteral("Registering Facility…"));
    showRegisterBusy(true);
    // The values are copied before the coroutine suspends. The lambda captures these locals by
    // reference, which works because they live in the coroutine's frame until the wait is over,
    // and later edits in the fields cannot change what is sent.
    const QString name = m_name->text().trimmed();
    const QString county = m_county->text().trimmed();
    const QString street = m_street->text().trimmed();
    const QString bay = m_bay->text().trimmed();
    // Needs no ok flag: validate() has just accepted the same text with the same trim and
    // conversion.
    const double capacity = m_capacity->text().trimmed().toDouble();
    const QString mode = m_mode;
    // An exception is handed back as a value, null on success, instead of being thrown here. The
    // clean-up below therefore runs the same way for both outcomes.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await state->registerMarketingWarehouse(name, county, mode, street, bay, capacity);
    });
    if (!self)
        co_return;
    // Undoes each step of the locking above before the outcome is looked at. The flag and the
    // modal's lock are cleared before accept() or the failure message, so the form can close or be
    // used again.
    m_submitting = false;
    if (modal())
        modal()->setLocked(false);
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{m_cancel, m_register})
        b->setEnabled(true);
    m_register->setText(QStringLiteral("Register Warehouse"));
    showRegisterBusy(false);
    if (failure) {
        // The query error's message, code, details and hint go to the log with it.
        IntakeErrors::log(QStringLiteral("MarketingWarehousesScreen.register"), failure);
        FacilityPickerFlow::showFailure(this, IntakeErrors::userMessage(failure));
        co_return;
    }
    // Ends the dialog with the Accepted result, the only one on which the screen reloads its list.
    accept();
}

// ---- MarketingWarehousesScreen ----

MarketingWarehousesScreen::MarketingWarehousesScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_load(new PageLoad<QList<QVariantMap>>(this))
{
    // Builds all widgets first, then connects the state listener and the page load, and starts the
    // first load last. render() uses the hero, the tile grid, the count label and the list, so
    // these must exist before anything can trigger it.
    setObjectName(QStringLiteral("MarketingWarehousesScreen"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    QFrame *bar = leavingTopBar(QStringLiteral("Marketing Warehouses"), this).bar;
    QToolButton *switchButton =
        DryMillDirectory::barAction(QStringLiteral("swap"), QStringLiteral("Switch facility"), QStringLiteral("switchFacility"), bar);
    connect(switchButton, &QToolButton::clicked, this, [this] {
        // This coroutine lambda captures nothing and gets what it needs as parameters. Captures
        // live in the lambda object, which is gone when the click handler returns, whereas
        // parameters are copied into the coroutine's frame and survive the wait.
        auto run = [](QPointer<MarketingWarehousesScreen> screen, AppState *state) -> QCoro::Task<> {
            const bool switched = co_await FacilityPickerFlow::switchActiveFacilityViaPicker(
                screen.data(), *state, QStringLiteral("Switch to mill or hub"), true);
            // The screen may have been closed while the picker was open, so the pointer is tested
            // again before the reload.
            if (switched && screen)
                screen->reload();
        };
        run(QPointer<MarketingWarehousesScreen>(this), &m_state);
    });
    bar->layout()->addWidget(switchButton);
    column->addWidget(bar);

    m_pages = new PageStateStack(QStringLiteral("warehouses"), this);
    m_pages->setObjectName(QStringLiteral("warehousePages"));

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("warehousesScroll"));
    PullToRefresh::attach(scroll, [this] { return reload(); });
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("warehousesContent"));
    auto *content = Kit::column(page, {0, 0, 0, 0}, 14);

    m_hero = new QWidget;
    auto *hero = Kit::row(m_hero, {0, 0, 0, 0});
    auto *heroTexts = new QVBoxLayout;
    heroTexts->addWidget(DryMillDirectory::text(QStringLiteral("Marketing & Green Coffee Warehouses"),
                                        AppTheme::sheet(QStringLiteral("font-size: 19px; font-weight: 800; color: %slate900;"))));
    heroTexts->addWidget(DryMillDirectory::text(QStringLiteral("Post-milling green coffee custody, moisture stabilization, and pre-export "
                                                       "inventory."),
                                        AppTheme::sheet(QStringLiteral("color: %slate500;"))));
    hero->addLayout(heroTexts, 1);
    // render() looks this button up by its object name to show, hide and align it, so the name has
    // to be changed in both places or in neither.
    QPushButton *registerButton = warehouseFilled(QStringLiteral("Register Warehouse"), QStringLiteral("registerWarehouse"));
    connect(registerButton, &QPushButton::clicked, this, [this] { registerWarehouse(); });
    hero->addWidget(registerButton, 0, Qt::AlignTop);
    content->addWidget(m_hero);

    m_tileBox = new QWidget;
    m_tiles = new QGridLayout(m_tileBox);
    m_tiles->setContentsMargins(0, 0, 0, 0);
    m_tiles->setSpacing(12);
    content->addWidget(m_tileBox);

    auto *searchRow = new QHBoxLayout;
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("warehouseSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search warehouses by name, county, or location…"));
    m_search->setClearButtonEnabled(true);
    // Runs on each keystroke and also for the clear button, which sends an empty text and so
    // brings back the unsearched list.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { setQuery(text); });
    searchRow->addWidget(m_search, 1);
    content->addLayout(searchRow);
    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("Filter:")));
    // The chip's index is cast straight to Filter, so the order of these captions has to match the
    // order of the enum's values.
    filterRow->addWidget(DryMillDirectory::chipRow({QStringLiteral("All"), QStringLiteral("Owned"), QStringLiteral("Leased")}, 0,
                                                   [this](int index) { setFilter(Filter(index)); }, QStringLiteral("mode")),
                         1);
    m_showing = DryMillDirectory::text(QString(), AppTheme::sheet(QStringLiteral("color: %slate500;")), QStringLiteral("showingCount"));
    m_showing->setWordWrap(false);
    filterRow->addWidget(m_showing);
    content->addLayout(filterRow);
    // Starts empty; render() fills it with cards or with the empty state.
    m_list = Kit::column(nullptr, 12);
    content->addLayout(m_list);
    content->addStretch(1);
    auto *wrapper = new ResponsiveContentWrapper(page, 1040, QMargins(20, 16, 20, 84));
    scroll->setWidget(wrapper);
    m_pages->setContent(scroll);
    column->addWidget(m_pages, 1);

    QPointer<MarketingWarehousesScreen> self(this);
    // A state change redraws the rows already loaded without fetching them again. That is enough
    // for what render() takes from the state: whether the user is a facility manager and which
    // facility is active.
    m_listener = m_state.addListener([self] {
        if (self)
            self->render();
    });
    // Connected before the first reload() below, so that load is followed like the later ones. The
    // callbacks cover trying again, drawing the rows and announcing the end of a load.
    m_pages->follow(m_load, {QStringLiteral("Failed to load marketing warehouses"), QStringLiteral("Try Again"),
                             [this] { reload(); }, [this] { render(); }, [this] { Q_EMIT loadFinished(); }});
    // The arrangement is reduced to 0 or 1, so windows of 900 and 1000 px count as the same one
    // and only the step across 768 px makes a difference.
    Kit::onArrangementChange(this, [this] { return int(inWideWindow(this)); }, [this] { render(); });
    reload();
}

MarketingWarehousesScreen::~MarketingWarehousesScreen()
{
    // The state outlives the screen, so without this the listener would stay registered there for
    // good, even though its guard pointer would keep it from drawing.
    m_state.removeListener(m_listener);
}

// Counts the rows by mode over the whole list it is given, before any filter. Rows with another
// mode or none count in the total only: of five rows with two owned, one leased and two without a
// mode, the result is 5, 2 and 1.
MarketingWarehousesScreen::Counts MarketingWarehousesScreen::counts(const QList<QVariantMap> &rows)
{
    Counts out;
    out.total = int(rows.size());
    for (const QVariantMap &row : rows) {
        const QString mode = cardMode(row);
        // The comparison yields a bool that adds 1 or 0.
        out.owned += mode == QLatin1String("owned");
        out.leased += mode == QLatin1String("leased");
    }
    return out;
}

// Filters rows already in memory and keeps their order. A row whose mode is neither owned nor
// leased appears only when the filter is all.
QList<QVariantMap> MarketingWarehousesScreen::shownRows(const QList<QVariantMap> &rows, Filter filter)
{
    if (filter == all)
        return rows;
    // With all handled above, whatever is not owned is treated as leased. A new filter value would
    // need its own branch here.
    const QLatin1String wanted = filter == owned ? QLatin1String("owned") : QLatin1String("leased");
    QList<QVariantMap> out;
    for (const QVariantMap &row : rows) {
        if (cardMode(row) == wanted)
            out.append(row);
    }
    return out;
}

// Brings the mode into one form for comparing, so " Owned " becomes "owned". A missing mode gives
// an empty string, which matches neither kind. The counts, the filter and the badges all go
// through here and therefore agree with each other.
QString MarketingWarehousesScreen::cardMode(const QVariantMap &row)
{
    return warehouseText(row, "operating_mode").trimmed().toLower();
}

// The message is worked out from the stored exception on each call, so it cannot lag behind the
// load's own state.
std::optional<QString> MarketingWarehousesScreen::loadError() const
{
    if (!m_load->error())
        return std::nullopt;
    return UserErrorText::classifyLoad(m_load->error(), QStringLiteral("Marketing warehouses")).getMessage();
}

bool MarketingWarehousesScreen::isLoading() const
{
    return m_load->isRunning();
}

const QList<QVariantMap> &MarketingWarehousesScreen::rows() const
{
    // A reference into the page load, not a copy; take a copy to keep the rows beyond the next
    // load.
    return m_load->value();
}

// Not a coroutine itself: it passes on the page load's task, which callers may await or drop. The
// loader captures the state pointer and a copy of the query, so it needs nothing from the screen
// once started, and text typed later affects only the next load.
QCoro::Task<> MarketingWarehousesScreen::reload()
{
    AppState *state = &m_state;
    const QString query = m_query;
    return m_load->start([state, query] { return state->listOrgMarketingWarehouses(query); });
}

void MarketingWarehousesScreen::setQuery(const QString &text)
{
    // The text is trimmed before it is stored, so surrounding spaces never reach the search.
    m_query = text.trimmed();
    reload();
}

// Unlike the search, the mode filter is applied to the loaded rows in render(), so changing it
// costs no request.
void MarketingWarehousesScreen::setFilter(Filter filter)
{
    m_filter = filter;
    render();
}

// Rebuilds the changing parts from the loaded rows: button visibility, hero direction, tiles,
// count and cards. It keeps nothing from the previous pass, so it can be called at any time and as
// often as needed.
void MarketingWarehousesScreen::render()
{
    // The state listener, the filter chips and a width change can all call this before rows have
    // arrived or after a failed load. There is nothing valid to draw then, so the page is left as
    // it is.
    if (m_load->status() != PageLoadBase::Status::succeeded)
        return;
    const bool manager = m_state.isFacilityManager;
    m_hero->findChild<QPushButton *>(QStringLiteral("registerWarehouse"))->setVisible(manager);

    const Counts c = counts(m_load->value());
    const bool wide = inWideWindow(this);
    // A narrow window puts the register button under the hero's texts, so the page is never
    // wider than its window.
    if (auto *hero = qobject_cast<QBoxLayout *>(m_hero->layout())) {
        hero->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        // The alignment changes with the direction. In a column an unaligned button would be
        // stretched across the full width, while left alignment keeps it at its own size.
        if (QPushButton *button = m_hero->findChild<QPushButton *>(QStringLiteral("registerWarehouse")))
            hero->setAlignment(button, wide ? Qt::AlignTop : Qt::AlignLeft);
    }
    const int columns = wide ? 4 : 2;
    Kit::clearLayout(m_tiles);
    const DryMillDirectory::Tile tiles[] = {
        {QStringLiteral("Total Warehouses"), QString::number(c.total), QColor(AppTheme::Palette::teal700), QStringLiteral("warehouse")},
        {QStringLiteral("Owned Stores"), QString::number(c.owned), QColor(AppTheme::Palette::green700), QStringLiteral("store")},
        {QStringLiteral("Leased Facilities"), QString::number(c.leased), QColor(AppTheme::Palette::blue700), QStringLiteral("handshake")},
        {QStringLiteral("Stock Type"), QStringLiteral("Green Coffee"), QColor(AppTheme::Palette::amber700), QStringLiteral("coffee")},
    };
    // The tiles are made anew each time, so both the figures and the number of columns are
    // current.
    for (int i = 0; i < 4; ++i) {
        QWidget *tile = DryMillDirectory::makeTile(tiles[i]);
        tile->setFixedHeight(74);
        // The last tile shows words instead of a number, so its value gets a smaller font to fit
        // the same 74 px height.
        if (i == 3) {
            for (QLabel *value : tile->findChildren<QLabel *>(QStringLiteral("statValue")))
                value->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate900; font-size: 14px; font-weight: 700;")));
        }
        // Fills the grid row by row. The tile with index 3 lands in row 0, column 3 when there are
        // four columns, and in row 1, column 1 when there are two.
        m_tiles->addWidget(tile, i / columns, i % columns);
    }
    // Goes over all four columns, even when two are in use. The grid remembers stretch factors, so
    // after a change from wide to narrow columns 2 and 3 would otherwise still claim half the
    // width while empty.
    for (int col = 0; col < 4; ++col)
        m_tiles->setColumnStretch(col, col < columns ? 1 : 0);

    const QList<QVariantMap> shown = shownRows(m_load->value(), m_filter);
    // The second number is the count of rows loaded for the current search, not of all warehouses.
    // If a search returns five rows and the filter keeps two, it reads "Showing 2 of 5".
    m_showing->setText(QStringLiteral("Showing %1 of %2").arg(shown.size()).arg(c.total));
    Kit::clearLayout(m_list);
    if (shown.isEmpty()) {
        // Appears whenever nothing is left to show, so also when the search or the filter excludes
        // everything. Someone who is not a facility manager gets an empty caption for the action.
        m_list->addWidget(DryMillDirectory::emptyState(
            QStringLiteral("No marketing warehouses found"),
            QStringLiteral("Marketing warehouses hold graded parchment or green coffee lots post dry milling.\nRegister your "
                           "first warehouse facility to track export inventory."),
            manager ? QStringLiteral("Register Warehouse") : QString(), [this] { registerWarehouse(); },
            QStringLiteral("registerFirstWarehouse")));
        return;
    }
    for (const QVariantMap &row : shown)
        m_list->addWidget(warehouseCard(row));
}

// Builds a new card from one row and the current state. Its buttons keep copies of the id and
// name, because the row belongs to the loaded list, which a later load replaces.
QWidget *MarketingWarehousesScreen::warehouseCard(const QVariantMap &row)
{
    const QString id = warehouseText(row, "facility_id");
    const QString name = warehouseText(row, "facility_name", QStringLiteral("Warehouse"));
    // The test for an empty id comes first, so a row without one can never be marked as the active
    // warehouse.
    const bool active = !id.isEmpty() && id == m_state.activePrimaryFacilityId;
    QWidget *card = DryMillDirectory::card(QStringLiteral("warehouseCard"), active);
    auto *column = static_cast<QVBoxLayout *>(card->layout());
    // In a narrow window the badges, and the actions, wrap onto further lines instead of
    // widening the card past the window.
    const bool wide = inWideWindow(this);
    // The two layouts have no common type for the conditional operator, so both are cast to
    // QLayout.
    QLayout *head = wide ? static_cast<QLayout *>(new QHBoxLayout) : static_cast<QLayout *>(new FlowLayout(nullptr, 8, 6));
    QLabel *nameLabel = DryMillDirectory::text(name, AppTheme::sheet(QStringLiteral("font-size: 15px; font-weight: 800; color: %slate900;")),
                                               QStringLiteral("warehouseName"));
    // Here row names the layout and hides the map of the same name for the whole if and else. In
    // the wide layout the stretch of 1 lets the name take the spare width and pushes the badges to
    // the right; a flow layout has no such factor.
    if (auto *row = qobject_cast<QHBoxLayout *>(head))
        row->addWidget(nameLabel, 1);
    else
        head->addWidget(nameLabel);
    if (active) {
        QLabel *badge = DryMillDirectory::badge(QStringLiteral("ACTIVE WAREHOUSE"), QColor(AppTheme::Palette::green700));
        badge->setObjectName(QStringLiteral("activeBadge"));
        head->addWidget(badge);
    }
    // A mode the row does not give is not shown as one: the card says only what is known.
    const QString shownMode = cardMode(row);
    if (shownMode == QLatin1String("owned") || shownMode == QLatin1String("leased")) {
        QLabel *mode = DryMillDirectory::badge(shownMode == QLatin1String("owned") ? QStringLiteral("OWNED STORE")
                                                                                   : QStringLiteral("LEASED STORE"),
                                               QColor(AppTheme::Palette::blue700));
        mode->setObjectName(QStringLiteral("modeBadge"));
        head->addWidget(mode);
    }
    head->addWidget(DryMillDirectory::badge(QStringLiteral("MARKETING WAREHOUSE"), QColor(AppTheme::Palette::violet600)));
    column->addLayout(head);
    column->addWidget(DryMillDirectory::text(warehouseText(row, "county", QStringLiteral("N/A")), AppTheme::sheet(QStringLiteral("color: %slate600;")),
                                     QStringLiteral("warehouseCounty")));
    const QString street = warehouseText(row, "street_address");
    // The street line is left out when empty, unlike the county line above, which is there for
    // each card.
    if (!street.isEmpty())
        column->addWidget(DryMillDirectory::text(street, AppTheme::sheet(QStringLiteral("color: %slate500;")), QStringLiteral("warehouseStreet")));
    // Each action works on a particular facility, so a row without an id gets none, just as a user
    // who is not a manager does.
    if (m_state.isFacilityManager && !id.isEmpty()) {
        QLayout *actions = wide ? static_cast<QLayout *>(new QHBoxLayout) : static_cast<QLayout *>(new FlowLayout(nullptr, 8, 8));
        // The leading stretch moves the buttons to the right edge of a wide card. In the flow
        // layout they simply start at the left.
        if (auto *row = qobject_cast<QHBoxLayout *>(actions))
            row->addStretch(1);
        auto *receive = new QPushButton(QStringLiteral("Receive green"));
        receive->setObjectName(QStringLiteral("receiveGreen"));
        connect(receive, &QPushButton::clicked, this, [this, id] {
            openRoute(QStringLiteral("/aggregator/hub-incoming-green"), {{QStringLiteral("receiving_facility_id"), id}});
        });
        auto *dispatch = new QPushButton(QStringLiteral("Export dispatch"));
        dispatch->setObjectName(QStringLiteral("exportDispatch"));
        connect(dispatch, &QPushButton::clicked, this, [this, id, name] {
            openRoute(QStringLiteral("/aggregator/export-grade-dispatch"),
                      {{QStringLiteral("dispatching_facility_id"), id}, {QStringLiteral("dispatching_facility_name"), name}});
        });
        actions->addWidget(receive);
        actions->addWidget(dispatch);
        // The active warehouse has no use for this button, so its card carries two actions and the
        // other cards three.
        if (!active) {
            auto *setActive = new QPushButton(QStringLiteral("Set active"));
            setActive->setObjectName(QStringLiteral("setActive"));
            connect(setActive, &QPushButton::clicked, this, [this, id, name] { switchToFacility(id, name); });
            actions->addWidget(setActive);
        }
        column->addLayout(actions);
    }
    return card;
}

void MarketingWarehousesScreen::openRoute(const QString &route, const QVariantMap &arguments)
{
    // When no navigator is found for this widget, the request is dropped without a message.
    if (Navigator *navigator = SafeNavigation::navigatorOf(this))
        navigator->pushNamed(route, arguments);
}

// Reached from both the hero's button and the empty state's action. It opens the form and returns
// at once; the result arrives through the finished signal.
void MarketingWarehousesScreen::registerWarehouse()
{
    // Keeps a second form from being opened on top of the first.
    if (m_dialog)
        return;
    m_dialog = new MarketingWarehouseRegistrationDialog(m_state, this);
    QPointer<MarketingWarehousesScreen> self(this);
    connect(m_dialog, &ModalDialog::finished, this, [self](int result) {
        // Cancelling or closing the form ends here, since nothing has changed that would call for
        // a reload.
        if (!self || result != ModalDialog::Accepted)
            return;
        FacilityPickerFlow::showSuccess(self, QStringLiteral("Marketing warehouse registered successfully."));
        self->reload();
    });
    m_dialog->open();
}

// Both strings are taken by value. Changing the active facility can make the state listener redraw
// the list, which removes the clicked card together with the lambda that holds the originals,
// while this coroutine is still waiting.
QCoro::Task<> MarketingWarehousesScreen::switchToFacility(QString facilityId, QString facilityName)
{
    // Leaving the screen during the wait destroys it, so this pointer decides whether the code
    // after the wait may go on.
    QPointer<MarketingWarehousesScreen> self(this);
    AppState *state = &m_state;
    // Turns an exception into a value so that a failed switch ends in a message here; the click
    // handler drops the task and would not see it.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await state->selectActiveFacility(facilityId);
    });
    // A screen closed meanwhile shows nothing.
    if (!self)
        co_return;
    if (failure) {
        FacilityPickerFlow::showFailure(this, QStringLiteral("Could not switch facility: ") + DryMillErrorText::shown(failure));
        co_return;
    }
    FacilityPickerFlow::showSuccess(this, QStringLiteral("Switched active facility to ") + facilityName + QStringLiteral("."));
    // Fetches the rows again under the new active facility. No check of the screen is needed
    // afterwards, as nothing follows the wait.
    co_await reload();
}
