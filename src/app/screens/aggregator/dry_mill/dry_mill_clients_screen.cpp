/*
 * Shows a directory of client accounts with search, type filter and summary figures, and a modal
 * form that registers a new one. The screen loads the list through one loader, and rendering
 * rebuilds the figures and the cards from the loaded rows. Typing in the search or picking a type
 * filters those same rows again without a new request. The form checks its fields, awaits the
 * registration through the shared AppState and closes on success; when it finishes, the screen
 * reloads. Both classes hold AppState by reference, so it must outlive them.
 */
#include "screens/aggregator/dry_mill/dry_mill_clients_screen.h"

#include "navigation/leaving_top_bar.h"
#include "navigation/safe_navigation.h"
#include "screens/aggregator/dry_mill/dry_mill_error_text.h"
#include "services/app_state.h"
#include "services/dry_mill/dry_mill_log.h"
#include "services/dry_mill/dry_mill_rows.h"
#include "services/intake/intake_numbers.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/app_toast.h"
#include "widgets/busy_indicator.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit.h"
#include "widgets/page_load.h"
#include "widgets/page_state_stack.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shell/modal_parts.h"

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

using DryMillFigures::fixed;
using DryMillFigures::number;

// The fallback stands in for a missing or null value only. A stored text that is empty but not
// null comes back as it is, so callers that care about empty text test for it themselves.
QString clientText(const QVariantMap &row, const char *key, const QString &fallback = QString())
{
    const QVariant value = row.value(QString::fromLatin1(key));
    if (!value.isValid() || value.isNull())
        return fallback;
    return value.toString();
}

// How a client's type shows: its colour, its icon (a society's members, an estate's fields,
// a trader's store) and its badge. A type the table does not name is a cooperative society.
struct ClientTypeLook {
    // Empty in kSocietyLook, which is reached as the default of the lookup and not by comparing
    // this field.
    QLatin1String type;
    QRgb colour;
    const char *icon;
    const char *badge;
};

constexpr ClientTypeLook kSocietyLook{QLatin1String(), AppTheme::Palette::blue700, "people",
                                      "Cooperative Society (FCS)"};
// Holds just the types that look different from a society. A new type needs an entry here, and
// also in the form's choices, the filter's type list and, if it is to be counted, the summary
// tiles.
constexpr ClientTypeLook kClientTypeLooks[] = {
    {QLatin1String("commercial_estate"), AppTheme::Palette::green700, "agriculture", "Commercial Estate"},
    {QLatin1String("dealer_trader"), AppTheme::Palette::violet600, "store", "Licensed Trader"},
};

// A missing type reads as empty text, matches no entry and falls to the society look. The
// reference points at a constant of this namespace, so it stays valid after the call.
const ClientTypeLook &clientTypeLook(const QVariant &type)
{
    const QString t = type.toString();
    for (const ClientTypeLook &look : kClientTypeLooks) {
        if (t == look.type)
            return look;
    }
    return kSocietyLook;
}

QColor clientTypeColour(const QVariant &type)
{
    return QColor(clientTypeLook(type).colour);
}

QString clientTypeIcon(const QVariant &type)
{
    return QString::fromLatin1(clientTypeLook(type).icon);
}

// The label has no parent until a layout takes it. Hiding it explicitly matters: Qt keeps such a
// child hidden when its parent is shown, so the message takes no room until a check fails.
QLabel *clientFieldError()
{
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("fieldError"));
    label->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %red600; font-size: 12px;")));
    label->hide();
    return label;
}

// No error both clears and hides the label, so a message from an earlier attempt goes away once
// its field is corrected and checked again.
void clientShowError(QLabel *label, const std::optional<QString> &error)
{
    label->setText(error.value_or(QString()));
    label->setVisible(error.has_value());
}

// "12 lots" ("1 lot" for one).
QString clientLotsText(qint64 lots)
{
    return QString::number(lots) + (lots == 1 ? QStringLiteral(" lot") : QStringLiteral(" lots"));
}

// The backend's names for the types, paired by index with the labels in kClientTypeChoices.
// Reordering one array without the other would save clients under the wrong type.
const char *const kClientTypeValues[] = {"cooperative_society", "commercial_estate", "dealer_trader"};
const char *const kClientTypeChoices[] = {"Cooperative Society (FCS)", "Commercial Estate / Farm",
                                          "Licensed Coffee Dealer / Trader"};

} // namespace

