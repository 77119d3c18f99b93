/*
 * Shows a facility's farmers as cards in columns, with search, a source filter, registration,
 * credit limits and limit exceptions. reload() starts a numbered load() with the current search
 * and filter, and render() rebuilds the list area from the phase, rows and failure text held in
 * the members. The farmer actions are coroutines: they collect texts through one shared dialog,
 * have the rules namespace FR check them, and then call AppState. The screen can be destroyed
 * during any wait, so code that touches it afterwards first tests a QPointer to it.
 */
#include "screens/facility_admin/facility_duvevor_screen.h"

#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/page_flow.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "services/app_state.h"
#include "services/facility_admin/facility_admin_rules.h"
#include "services/facility_admin/facility_staff_errors.h"
#include "services/facility_admin/farmer_roster_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/button_caption.h"
#include "widgets/centring_row.h"
#include "widgets/flow_layout.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_text_area.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QPointer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace FR = FarmerRosterRules;

namespace FacilityRosterDialogs {

// One input of a roster dialog.
struct RosterInput {
    QString objectName;
    QString label;
    QString text;
    // The prefix and the help text reach one-line inputs only; rosterDialogBody leaves both out
    // when it builds a text area.
    QString prefix;
    QString help;
    // At 1 the input is a line edit. Above 1 it becomes a text area of that many lines, as with
    // the exception reason, which asks for 2.
    int lines = 1;
};

// What a roster dialog hands back once confirmed: the texts in input order and the switch.
struct RosterDialogResult {
    // Callers read these by position: texts.value(2) belongs to the third RosterInput. Reordering
    // a dialog's inputs therefore means changing the indexes its caller reads.
    QStringList texts;
    // Stays false for a dialog built without a switch.
    bool switched = false;
};

// A dialog body of text inputs, an optional switch and the two buttons; the confirming
// button copies the inputs into `result` before the dialog closes.
QWidget *rosterDialogBody(ResponsiveModal *modal, const QString &line, const QList<RosterInput> &inputs,
                          const std::optional<std::pair<QString, QString>> &switchTexts, bool switchedOn,
                          const QString &confirm, std::shared_ptr<RosterDialogResult> result)
{
    // The form is created without a parent and returned to the modal that asked for its body. The
    // labels, edits and buttons are children of the form, so they live and die with it.
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("rosterDialogForm"));
    auto *column = Kit::column(form, {24, 4, 24, 20}, 12);
    if (!line.isEmpty()) {
        QLabel *lead = Kit::text(line, {13, 600, AppTheme::Palette::slate600}, form, Kit::TextLook::plain);
        lead->setObjectName(QStringLiteral("rosterDialogSeason"));
        column->addWidget(lead);
    }
    // Holds line edits and text areas together in input order. The confirm handler walks this
    // list, so its order becomes the order of RosterDialogResult::texts.
    QList<QWidget *> fields;
    for (const RosterInput &input : inputs) {
        if (input.lines > 1) {
            auto *edit = Kit::addTextArea(column, input.label, input.objectName, input.lines, form);
            edit->setPlainText(input.text);
            fields.append(edit);
            continue;
        }
        Kit::LabelledEdit field = Kit::labelledEdit(form, input.objectName, input.label, input.text, input.help, input.prefix);
        if (field.help)
            field.help->setWordWrap(true);
        column->addWidget(field.box);
        fields.append(field.edit);
    }
    // Remains null when no switch texts are given; the confirm handler tests for that before
    // reading it.
    QCheckBox *toggle = nullptr;
    if (switchTexts) {
        auto *row = new QHBoxLayout;
        auto *texts = Kit::column(nullptr, 2);
        texts->addWidget(Kit::text(switchTexts->first, {14, 600, AppTheme::Palette::slate900}, form, Kit::TextLook::plain));
        texts->addWidget(Kit::text(switchTexts->second, {12, 400, AppTheme::Palette::slate500}, form, Kit::TextLook::plain));
        row->addLayout(texts, 1);
        toggle = new QCheckBox(form);
        toggle->setObjectName(QStringLiteral("rosterDialogSwitch"));
        toggle->setAccessibleName(switchTexts->first);
        toggle->setChecked(switchedOn);
        row->addWidget(toggle, 0, Qt::AlignVCenter);
        column->addLayout(row);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(buttonCaption(QStringLiteral("Cancel")), form);
    cancel->setObjectName(QStringLiteral("rosterDialogCancel"));
    AppTheme::setRole(cancel, AppTheme::Role::textButton);
    auto *ok = new QPushButton(buttonCaption(confirm), form);
    ok->setObjectName(QStringLiteral("rosterDialogConfirm"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);

    // The button handlers hold a guarded pointer, so a click that arrives after the modal has been
    // destroyed closes nothing instead of using a dangling pointer.
    QPointer<ResponsiveModal> guard(modal);
    QObject::connect(cancel, &QPushButton::clicked, form, [guard] {
        if (guard)
            guard->closeWith(false);
    });
    // The texts are copied before closeWith(true), because closing is what lets runRosterDialog
    // continue and read the result. By the time a caller looks at the texts the edits may be gone,
    // so nothing may be read from them later.
    QObject::connect(ok, &QPushButton::clicked, form, [guard, fields, toggle, result] {
        // Clearing first keeps the positions right if the button fires more than once: four inputs
        // leave four texts, not eight.
        result->texts.clear();
        for (QWidget *field : fields) {
            // The two widget kinds expose their text differently, hence the casts. An input of any
            // other kind would append nothing and shift the texts behind it by one position, so a
            // new kind needs its own branch here.
            if (auto *edit = qobject_cast<QLineEdit *>(field))
                result->texts.append(edit->text());
            else if (auto *area = qobject_cast<QPlainTextEdit *>(field))
                result->texts.append(area->toPlainText());
        }
        result->switched = toggle && toggle->isChecked();
        if (guard)
            guard->closeWith(true);
    });
    return form;
}

// Opens a roster dialog and waits for it; none unless it was confirmed.
QCoro::Task<std::optional<RosterDialogResult>> runRosterDialog(QWidget *context, QString title, QString line,
                                                               QList<RosterInput> inputs,
                                                               std::optional<std::pair<QString, QString>> switchTexts,
                                                               bool switchedOn, QString confirm)
{
    // Shared between this coroutine and the confirm button's handler. The handler writes into it
    // while the coroutine is suspended, and shared ownership keeps it alive whichever of the two
    // ends first.
    auto result = std::make_shared<RosterDialogResult>();
    ResponsiveModalOptions options;
    options.title = title;
    options.expandBody = false;
    // Everything is captured by value, so the builder does not depend on when the modal helper
    // calls it or on how long it keeps it.
    ResponsiveModal::BodyBuilder body = [line, inputs, switchTexts, switchedOn, confirm, result](ResponsiveModal *modal) {
        return rosterDialogBody(modal, line, inputs, switchTexts, switchedOn, confirm, result);
    };
    const std::optional<QVariant> closed = co_await DesktopModalHelper::showResponsiveModal(context, body, options);
    // Cancel closes with false. That and a dialog that ended without any value both come back as
    // none, so callers need one test for "not confirmed".
    if (!closed || !closed->toBool())
        co_return std::nullopt;
    co_return *result;
}

} // namespace FacilityRosterDialogs

using FacilityRosterDialogs::RosterDialogResult;
using FacilityRosterDialogs::RosterInput;
using FacilityRosterDialogs::runRosterDialog;

namespace {

// Window width in pixels from which the standalone page uses its wide form: 799 is narrow, 800 is
// wide.
constexpr int kRosterWideWidth = 800;

// Gives the text for a failure notice. The prefix "Bad state: " is 11 characters long and is cut
// only from the start, so "Bad state: Limit too low" becomes "Limit too low" while the same words
// further inside a message stay.
QString rosterErrorText(const std::exception_ptr &error)
{
    QString text = FacilityStaffErrors::shownText(error);
    if (text.startsWith(QLatin1String("Bad state: ")))
        text = text.mid(11);
    return text;
}

// The fill goes into the stylesheet as it stands, so it has to be a finished CSS colour. Callers
// with a palette token such as "%slate100" pass it through AppTheme::sheet first.
QLabel *rosterChip(const QString &text, const QString &objectName, QRgb foreground, const QString &fill, QWidget *parent)
{
    QLabel *chip = Kit::text(text, {11, 700, QColor::fromRgba(foreground)}, parent, Kit::TextLook::plain);
    chip->setObjectName(objectName);
    chip->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; padding: 2px 8px; }").arg(fill));
    return chip;
}

} // namespace

// Builds the fixed frame once: top bar, header, search row, source chips, list area and floating
// button. Later changes go through render(), which shows, hides or checks these parts and refills
// only the list area.
FacilityDuvevorScreen::FacilityDuvevorScreen(AppState &state, bool embedded, const QVariantMap &initialArguments,
                                             QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embedded)
    , m_arguments(initialArguments)
{
    setObjectName(QStringLiteral("facilityDuvevorScreen"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    // An embedded screen gets no top bar. It still offers import and pending plots, because
    // isWide() is true for it and the header with those buttons is therefore shown. A narrow
    // standalone page hides the header and relies on the bar's two icons and the floating button.
    if (!m_embedded) {
        QLabel *subtitle = nullptr;
        QFrame *bar = PageFlow::topBar(this, QStringLiteral("Farmer Roster"), nullptr, &subtitle);
        if (fromFinance()) {
            subtitle->setText(QStringLiteral("Linked from Finance Workspace"));
            subtitle->setObjectName(QStringLiteral("rosterFromFinance"));
            subtitle->show();
        }
        // The cast relies on PageFlow::topBar laying its bar out with a QHBoxLayout. The icon
        // buttons are appended to that row, so they follow whatever the bar already holds.
        auto *row = static_cast<QHBoxLayout *>(bar->layout());
        auto iconButton = [&](const QString &name, const QString &icon, const QString &tip) {
            auto *button = new QToolButton(bar);
            button->setObjectName(name);
            button->setIcon(AppIcon::icon(icon, 22, QColor::fromRgba(AppTheme::Color::appBarIcon)));
            button->setIconSize(QSize(22, 22));
            button->setToolTip(tip);
            button->setAccessibleName(tip);
            button->setAutoRaise(true);
            row->addWidget(button);
            return button;
        };
        connect(iconButton(QStringLiteral("rosterImportAction"), QStringLiteral("upload"), QStringLiteral("Import roster")),
                &QToolButton::clicked, this, [this] { openRosterImport(); });
        connect(iconButton(QStringLiteral("rosterPendingPlotsAction"), QStringLiteral("map"),
                           QStringLiteral("Pending roster plots")),
                &QToolButton::clicked, this, [this] { openPendingPlots(); });
        column->addWidget(bar);
    }

    auto *content = new QWidget(this);
    auto *page = Kit::column(content, 16);
    auto *centred = new QWidget(content);
    centred->setMaximumWidth(1400);
    auto *centredColumn = Kit::column(centred, {0, 0, 0, 0}, 16);

    QFrame *top = Kit::card(centred, QStringLiteral("rosterTopCard"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
    auto *topColumn = Kit::column(top, {20, 18, 20, 18}, 14);

    // Visible in the wide form only; render() switches it together with the floating button, so a
    // registration button is on screen in both forms.
    m_header = new QWidget(top);
    auto *headerRow = Kit::row(m_header, {0, 0, 0, 0}, 12);
    headerRow->addWidget(AppIcon::label(QStringLiteral("people"), 28, QColor::fromRgba(AppTheme::Palette::green700), m_header));
    auto *headerTexts = Kit::column(nullptr, 2);
    QLabel *headerTitle = Kit::text(QStringLiteral("Farmer Roster"), {20, 700, AppTheme::Palette::slate900}, m_header, Kit::TextLook::plain);
    headerTitle->setObjectName(QStringLiteral("rosterHeaderTitle"));
    headerTexts->addWidget(headerTitle);
    QLabel *headerLine = Kit::text(QStringLiteral("Aggregator farmer directory, credit limits & delivery history"),
                                   {13, 400, AppTheme::Palette::slate500}, m_header, Kit::TextLook::plain);
    headerLine->setWordWrap(true);
    headerTexts->addWidget(headerLine);
    headerRow->addLayout(headerTexts, 1);
    auto headerButton = [&](const QString &name, const QString &caption, bool filled) {
        auto *button = new QPushButton(buttonCaption(caption), m_header);
        button->setObjectName(name);
        button->setStyleSheet(Kit::compactButtonStyle(filled));
        headerRow->addWidget(button, 0, Qt::AlignVCenter);
        return button;
    };
    connect(headerButton(QStringLiteral("rosterHeaderImport"), QStringLiteral("Import roster"), false), &QPushButton::clicked,
            this, [this] { openRosterImport(); });
    connect(headerButton(QStringLiteral("rosterHeaderPendingPlots"), QStringLiteral("Pending plots (desk & roster)"), false),
            &QPushButton::clicked, this, [this] { openPendingPlots(); });
    connect(headerButton(QStringLiteral("rosterHeaderRegister"), QStringLiteral("Register farmer"), true),
            &QPushButton::clicked, this, [this] { registerFarmer(); });
    topColumn->addWidget(m_header);

    auto *searchRow = Kit::row(nullptr, 10);
    m_search = new QLineEdit(top);
    m_search->setObjectName(QStringLiteral("rosterSearchField"));
    m_search->setPlaceholderText(QStringLiteral("e.g. Bako Tirimu or M-104"));
    m_search->setAccessibleName(QStringLiteral("Search name or member number"));
    m_search->addAction(AppIcon::icon(QStringLiteral("search"), 18, QColor::fromRgba(AppTheme::Palette::slate500)),
                        QLineEdit::LeadingPosition);
    // Typing alone does not search. The list is read again on Return, on the Search button and on
    // Clear, and each of these goes through reload().
    connect(m_search, &QLineEdit::returnPressed, this, [this] { reload(); });
    auto *searchBox = Kit::column(nullptr, 6);
    searchBox->addWidget(Kit::text(QStringLiteral("Search name or member number"),
                                   {13, 600, AppTheme::Palette::slate600}, top, Kit::TextLook::plain));
    searchBox->addWidget(m_search);
    searchRow->addLayout(searchBox, 1);
    m_clearSearch = new QPushButton(buttonCaption(QStringLiteral("Clear")), top);
    m_clearSearch->setObjectName(QStringLiteral("rosterSearchClear"));
    AppTheme::setRole(m_clearSearch, AppTheme::Role::textButton);
    m_clearSearch->hide();
    connect(m_clearSearch, &QPushButton::clicked, this, [this] {
        m_search->clear();
        reload();
    });
    searchRow->addWidget(m_clearSearch, 0, Qt::AlignBottom);
    auto *searchButton = new QPushButton(buttonCaption(QStringLiteral("Search")), top);
    searchButton->setObjectName(QStringLiteral("rosterSearchButton"));
    searchButton->setStyleSheet(Kit::compactButtonStyle(false));
    searchButton->setIcon(AppIcon::icon(QStringLiteral("refresh"), 18, QColor::fromRgba(AppTheme::Color::primary)));
    connect(searchButton, &QPushButton::clicked, this, [this] { reload(); });
    searchRow->addWidget(searchButton, 0, Qt::AlignBottom);
    topColumn->addLayout(searchRow);

    m_chips = new QWidget(top);
    auto *chipFlow = new FlowLayout(m_chips, 8, 8);
    chipFlow->addWidget(Kit::text(QStringLiteral("Source:"), {13, 600, AppTheme::Palette::slate600}, m_chips, Kit::TextLook::plain));
    // Each button carries its filter twice: as a property, which render() compares to decide what
    // is checked, and as a copy in the click handler, which outlives the loop. A chip without a
    // filter stores an empty text and stands for no filter.
    for (const FR::SourceChip &chip : FR::sourceChips()) {
        auto *button = new QPushButton(chip.label, m_chips);
        button->setObjectName(QStringLiteral("rosterSourceChip"));
        button->setProperty("filter", chip.filter.value_or(QString()));
        button->setCheckable(true);
        // The template mixes palette tokens with the numbered places %1 to %3. AppTheme::sheet
        // handles the tokens first, and arg() then fills the numbered places with the colours of
        // the checked state.
        button->setStyleSheet(AppTheme::sheet(QStringLiteral(
            "QPushButton { min-height: 30px; padding: 2px 14px; border-radius: 15px; border: 1px solid %slate200; "
            "background: %white; color: %slate600; font-size: 13px; font-weight: 600; }"
            "QPushButton:checked { background: %1; border-color: %2; color: %3; }"))
                                  .arg(AppTheme::cssColor(AppTheme::Color::successFill), AppTheme::cssColor(AppTheme::Color::accent), AppTheme::cssColor(AppTheme::Color::successInk)));
        const std::optional<QString> filter = chip.filter;
        connect(button, &QPushButton::clicked, this, [this, filter] { setSourceFilter(filter); });
        chipFlow->addWidget(button);
    }
    topColumn->addWidget(m_chips);
    centredColumn->addWidget(top);

    m_listArea = new QWidget(centred);
    // The number of card columns depends on this widget's own width, which can change without the
    // screen deciding so. eventFilter() watches its resizes for that reason.
    m_listArea->installEventFilter(this);
    m_body = Kit::column(m_listArea, {0, 0, 0, 0}, 12);
    centredColumn->addWidget(m_listArea, 1);
    // Centred, at most 1400 wide: the stretches on either side take what is left over.
    page->addLayout(centringRow(centred), 1);
    column->addWidget(Kit::verticalScroller(content, this, QStringLiteral("policyScrollViewport")), 1);
    // An empty strip below the scroller that keeps room for the floating button, so the button
    // does not cover the last cards. placeFloatingButton() sets its height.
    m_floatingBand = new QWidget(this);
    m_floatingBand->setObjectName(QStringLiteral("rosterFloatingBand"));
    column->addWidget(m_floatingBand);

    // A direct child of the screen that is not added to any layout. Its position is therefore set
    // by hand in placeFloatingButton().
    m_floating = new QPushButton(buttonCaption(QStringLiteral("Register farmer")), this);
    m_floating->setObjectName(QStringLiteral("rosterRegisterFloating"));
    m_floating->setIcon(AppIcon::icon(QStringLiteral("add"), 18, QColor::fromRgba(AppTheme::Palette::white)));
    AppTheme::applyShadow(m_floating, AppTheme::softShadow());
    connect(m_floating, &QPushButton::clicked, this, [this] { registerFarmer(); });

    // This has to stay last: reload() renders at once, and render() uses the search field, the
    // header, the chips, the list layout, the floating button and its band.
    reload();
}

// The argument counts only when it is a string equal to "finance"; a missing value or another type
// gives false.
bool FacilityDuvevorScreen::fromFinance() const
{
    const QVariant from = m_arguments.value(QStringLiteral("from"));
    return from.typeId() == QMetaType::QString && from.toString() == QLatin1String("finance");
}

// Chooses between the wide and the narrow form. An embedded screen counts as wide whatever the
// window measures.
bool FacilityDuvevorScreen::isWide() const
{
    // The window's width decides, not the screen's own (a side rail may take part of it).
    return m_embedded || window()->width() >= kRosterWideWidth;
}

// The common way to refresh: it shows the spinner at once and then starts load(), which returns
// here at its first wait. The last search and filter stay in force, so a refresh after an action
// keeps the user's current view.
void FacilityDuvevorScreen::reload()
{
    // Spaces around the text are dropped, so "  M-104 " searches for "M-104". A field holding only
    // spaces sends no search at all.
    const QString text = m_search->text().trimmed();
    const std::optional<QString> search = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    // Numbers this request so that an older answer can be told apart. If request 4 is still
    // waiting when request 5 starts, the answer to 4 finds m_generation at 5 and is dropped, even
    // if it arrives last.
    const int generation = ++m_generation;
    m_phase = Phase::loading;
    render();
    load(generation, search, m_filter);
}

void FacilityDuvevorScreen::setSourceFilter(std::optional<QString> filter)
{
    m_filter = std::move(filter);
    reload();
}

// Search and filter are taken by value because the coroutine goes on after reload() has returned
// and its locals are gone.
QCoro::Task<> FacilityDuvevorScreen::load(int generation, std::optional<QString> search, std::optional<QString> filter)
{
    QPointer<FacilityDuvevorScreen> self(this);
    AppState *state = &m_state;
    // The answer lands in a local list first. An outdated or failed read thus leaves m_rows as it
    // was.
    QList<QVariantMap> rows;
    std::exception_ptr failure = co_await Awaited::failureOf(state->listFacilityDuvevor(search, filter), rows);
    // The pointer has to be tested before the generation, because m_generation is itself a member
    // of the screen.
    if (!self || generation != m_generation)
        co_return;
    // A failure keeps the earlier rows in m_rows, but render() does not draw them: the phase
    // decides what is shown, not whether rows exist.
    if (failure) {
        m_failure = UserErrorText::loadMessage(failure, QStringLiteral("Facility roster"));
        m_phase = Phase::failed;
    } else {
        m_rows = rows;
        m_phase = Phase::loaded;
    }
    render();
    // Sent after the list has been redrawn, for success and failure alike. A request that was
    // overtaken by a newer one sends nothing.
    Q_EMIT rosterSettled();
}

// Adjusts the margins and redraws when the form changes. Resizes within the same form keep the
// cards and only move the floating button.
void FacilityDuvevorScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = isWide();
    const int margin = wide ? 24 : 16;
    // Climbs from the list area to the centred column and on to the scrolled content, whose layout
    // carries the page margins. Putting another widget between them would make this reach the
    // wrong one.
    if (auto *page = m_listArea->parentWidget()->parentWidget(); page && page->layout())
        page->layout()->setContentsMargins(margin, wide ? 20 : 12, margin, wide ? 20 : 12);
    // The cards are rebuilt only when the 800 pixel limit was crossed since the last render: going
    // from 900 to 850 does not redraw here, going from 820 to 780 does.
    if (wide != m_renderedWide)
        render();
    placeFloatingButton();
}

bool FacilityDuvevorScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The list area picks its columns by its own width, known once the layout has run.
    if (watched == m_listArea && event->type() == QEvent::Resize && m_phase == Phase::loaded && !m_rows.isEmpty()
        && FR::columnsFor(m_listArea->width()) != m_renderedColumns && !m_relayoutQueued) {
        // The redraw is queued because it deletes and recreates the contents of the very widget
        // whose resize is being delivered. The flag folds a burst of resizes, such as dragging the
        // window edge, into one pending redraw.
        m_relayoutQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            m_relayoutQueued = false;
            // Both conditions are tested again, since a reload may have begun or the width may
            // have gone back before the queued call runs. In either case the redraw would be
            // needless.
            if (m_phase == Phase::loaded && FR::columnsFor(m_listArea->width()) != m_renderedColumns)
                render();
        }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Shows the button and its band in the narrow form only, and places the button by hand. It runs
// after every resize as well as in render(), because the position depends on the screen's size.
void FacilityDuvevorScreen::placeFloatingButton()
{
    const bool shown = !isWide();
    m_floating->setVisible(shown);
    m_floatingBand->setVisible(shown);
    if (!shown)
        return;
    m_floating->adjustSize();
    // The extra 20 is the gap below the button. With a button 40 high the band is 60 high and the
    // button's top lies 60 above the screen's bottom edge, exactly where the band begins.
    m_floatingBand->setFixedHeight(m_floating->height() + 20);
    m_floating->move(width() - m_floating->width() - 20, height() - m_floating->height() - 20);
    // Widgets added or raised later could otherwise lie over it, as no layout keeps it apart from
    // its siblings.
    m_floating->raise();
}

// Redraws from the members alone and may be called at any time after construction. The fixed parts
// are updated first, then the list area is emptied and refilled by phase: loading, failed, loaded
// without rows, or loaded with cards.
void FacilityDuvevorScreen::render()
{
    m_renderedWide = isWide();
    m_header->setVisible(m_renderedWide);
    m_clearSearch->setVisible(!m_search->text().isEmpty());
    // A checkable button flips itself when clicked, so clicking the active chip would leave it
    // unchecked. Setting every chip from m_filter restores the single selection. setChecked() does
    // not emit clicked, so this does not start another reload.
    for (QPushButton *chip : m_chips->findChildren<QPushButton *>(QStringLiteral("rosterSourceChip")))
        chip->setChecked(chip->property("filter").toString() == m_filter.value_or(QString()));
    placeFloatingButton();

    Kit::clearLayout(m_body);
    m_columns.clear();
    // Zero means that no cards are drawn. Only renderCards() sets a real count, so the spinner,
    // error and empty views leave it at zero.
    m_renderedColumns = 0;
    if (m_phase == Phase::loading) {
        auto *spinner = new BusySpinner(32, QColor::fromRgba(AppTheme::Palette::green700), m_listArea);
        spinner->setObjectName(QStringLiteral("rosterSpinner"));
        m_body->addSpacing(40);
        m_body->addWidget(spinner, 0, Qt::AlignHCenter);
        m_body->addStretch(1);
        return;
    }
    if (m_phase == Phase::failed) {
        m_body->addSpacing(32);
        m_body->addWidget(AppIcon::label(QStringLiteral("error"), 40, QColor::fromRgba(AppTheme::Color::dangerText), m_listArea), 0,
                          Qt::AlignHCenter);
        QLabel *text = Kit::text(QStringLiteral("Could not load farmers: ") + m_failure, {14, 500, AppTheme::Palette::slate600},
                                 m_listArea, Kit::TextLook::plain);
        text->setObjectName(QStringLiteral("rosterError"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignHCenter);
        m_body->addWidget(text);
        auto *retry = new QPushButton(buttonCaption(QStringLiteral("Try Again")), m_listArea);
        retry->setObjectName(QStringLiteral("rosterRetry"));
        AppTheme::setRole(retry, AppTheme::Role::secondaryButton);
        connect(retry, &QPushButton::clicked, this, [this] { reload(); });
        m_body->addWidget(retry, 0, Qt::AlignHCenter);
        m_body->addStretch(1);
        return;
    }
    if (m_rows.isEmpty()) {
        m_body->addSpacing(32);
        m_body->addWidget(AppIcon::label(QStringLiteral("people"), 44, QColor::fromRgba(AppTheme::Palette::slate500), m_listArea), 0,
                          Qt::AlignHCenter);
        QLabel *title = Kit::text(QStringLiteral("No farmers found"), {17, 700, AppTheme::Palette::slate900}, m_listArea, Kit::TextLook::plain);
        title->setObjectName(QStringLiteral("rosterEmpty"));
        m_body->addWidget(title, 0, Qt::AlignHCenter);
        QLabel *line = Kit::text(QStringLiteral("Try clearing search filters or registering a new farmer to the cooperative."),
                                 {13, 400, AppTheme::Palette::slate500}, m_listArea, Kit::TextLook::plain);
        line->setWordWrap(true);
        line->setAlignment(Qt::AlignHCenter);
        m_body->addWidget(line);
        auto *registerButton = new QPushButton(buttonCaption(QStringLiteral("Register farmer")), m_listArea);
        registerButton->setObjectName(QStringLiteral("rosterEmptyRegister"));
        // The scroll area's transparent background reaches its buttons: this one brings its own fill.
        registerButton->setStyleSheet(Kit::compactButtonStyle(true)
                                      + QStringLiteral("QPushButton { min-height: 40px; }"));
        connect(registerButton, &QPushButton::clicked, this, [this] { registerFarmer(); });
        m_body->addWidget(registerButton, 0, Qt::AlignHCenter);
        m_body->addStretch(1);
        return;
    }
    renderCards();
}

// Lays the rows out in side-by-side stacks, as many as FR::columnsFor allows for the current
// width. The count is remembered so that eventFilter() can tell when a new width calls for another
// one.
void FacilityDuvevorScreen::renderCards()
{
    const int count = FR::columnsFor(m_listArea->width());
    m_renderedColumns = count;
    // m_columns holds positions in m_rows, not rows. They are valid only for the rows just drawn,
    // which is why render() clears them before each redraw.
    m_columns = FR::distribute(int(m_rows.size()), count);
    auto *columnsRow = Kit::row(nullptr, 12);
    for (const QList<int> &indexes : m_columns) {
        auto *stack = Kit::column(nullptr, 12);
        for (int index : indexes)
            stack->addWidget(farmerCard(m_rows.at(index), m_listArea));
        // The stretch keeps the cards of a shorter stack at the top instead of spreading them down
        // to the height of the longest one.
        stack->addStretch(1);
        columnsRow->addLayout(stack, 1);
    }
    m_body->addLayout(columnsRow);
    m_body->addStretch(1);
}

// Builds one card from a raw backend row. Missing name, phone or member number get a placeholder
// text, so an incomplete row still makes a full card.
QWidget *FacilityDuvevorScreen::farmerCard(const QVariantMap &row, QWidget *parent)
{
    QFrame *card = Kit::card(parent, QStringLiteral("rosterFarmerCard"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
    card->setProperty("farmerPhone", row.value(QStringLiteral("farmer_phone")).toString());
    auto *column = Kit::column(card, {16, 14, 12, 14}, 10);

    auto *top = Kit::row(nullptr, 12);
    QLabel *avatar = Kit::text(FR::avatarLetter(row.value(QStringLiteral("farmer_name"))),
                               {16, 700, AppTheme::Palette::green700}, card, Kit::TextLook::plain);
    avatar->setObjectName(QStringLiteral("rosterAvatar"));
    // A square of 40 with a corner radius of 20 gives a circle; the two numbers have to change
    // together.
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { background: %green100; border-radius: 20px; }")));
    top->addWidget(avatar);
    auto *names = Kit::column(nullptr, 2);
    const QString name = row.value(QStringLiteral("farmer_name")).toString();
    QLabel *nameLabel = Kit::text(name.isEmpty() ? QStringLiteral("Farmer") : name,
                                  {15, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
    nameLabel->setObjectName(QStringLiteral("rosterFarmerName"));
    nameLabel->setMinimumWidth(40);
    // With the Ignored policy the length of the name does not count towards the card's width. A
    // long name is cut off instead of widening its column and pushing the menu button out.
    nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(nameLabel);
    const QString masked = row.value(QStringLiteral("masked_phone")).toString();
    QLabel *phone = Kit::text(masked.isEmpty() ? QStringLiteral("No phone recorded") : masked,
                              {12, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::plain);
    phone->setObjectName(QStringLiteral("rosterFarmerPhone"));
    names->addWidget(phone);
    top->addLayout(names, 1);
    auto *menuButton = new QToolButton(card);
    menuButton->setObjectName(QStringLiteral("rosterFarmerMenu"));
    menuButton->setIcon(AppIcon::icon(QStringLiteral("more_horiz"), 20, QColor::fromRgba(AppTheme::Palette::slate600)));
    menuButton->setToolTip(QStringLiteral("Farmer options"));
    menuButton->setAccessibleName(QStringLiteral("Farmer options"));
    menuButton->setAutoRaise(true);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto *menu = new QMenu(menuButton);
    menu->setObjectName(QStringLiteral("rosterFarmerMenuList"));
    QAction *limit = menu->addAction(QStringLiteral("Set credit limit"));
    limit->setObjectName(QStringLiteral("rosterSetCreditLimit"));
    QAction *exception = menu->addAction(QStringLiteral("Higher credit limit (exception)"));
    exception->setObjectName(QStringLiteral("rosterCreditException"));
    // The handlers keep their own copy of the row, because m_rows may be replaced by a reload
    // while a dialog opened from this menu is still waiting.
    connect(limit, &QAction::triggered, this, [this, row] { setCreditLimit(row); });
    connect(exception, &QAction::triggered, this, [this, row] { requestCreditLimitException(row); });
    menuButton->setMenu(menu);
    top->addWidget(menuButton, 0, Qt::AlignTop);
    column->addLayout(top);

    auto *chips = Kit::row(nullptr, 8);
    const QString member = row.value(QStringLiteral("coop_member_no")).toString();
    chips->addWidget(rosterChip(QStringLiteral("Farmer #") + (member.isEmpty() ? QStringLiteral("—") : member),
                                QStringLiteral("rosterMemberChip"), AppTheme::Palette::slate600, AppTheme::sheet(QStringLiteral("%slate100")), card));
    const QVariant source = row.value(QStringLiteral("association_source"));
    QRgb tone = AppTheme::Palette::slate600;
    QString fill = AppTheme::sheet(QStringLiteral("%slate100"));
    // Blue and green sources replace the grey colours set above, and the grey case keeps them. A
    // further tone needs a case here, or its badge would stay grey.
    switch (FR::sourceTone(source)) {
    case FR::SourceTone::blue:
        tone = AppTheme::Palette::blue700;
        fill = AppTheme::sheet(QStringLiteral("%blue100"));
        break;
    case FR::SourceTone::green:
        tone = AppTheme::Palette::green800;
        fill = AppTheme::sheet(QStringLiteral("%green100"));
        break;
    case FR::SourceTone::grey:
        break;
    }
    QLabel *sourceChip = rosterChip(FR::sourceBadge(source), QStringLiteral("rosterSourceBadge"), tone, fill, card);
    sourceChip->setProperty("tone", int(FR::sourceTone(source)));
    chips->addWidget(sourceChip);
    chips->addStretch(1);
    column->addLayout(chips);

    auto *figures = Kit::row(nullptr, 16);
    auto *deliveries = Kit::column(nullptr, 2);
    deliveries->addWidget(Kit::text(QStringLiteral("Deliveries"), {12, 500, AppTheme::Palette::slate500}, card, Kit::TextLook::plain));
    QLabel *deliveryText = Kit::text(FR::figureText(row.value(QStringLiteral("delivery_count"))) + QStringLiteral(" (")
                                         + FR::figureText(row.value(QStringLiteral("total_kg"))) + QStringLiteral(" kg)"),
                                     {14, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
    deliveryText->setObjectName(QStringLiteral("rosterDeliveries"));
    deliveries->addWidget(deliveryText);
    figures->addLayout(deliveries, 1);
    auto *due = Kit::column(nullptr, 2);
    due->addWidget(Kit::text(QStringLiteral("Credit Due"), {12, 500, AppTheme::Palette::slate500}, card, Kit::TextLook::plain));
    const QVariant outstanding = row.value(QStringLiteral("outstanding_credit"));
    // The amount is drawn in the warning colour only when something is due; otherwise it has the
    // same dark colour as the deliveries.
    QLabel *dueText = Kit::text(FR::creditFigure(outstanding), {14, 700, QColor::fromRgba(FR::isPositiveFigure(outstanding) ? AppTheme::Color::warningText : AppTheme::Palette::slate900)}, card, Kit::TextLook::plain);
    dueText->setObjectName(QStringLiteral("rosterCreditDue"));
    // Figures read as the backend sends them, without grouping or fixed decimals.
    AppTheme::setVerbatim(dueText);
    due->addWidget(dueText);
    figures->addLayout(due, 1);
    column->addLayout(figures);

    const QVariant pending = row.value(QStringLiteral("pending_credit_exposure"));
    // This line is left out unless the figure is positive, so cards with and without it differ in
    // height.
    if (FR::isPositiveFigure(pending)) {
        QLabel *note = Kit::text(QStringLiteral("Pending credit exposure: ") + FR::creditFigure(pending),
                                 {12, 600, AppTheme::Palette::amber700}, card, Kit::TextLook::plain);
        note->setObjectName(QStringLiteral("rosterPendingExposure"));
        AppTheme::setVerbatim(note);
        note->setWordWrap(true);
        column->addWidget(note);
    }
    return card;
}

// Opens the import page and reloads the roster only if that page closes with the boolean true.
// Without a navigator the click does nothing.
void FacilityDuvevorScreen::openRosterImport()
{
    Navigator *navigator = SafeNavigation::navigatorOf(this);
    if (!navigator)
        return;
    QPointer<FacilityDuvevorScreen> self(this);
    navigator->pushNamed(QStringLiteral("/aggregator/farmer-roster-import"), {}, [self](const QVariant &result) {
        // The type is checked as well as the value, because toBool() alone would also accept a
        // non-zero number or most non-empty texts. The guard covers a result that comes back after
        // this screen is gone.
        if (self && result.metaType().id() == QMetaType::Bool && result.toBool())
            self->reload();
    });
}

// Unlike the import page, this one is opened without a result handler, so coming back from it does
// not reload the roster.
void FacilityDuvevorScreen::openPendingPlots()
{
    if (Navigator *navigator = SafeNavigation::navigatorOf(this))
        navigator->pushNamed(QStringLiteral("/aggregator/pending-roster-plots"));
}

// Asks for the season of the active policy and passes it on with today's date, from which
// FR::seasonOr settles the season. A failed read leaves as an exception and is caught in
// creditTarget().
QCoro::Task<std::optional<QString>> FacilityDuvevorScreen::creditSeason()
{
    AppState *state = &m_state;
    const std::optional<QString> policySeason = co_await state->activeCooperativePolicySeason();
    co_return FR::seasonOr(policySeason, Clock::current().now().date());
}

// Gathers the phone and season that both credit actions need. After the wait it uses locals only,
// so it can finish even when the screen has been destroyed; the callers test for that themselves.
QCoro::Task<std::optional<FacilityDuvevorScreen::CreditTarget>> FacilityDuvevorScreen::creditTarget(QVariantMap farmer)
{
    CreditTarget target;
    target.phone = farmer.value(QStringLiteral("farmer_phone")).toString();
    // The phone identifies the farmer in the credit calls. Without it the action stops before
    // anything is asked of the backend.
    if (target.phone.isEmpty())
        co_return std::nullopt;
    std::optional<QString> found;
    const std::exception_ptr failure = co_await Awaited::failureOf(creditSeason(), found);
    if (failure)
        co_return std::nullopt;
    // A failed read gives no target, but a successful read that finds no season gives a target
    // with an empty one.
    target.season = found.value_or(QString());
    co_return target;
}

// Runs in this order: find the phone and season, read the present limit, let the user edit it,
// check the amount, save. The limit is read before the dialog opens because it fills the dialog's
// amount and switch.
QCoro::Task<> FacilityDuvevorScreen::setCreditLimit(QVariantMap farmer)
{
    QPointer<FacilityDuvevorScreen> self(this);
    AppState *state = &m_state;
    const std::optional<CreditTarget> target = co_await creditTarget(farmer);
    if (!target)
        co_return;
    const QString phone = target->phone;
    const QString season = target->season;
    std::optional<QVariantMap> current;
    // The screen is not tested before this call, since it uses only the state pointer and the
    // copied target. The first use of the screen is the dialog further down, and the test stands
    // ahead of it.
    const std::exception_ptr unread =
        co_await Awaited::failureOf(state->farmerCreditLimitForSeason(phone, season), current);
    // Without the season or the current limit the action ends quietly.
    if (unread || !self)
        co_return;
    // A farmer without a limit for this season gets an empty field, not a zero that could be saved
    // by mistake.
    const QString amount = current ? FR::figureText(current->value(QStringLiteral("max_credit_amount")), QString()) : QString();
    // Only a real boolean true turns the switch on. A missing limit, a missing value or a value of
    // another type opens the dialog with the switch off.
    const bool frozen = current && current->value(QStringLiteral("is_frozen")).metaType().id() == QMetaType::Bool
        && current->value(QStringLiteral("is_frozen")).toBool();
    const QString title = QStringLiteral("Credit limit · ") + farmer.value(QStringLiteral("farmer_name")).toString();
    const QList<RosterInput> inputs{
        RosterInput{QStringLiteral("creditLimitAmount"), QStringLiteral("Individual assigned limit (KES)"), amount,
                    QStringLiteral("KES "),
                    QStringLiteral("Overrides the cooperative default for this member. Use the season policy ceiling or higher "
                                   "only with board approval.")}};
    const std::pair<QString, QString> freeze{QStringLiteral("Freeze credit"), QStringLiteral("Block new policy-scoped orders")};
    auto dialog = runRosterDialog(this, title, QStringLiteral("Season: ") + season, inputs, freeze, frozen, QStringLiteral("Save"));
    const std::optional<RosterDialogResult> result = co_await std::move(dialog);
    if (!self || !result)
        co_return;
    // The amount is checked after the dialog has closed. An unreadable one ends the action with a
    // notice, and the user has to open the dialog again.
    const std::optional<Money> limit = FR::creditLimitAmount(result->texts.value(0));
    if (!limit) {
        Kit::colouredNotice(this, QStringLiteral("Enter a valid credit limit."), AppTheme::Color::dangerText);
        co_return;
    }
    // Amount and freeze are saved in one call, so flipping only the switch also sends the amount
    // that stands in the field.
    std::exception_ptr failure = co_await Awaited::failureOf(
        state->upsertCooperativeFarmerCreditLimit(phone, result->switched, *limit, season));
    if (!self)
        co_return;
    if (failure)
        Kit::colouredNotice(this, rosterErrorText(failure), AppTheme::Color::dangerText);
    else
        Kit::colouredNotice(this, QStringLiteral("Credit limit saved for ") + season + QLatin1Char('.'), AppTheme::Color::successText);
}

// Works in two backend steps: a draft is created from the dialog's texts, and its id is then used
// to approve it. A failure of the first step ends the action; a failure of the second leaves a
// draft behind and is reported differently.
QCoro::Task<> FacilityDuvevorScreen::requestCreditLimitException(QVariantMap farmer)
{
    QPointer<FacilityDuvevorScreen> self(this);
    AppState *state = &m_state;
    const std::optional<CreditTarget> target = co_await creditTarget(farmer);
    if (!target || !self)
        co_return;
    const QString phone = target->phone;
    const QString season = target->season;
    const QString title = QStringLiteral("Higher limit · ") + farmer.value(QStringLiteral("farmer_name")).toString();
    // The order here fixes the positions read below: 0 is the amount, 1 the reason, 2 the
    // reference. The reason alone asks for two lines and so becomes a text area.
    const QList<RosterInput> inputs{
        RosterInput{QStringLiteral("exceptionAmount"), QStringLiteral("Approved max credit (KES)"), QString(), QStringLiteral("KES ")},
        RosterInput{QStringLiteral("exceptionReason"), QStringLiteral("Business reason"), QString(), QString(), QString(), 2},
        RosterInput{QStringLiteral("exceptionReference"), QStringLiteral("Board / finance resolution ref"), QString()}};
    auto dialog = runRosterDialog(this, title, QStringLiteral("Season: ") + season, inputs, std::nullopt, false,
                                  QStringLiteral("Submit"));
    const std::optional<RosterDialogResult> result = co_await std::move(dialog);
    if (!self || !result)
        co_return;
    const QString reason = result->texts.value(1).trimmed();
    const QString reference = result->texts.value(2).trimmed();
    // Reason and reference are trimmed first, so one made up of spaces arrives as an empty text.
    // FR::exceptionAmount judges the three together and gives back one amount or none, which is
    // why a single notice names them all.
    const std::optional<Money> amount = FR::exceptionAmount(result->texts.value(0), reason, reference);
    if (!amount) {
        Kit::colouredNotice(this, QStringLiteral("Enter a valid amount, reason, and resolution reference."), AppTheme::Color::dangerText);
        co_return;
    }
    // Filled by the draft call and needed by the approval, so the two calls cannot be swapped or
    // run side by side.
    QString exceptionId;
    std::exception_ptr failure = co_await Awaited::failureOf(
        state->createFarmerCreditLimitExceptionDraft(*amount, phone, reason, reference, season), exceptionId);
    if (!self)
        co_return;
    if (failure) {
        Kit::colouredNotice(this, rosterErrorText(failure), AppTheme::Color::dangerText);
        co_return;
    }
    // The draft already exists at this point. If the screen has closed meanwhile the approval
    // still runs to its end, and only the notice is left out.
    failure = co_await Awaited::failureOf(state->approveFarmerCreditLimitException(exceptionId));
    if (!self)
        co_return;
    if (failure) {
        // The draft stays with cooperative finance; the failure is kept in the log.
        qWarning().noquote() << QStringLiteral("[FacilityDuvevor] approveFarmerCreditLimitException failed for ") + exceptionId
                + QStringLiteral(": ") + FacilityStaffErrors::responseErrorText(failure);
        AppSnackBar::showColoured(this, QStringLiteral("Exception submitted for cooperative finance approval."),
                                  AppTheme::Color::warningText);
        co_return;
    }
    // The amount is written whole and without grouping.
    if (QWidget *bar = Kit::colouredNotice(this, FacilityAdminRules::exceptionActiveMessage(*amount, season), AppTheme::Color::successText))
        AppTheme::setVerbatim(bar);
}

// Asks for the four texts, checks them and registers the farmer. No card is added by hand: after a
// success the roster is read again from the backend.
QCoro::Task<> FacilityDuvevorScreen::registerFarmer()
{
    QPointer<FacilityDuvevorScreen> self(this);
    AppState *state = &m_state;
    const QList<RosterInput> inputs{RosterInput{QStringLiteral("registerFullName"), QStringLiteral("Full name"), QString()},
                                    RosterInput{QStringLiteral("registerPhone"), QStringLiteral("Phone"), QString()},
                                    RosterInput{QStringLiteral("registerNationalId"), QStringLiteral("National ID"), QString()},
                                    RosterInput{QStringLiteral("registerMemberNumber"), QStringLiteral("Farmer number"), QString()}};
    auto dialog = runRosterDialog(this, QStringLiteral("Register farmer"), QString(), inputs, std::nullopt, false,
                                  QStringLiteral("Register"));
    const std::optional<RosterDialogResult> result = co_await std::move(dialog);
    if (!self || !result)
        co_return;
    // The positions follow the dialog: full name, phone, national ID, farmer number.
    const std::optional<FR::FarmerRegistration> input =
        FR::farmerRegistration(result->texts.value(0), result->texts.value(1), result->texts.value(2), result->texts.value(3));
    if (!input) {
        // The same four texts go to the function that words the problem, in the same order as to
        // the check above. The two have to agree, or the notice would name the wrong field.
        Kit::colouredNotice(this, FR::registrationProblem(result->texts.value(0), result->texts.value(1),
                                                         result->texts.value(2), result->texts.value(3)), AppTheme::Color::dangerText);
        co_return;
    }
    // The service takes the values in another order than the dialog: number, name, ID, phone.
    // Reading them by field name from the checked registration keeps them from being mixed up.
    std::exception_ptr failure = co_await Awaited::failureOf(
        state->registerFarmerUnderFacility(input->memberNumber, input->fullName, input->nationalId, input->phone));
    if (!self)
        co_return;
    if (failure) {
        Kit::colouredNotice(this, rosterErrorText(failure), AppTheme::Color::dangerText);
        co_return;
    }
    // The search text and source filter still apply, so the new farmer appears only if the current
    // view includes them. The notice confirms the registration either way, without waiting for the
    // new list.
    reload();
    Kit::colouredNotice(this, QStringLiteral("Farmer registered under this cooperative."), AppTheme::Color::successText);
}