// ---- RegisterClientSheet ----

std::optional<QString> RegisterClientSheet::nameError(const QString &text)
{
    // Spaces around the name do not count: " A " trims to one character and is refused, while "AB"
    // passes.
    if (text.trimmed().size() < 2)
        return QStringLiteral("Client name is required.");
    return std::nullopt;
}

std::optional<QString> RegisterClientSheet::contactError(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Required");
    return std::nullopt;
}

// The ends are trimmed but inner spaces count towards the length, so "0712 345" passes with
// exactly eight characters.
std::optional<QString> RegisterClientSheet::phoneError(const QString &text)
{
    // Any eight characters pass; the phone is the contact's, not an account key.
    if (text.trimmed().size() < 8)
        return QStringLiteral("Valid phone required");
    return std::nullopt;
}

// Text that does not parse as a whole number, an empty field included, gives 30 days, so this
// field never blocks saving. " 45 " is trimmed first and gives 45.
int RegisterClientSheet::creditTermsDays(const QString &text)
{
    return IntakeNumbers::parseWholeNumber(text.trimmed()).value_or(30);
}

namespace {

// Built in a function because the ModalDialog base takes its options in the constructor's
// initialiser list, before the body could set alwaysSheet.
ResponsiveModalOptions registerClientOptions()
{
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("Register New Client"),
                                                                       QStringLiteral("people"), 560);
    // A bottom sheet with its drag handle at any width.
    options.alwaysSheet = true;
    return options;
}

} // namespace

RegisterClientSheet::RegisterClientSheet(AppState &state, QWidget *context)
    : ModalDialog(context, registerClientOptions())
    , m_state(state)
{
    setObjectName(QStringLiteral("registerClientSheet"));
    auto *column = Kit::column(this, {sideMargin(), 0, sideMargin(), 4}, 8);

    column->addWidget(new QLabel(QStringLiteral("Client Type *")));
    m_type = new QComboBox;
    m_type->setObjectName(QStringLiteral("clientType"));
    // The label is what the user sees and the value travels as item data, which submit() reads
    // through currentData(). The bound must match the length of both arrays.
    for (int i = 0; i < 3; ++i)
        m_type->addItem(QString::fromLatin1(kClientTypeChoices[i]), QString::fromLatin1(kClientTypeValues[i]));
    column->addWidget(m_type);

    column->addWidget(new QLabel(QStringLiteral("Client / Business Name *")));
    m_name = field(QStringLiteral("clientName"), QStringLiteral("e.g. Othaya Farmers Co-operative Society"));
    column->addWidget(m_name);
    m_nameError = clientFieldError();
    column->addWidget(m_nameError);

    // Two equal columns in which each field sits under its caption. The error labels have row 4 to
    // themselves, so each message appears below its own field without shifting the other column.
    auto *pairs = new QGridLayout;
    pairs->setHorizontalSpacing(12);
    pairs->setVerticalSpacing(4);
    pairs->addWidget(new QLabel(QStringLiteral("Reg Code / AFA License")), 0, 0);
    pairs->addWidget(new QLabel(QStringLiteral("County")), 0, 1);
    m_code = field(QStringLiteral("registrationCode"), QStringLiteral("e.g. CS/4512"));
    m_county = field(QStringLiteral("county"), QStringLiteral("e.g. Nyeri"));
    pairs->addWidget(m_code, 1, 0);
    pairs->addWidget(m_county, 1, 1);
    pairs->addWidget(new QLabel(QStringLiteral("Contact Person *")), 2, 0);
    pairs->addWidget(new QLabel(QStringLiteral("Phone Number *")), 2, 1);
    m_contact = field(QStringLiteral("contactPerson"), QStringLiteral("e.g. Jane Wambui"));
    m_phone = field(QStringLiteral("contactPhone"), QStringLiteral("e.g. 0712 345 678"));
    // An input method hint steers on-screen keyboards; it does not filter what a hardware keyboard
    // types, so phoneError() still has to check the text.
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    pairs->addWidget(m_contact, 3, 0);
    pairs->addWidget(m_phone, 3, 1);
    m_contactError = clientFieldError();
    m_phoneError = clientFieldError();
    pairs->addWidget(m_contactError, 4, 0);
    pairs->addWidget(m_phoneError, 4, 1);
    pairs->setColumnStretch(0, 1);
    pairs->setColumnStretch(1, 1);
    column->addLayout(pairs);

    column->addWidget(new QLabel(QStringLiteral("Email Address")));
    m_email = field(QStringLiteral("contactEmail"), QStringLiteral("e.g. manager@othayafcs.co.ke"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    column->addWidget(m_email);
    column->addWidget(new QLabel(QStringLiteral("Payment Terms (Days)")));
    m_terms = field(QStringLiteral("paymentTerms"), QStringLiteral("30"));
    // Prefilled with the same number creditTermsDays() falls back to, so clearing the field and
    // leaving it alone give the same terms.
    m_terms->setText(QStringLiteral("30"));
    m_terms->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(m_terms);

    m_save = new QPushButton(QStringLiteral("Save Client Account"));
    m_save->setObjectName(QStringLiteral("saveClient"));
    m_save->setMinimumHeight(48);
    // A child of the button and outside any layout, so submit() has to place it by hand.
    m_saveSpinner = new BusyIndicator(20, m_save, Qt::white);
    m_saveSpinner->setObjectName(QStringLiteral("saveClientSpinner"));
    m_saveSpinner->hide();
    // The returned task is dropped. A QCoro task starts at once and runs on without its handle, so
    // nothing here waits for the registration.
    connect(m_save, &QPushButton::clicked, this, [this] { submit(); });
    column->addWidget(actionRow({m_save}));
}

QLineEdit *RegisterClientSheet::field(const QString &objectName, const QString &hint)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    return edit;
}

// Runs the three checks before showing anything, rather than stopping at the first failure, so one
// press marks each wrong field and clears the messages of those now right.
bool RegisterClientSheet::validate()
{
    const auto name = nameError(m_name->text());
    const auto contact = contactError(m_contact->text());
    const auto phone = phoneError(m_phone->text());
    clientShowError(m_nameError, name);
    clientShowError(m_contactError, contact);
    clientShowError(m_phoneError, phone);
    return !name && !contact && !phone;
}

QCoro::Task<> RegisterClientSheet::submit()
{
    // The saving flag is tested first, so a second call during a request returns without touching
    // the error labels or registering the client twice.
    if (m_saving || !validate())
        co_return;
    // The sheet can be destroyed while the request is under way. This pointer turns null then, and
    // is tested before any member is used again.
    QPointer<RegisterClientSheet> self(this);
    AppState *state = &m_state;
    m_saving = true;
    // While saving the control shows its progress indicator in place of its label.
    m_save->setEnabled(false);
    m_save->setText(QString());
    // Centred now rather than in the constructor, because the button has its real width only once
    // it is laid out. A button of 200 by 48 puts the 20 pixel spinner at 90, 14.
    m_saveSpinner->move((m_save->width() - 20) / 2, (m_save->height() - 20) / 2);
    m_saveSpinner->show();
    // Blank optional fields are sent as no value rather than as empty text, so the registration
    // can tell "not given" from a text.
    const auto optionalText = [](const QLineEdit *edit) -> std::optional<QString> {
        const QString trimmed = edit->text().trimmed();
        return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    };
    // The fields are read before the wait, so what is registered is what was checked, even if the
    // user edits the form meanwhile.
    const QString name = m_name->text().trimmed();
    const QString type = m_type->currentData().toString();
    const std::optional<QString> email = optionalText(m_email);
    const QString contact = m_contact->text().trimmed();
    const QString phone = m_phone->text().trimmed();
    const std::optional<QString> county = optionalText(m_county);
    const int terms = creditTermsDays(m_terms->text());
    const std::optional<QString> code = optionalText(m_code);
    // The failure comes back as a value instead of being thrown here, so the button is restored on
    // one path for both outcomes. The lambda may capture by reference because the locals live in
    // this coroutine's frame, which lasts across the wait.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await state->registerDryMillClient(name, type, email, contact, phone, county, terms, std::nullopt, code);
    });
    // Must come straight after the wait: each line below uses members of the sheet.
    if (!self)
        co_return;
    // Undone before looking at the outcome, so after a failure the sheet is still open with its
    // texts in place and can be submitted again.
    m_saving = false;
    m_save->setEnabled(true);
    m_save->setText(QStringLiteral("Save Client Account"));
    m_saveSpinner->hide();
    if (failure) {
        AppToast::error(this, DryMillErrorText::shown(failure));
        co_return;
    }
    // Shown on the page behind and not on the sheet, which is about to close. Without a page the
    // message is skipped, but the sheet is still accepted.
    if (QWidget *page = context())
        AppToast::success(page, QStringLiteral("Client registered successfully."));
    accept();
}

// ---- DryMillClientsScreen ----

DryMillClientsScreen::DryMillClientsScreen(AppState &state, bool embeddedInWorkstation, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embeddedInWorkstation)
    , m_load(new PageLoad<QList<QVariantMap>>(this))
{
    setObjectName(QStringLiteral("DryMillClientsScreen"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    // Standing alone, the screen brings its own bar with the register and refresh actions.
    // Embedded, it has no bar and puts a heading with a register button into the content instead.
    if (!m_embedded) {
        QFrame *bar = leavingTopBar(QStringLiteral("Client Accounts"), this).bar;
        QToolButton *registerAction =
            DryMillDirectory::barAction(QStringLiteral("add"), QStringLiteral("Register Client"), QStringLiteral("registerClientAction"), bar);
        connect(registerAction, &QToolButton::clicked, this, [this] { openRegisterClientModal(); });
        bar->layout()->addWidget(registerAction);
        QToolButton *refreshAction =
            DryMillDirectory::barAction(QStringLiteral("refresh"), QStringLiteral("Refresh"), QStringLiteral("refreshClients"), bar);
        connect(refreshAction, &QToolButton::clicked, this, [this] { reload(); });
        bar->layout()->addWidget(refreshAction);
        m_bar = bar;
        column->addWidget(bar);
    }
    QVBoxLayout *content = nullptr;
    // Also sets `content` to the layout inside the scroll area. It must run before anything is
    // added below, as the pointer is null until then.
    m_pages = DryMillDirectory::contentPages(QStringLiteral("clients"), QStringLiteral("clientsContent"), this, &content,
                                             QStringLiteral("clientsScroll"));
    // Found by the object name handed to contentPages() just above, so the two strings have to
    // change together.
    PullToRefresh::attach(m_pages->findChild<QScrollArea *>(QStringLiteral("clientsScroll")),
                          [this] { return refresh(); });
    if (m_embedded) {
        auto *add = new QPushButton(QStringLiteral("Register Client"));
        add->setObjectName(QStringLiteral("registerClient"));
        add->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: %teal700; color: white; border: none; border-radius: 8px; "
                                          "padding: 0 16px; font-weight: 600; }")));
        connect(add, &QPushButton::clicked, this, [this] { openRegisterClientModal(); });
        content->addLayout(DryMillDirectory::embeddedHeading(
            QStringLiteral("Client Directory & Accounts"),
            QStringLiteral("Manage Farmer Cooperative Societies (FCS), Commercial Estates, and Traders delivering parchment."),
            add));
    }
    m_tiles = new DryMillDirectory::StatGrid;
    content->addWidget(m_tiles);
    auto *search = new QLineEdit;
    search->setObjectName(QStringLiteral("clientSearch"));
    search->setPlaceholderText(QStringLiteral("Search clients by name, code, contact, county..."));
    search->setClearButtonEnabled(true);
    // textChanged also fires for the clear button and for text set by code, so the list follows
    // the field in those cases too.
    connect(search, &QLineEdit::textChanged, this, [this](const QString &text) { setQuery(text); });
    content->addWidget(search);
    // The index of the chip is cast straight to Chip, so these labels must keep the order of the
    // enum and of chipTypes in shownClients(). Index 0 is the one selected at the start.
    content->addWidget(DryMillDirectory::chipRow({QStringLiteral("All"), QStringLiteral("Cooperative Societies"),
                                                  QStringLiteral("Commercial Estates"), QStringLiteral("Private Traders")},
                                                 0, [this](int index) { setChip(Chip(index)); }, QStringLiteral("type")));
    // The cards get a layout of their own so that render() can clear them without touching the
    // search field, which keeps its text and focus while the user types.
    m_list = Kit::column(nullptr, 12);
    content->addLayout(m_list);
    // Takes up the spare height, so a short list stays at the top instead of spreading over the
    // page.
    content->addStretch(1);
    column->addWidget(m_pages, 1);
    // Ties the pages to the loader before the first load starts at the end of the constructor. It
    // is given the message for a failed load, reload() to try again, and render() to fill the
    // page.
    m_pages->follow(m_load, {QStringLiteral("Could not load the client accounts."), QString(), [this] { reload(); },
                             [this] { render(); }, [this] { Q_EMIT clientsLoaded(); }});
    if (!m_embedded) {
        // The floating "Add Client" over the bottom right of the page.
        m_addClient = new QPushButton(QStringLiteral("Add Client"), this);
        m_addClient->setObjectName(QStringLiteral("addClient"));
        m_addClient->setIcon(AppIcon::icon(QStringLiteral("add"), 20, QColor(Qt::white)));
        m_addClient->setCursor(Qt::PointingHandCursor);
        m_addClient->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton#addClient { background: %teal700; color: white; border: none;"
                                                  " border-radius: 16px; padding: 0 18px; font-weight: 700; min-height: 48px; }"
                                                  "QPushButton#addClient:hover { background: %teal800; }")));
        AppTheme::applyShadow(m_addClient, AppTheme::softShadow());
        connect(m_addClient, &QPushButton::clicked, this, [this] { openRegisterClientModal(); });
        m_addClient->raise();
    }
    if (m_bar) {
        // The bar stands once the list has loaded; while a load runs the progress
        // indicator is alone on the page.
        m_bar->hide();
        // The bar is the context object as well as the captured pointer, so Qt drops these
        // connections when the bar is destroyed and the lambdas cannot run on a dead widget.
        connect(m_load, &PageLoadBase::started, m_bar, [bar = m_bar] { bar->hide(); });
        connect(m_load, &PageLoadBase::finished, m_bar, [bar = m_bar] { bar->show(); });
    }
    // Comes last, so that the pages, the list and the signal connections are in place when the
    // load begins.
    reload();
}

// Keeps the floating button 16 pixels from the right and bottom edges: on a screen 400 wide, a
// button 150 wide goes to x = 234. adjustSize() comes first because the position depends on the
// button's size. Embedded, there is no such button to move.
void DryMillClientsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_addClient) {
        m_addClient->adjustSize();
        m_addClient->move(width() - m_addClient->width() - 16, height() - m_addClient->height() - 16);
        m_addClient->raise();
    }
}

bool DryMillClientsScreen::isLoading() const
{
    return m_load->isRunning();
}

const QList<QVariantMap> &DryMillClientsScreen::clients() const
{
    return m_load->value();
}

// A row must pass both the search and the type filter, and the order of the input is kept. The
// search ignores case and needs a match in one of four fields: "nyer" with the estates chip keeps
// an estate whose county is "Nyeri" and drops a society from the same county.
QList<QVariantMap> DryMillClientsScreen::shownClients(const QList<QVariantMap> &clients, const QString &query, Chip chip)
{
    const QString needle = query.toLower();
    // Indexed by Chip. The first entry is null because `all` has no type; the test below checks
    // for `all` first, so the null is not read.
    static const char *const chipTypes[] = {nullptr, "cooperative_society", "commercial_estate", "dealer_trader"};
    QList<QVariantMap> out;
    for (const QVariantMap &row : clients) {
        if (!needle.isEmpty()) {
            bool found = false;
            for (const char *key : {"client_name", "registration_code", "contact_person", "county"})
                found = found || clientText(row, key).toLower().contains(needle);
            if (!found)
                continue;
        }
        if (chip != all && clientText(row, "client_type") != QLatin1String(chipTypes[chip]))
            continue;
        out.append(row);
    }
    return out;
}

// Works on the list it is given, which render() passes unfiltered, so the figures do not change
// with the search or the chip. Traders have no tile, so the total can exceed cooperatives plus
// estates.
QList<DryMillDirectory::Tile> DryMillClientsScreen::summaryTiles(const QList<QVariantMap> &clients)
{
    int cooperatives = 0;
    int estates = 0;
    double received = 0;
    for (const QVariantMap &row : clients) {
        const QString type = clientText(row, "client_type");
        // The comparison adds 1 when true and 0 when false.
        cooperatives += type == QLatin1String("cooperative_society");
        estates += type == QLatin1String("commercial_estate");
        received += number(row.value(QStringLiteral("total_parchment_received_kg")));
    }
    return {
        {QStringLiteral("Total Clients"), QString::number(clients.size()), QColor(AppTheme::Palette::teal700), QStringLiteral("business")},
        {QStringLiteral("Cooperatives (FCS)"), QString::number(cooperatives), QColor(AppTheme::Palette::blue700), QStringLiteral("people")},
        {QStringLiteral("Commercial Estates"), QString::number(estates), QColor(AppTheme::Palette::green700), QStringLiteral("agriculture")},
        {QStringLiteral("Parchment Inward"), fixed(received / 1000, 1) + QStringLiteral(" MT"), QColor(AppTheme::Palette::amber700),
         QStringLiteral("scale")},
    };
}

QString DryMillClientsScreen::typeBadge(const QVariant &clientType)
{
    return QString::fromLatin1(clientTypeLook(clientType).badge);
}

// A missing, null or unreadable value gives the default text; 45 gives "Terms: 45 days" and 1
// gives "Terms: 1 day".
QString DryMillClientsScreen::termsText(const QVariant &creditTermsDays)
{
    // The account's own terms; the usual 30 days where it records none.
    if (!creditTermsDays.isValid() || creditTermsDays.isNull() || !IntakeNumbers::readDecimal(creditTermsDays))
        return QStringLiteral("Terms: 30 days");
    const qint64 days = IntakeNumbers::wholeOr(creditTermsDays, 0);
    return QStringLiteral("Terms: ") + QString::number(days) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
}

QCoro::Task<> DryMillClientsScreen::reload()
{
    // Captured by itself so that the load function does not reach through the screen's `this`.
    AppState *state = &m_state;
    // Only the newest load reaches the page.
    return m_load->start([state] { return state->loadDryMillClients(); });
}

// Filters the rows already loaded. Before a load has succeeded, render() returns at once and the
// query is kept for the next rendering.
void DryMillClientsScreen::setQuery(const QString &query)
{
    m_query = query;
    render();
}

void DryMillClientsScreen::setChip(Chip chip)
{
    m_chip = chip;
    render();
}

void DryMillClientsScreen::openRegisterClientModal()
{
    // Keeps a repeated press, or a press on another of the register buttons, from stacking a
    // second form over the open one.
    if (m_sheet)
        return;
    m_sheet = new RegisterClientSheet(m_state, this);
    QPointer<DryMillClientsScreen> self(this);
    // Connected before open() so that the end of the sheet is not missed. The handler does not
    // look at the result, so it reloads whenever finished is emitted, not just after a
    // registration.
    connect(m_sheet, &ModalDialog::finished, this, [self] {
        if (self)
            self->reload();
    });
    m_sheet->open();
}

// Rebuilds the tiles and the cards from the loaded rows. It is called after a load and on each
// change of search or chip, so it must be able to run repeatedly and to do nothing while there is
// no loaded list.
void DryMillClientsScreen::render()
{
    if (m_load->status() != PageLoadBase::Status::succeeded)
        return;
    const QList<QVariantMap> &clients = m_load->value();
    m_tiles->setTiles(summaryTiles(clients));
    // Removes the previous cards or empty state first; otherwise each call would add its widgets
    // below the old ones.
    Kit::clearLayout(m_list);
    const QList<QVariantMap> shown = shownClients(clients, m_query, m_chip);
    if (shown.isEmpty()) {
        // Two different empty cases: with no accounts at all the page offers to register the
        // first, while with accounts that the filter hides it suggests changing the filter.
        if (clients.isEmpty()) {
            m_list->addWidget(DryMillDirectory::emptyState(
                QStringLiteral("No Client Accounts Yet"),
                QStringLiteral("Register your client cooperative societies (FCS), estates, or coffee traders to manage their "
                               "milling contracts, outturns, and invoices."),
                QStringLiteral("Register First Client"), [this] { openRegisterClientModal(); },
                QStringLiteral("registerFirstClient"), QStringLiteral("business")));
        } else {
            m_list->addWidget(DryMillDirectory::emptyState(QStringLiteral("No Clients Match Filter"),
                                                           QStringLiteral("Try modifying your search or switching filter "
                                                                          "categories above.")));
        }
        return;
    }
    for (const QVariantMap &row : shown)
        m_list->addWidget(clientCard(row));
}

// Builds a card from top to bottom: the heading with icon, name and type badge, then two figures
// side by side, then the contact strip. Missing names get a neutral text, so an incomplete row
// still gives a card.
QWidget *DryMillClientsScreen::clientCard(const QVariantMap &c)
{
    QWidget *card = DryMillDirectory::card(QStringLiteral("clientCard"));
    // The cast is unchecked, so DryMillDirectory::card() has to keep giving its widget a vertical
    // box layout.
    auto *column = static_cast<QVBoxLayout *>(card->layout());
    const QVariant type = c.value(QStringLiteral("client_type"));
    auto *head = new QHBoxLayout;
    auto *square = new QLabel;
    square->setFixedSize(36, 36);
    // The square's background is the type's own colour at an alpha of 36 out of 255, about 14
    // percent, so the icon in full colour stands out on it.
    QColor tint = clientTypeColour(type);
    tint.setAlpha(36);
    // HexArgb writes the alpha into the colour name; the default format would drop it and paint
    // the square solid.
    square->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(tint.name(QColor::HexArgb)));
    square->setAlignment(Qt::AlignCenter);
    square->setPixmap(AppIcon::pixmap(clientTypeIcon(type), 20, clientTypeColour(type)));
    head->addWidget(square, 0, Qt::AlignTop);
    auto *titles = Kit::column(nullptr, 2);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(DryMillDirectory::text(clientText(c, "client_name", QStringLiteral("Client Account")),
                                   AppTheme::sheet(QStringLiteral("font-size: 15px; font-weight: 800; color: %slate900;")), QStringLiteral("clientName")),
                       1);
    // The badge's text and colour come from the same lookup as the icon, so the three agree, also
    // for an unknown type.
    QLabel *badge = DryMillDirectory::badge(typeBadge(type), clientTypeColour(type));
    badge->setObjectName(QStringLiteral("clientTypeBadge"));
    nameRow->addWidget(badge, 0, Qt::AlignTop);
    titles->addLayout(nameRow);
    const QString code = clientText(c, "registration_code");
    const QString county = clientText(c, "county");
    // "Code: " and the code with " · " when there is a code, then the county when there is one.
    QString line;
    if (!code.isEmpty())
        line += QStringLiteral("Code: ") + code + QStringLiteral(" · ");
    if (!county.isEmpty())
        line += county;
    titles->addWidget(DryMillDirectory::text(line, AppTheme::sheet(QStringLiteral("color: %slate500;")), QStringLiteral("clientCodeLine")));
    head->addLayout(titles, 1);
    column->addLayout(head);

    const double kg = number(c.value(QStringLiteral("total_parchment_received_kg")));
    auto *figures = Kit::row(nullptr, 16);
    // Both figures share one layout, so they are listed as caption, value and object name and
    // built by one loop. The tuples must keep identical types, or the braced list would not
    // compile.
    for (const auto &[caption, value, name] :
         {std::tuple{QStringLiteral("Total Inward Parchment"),
                     fixed(kg, 0) + QStringLiteral(" kg (") + fixed(kg / 1000, 1) + QStringLiteral(" MT)"), "clientInward"},
          std::tuple{QStringLiteral("Active Lots in Mill"),
                     clientLotsText(IntakeNumbers::wholeOr(c.value(QStringLiteral("active_lots_count")), 0)),
                     "clientLots"}}) {
        auto *box = Kit::column(nullptr, 2);
        box->addWidget(DryMillDirectory::text(caption, AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 11px;"))));
        box->addWidget(DryMillDirectory::text(value, AppTheme::sheet(QStringLiteral("font-weight: 700; color: %slate900;")), QString::fromLatin1(name)));
        figures->addLayout(box, 1);
    }
    column->addLayout(figures);

    auto *contact = new QHBoxLayout;
    contact->addWidget(AppIcon::label(QStringLiteral("person"), 16, QColor(AppTheme::Palette::slate500)));
    contact->addWidget(DryMillDirectory::text(clientText(c, "contact_person", QStringLiteral("Contact")) + QStringLiteral(" (")
                                       + clientText(c, "contact_phone") + QStringLiteral(")"),
                                   AppTheme::sheet(QStringLiteral("color: %slate700;")), QStringLiteral("clientContact")),
                       1);
    contact->addWidget(DryMillDirectory::text(termsText(c.value(QStringLiteral("credit_terms_days"))),
                                   AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 12px;")), QStringLiteral("clientTerms")));
    auto *strip = Kit::styledFrame(nullptr, QStringLiteral("contactStrip"), AppTheme::sheet(QStringLiteral("#contactStrip { background: %slate50; border-radius: 8px; }")));
    // The strip takes ownership of the layout and becomes the parent of the widgets already in it,
    // which had none until here.
    strip->setLayout(contact);
    contact->setContentsMargins(10, 6, 10, 6);
    column->addWidget(strip);
    return card;
}
