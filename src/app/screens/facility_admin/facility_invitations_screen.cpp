/*
 * Builds the invitations page from the rows kept in m_rows and lets a single invitation be
 * revoked. The constructor starts the first read with reload(), fetchRows() supplies the rows, and
 * render() rebuilds the whole body: counters, filter chips, then an invitationCard() for each row
 * that passes m_filter. Choosing a chip changes m_filter and renders again from the same rows,
 * without a new read. Revoking is a coroutine that waits for the confirmation dialog and then for
 * the service, and a success ends in reload(), so the list is read again instead of being edited
 * in place.
 */
#include "screens/facility_admin/facility_invitations_screen.h"

#include "screens/facility_admin/staff_floor_widgets.h"
#include "services/app_state.h"
#include "services/facility_admin/facility_staff_errors.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

using InvitationFilter = FacilityAdminRules::InvitationFilter;

// A missing key reaches this as an invalid QVariant. It and a null value both become an empty
// string, so callers need only isEmpty() to choose a fallback such as "Worker" or "Staff".
QString invitationsScreenText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    return value.toString();
}

// The pair belongs together: the card adjusts the text colour against this fill before drawing it,
// so changing one of the two can change how the other looks.
struct InvitationBadgeColours {
    QRgb text;
    QRgb fill;
};

// Case is ignored, so "Pending" and "pending" both give amber. A status that matches none of the
// four names still gets a badge, in slate on the same fill as "expired" but with the darker
// slate600 text.
InvitationBadgeColours invitationBadgeColours(const QString &badge)
{
    const QString status = badge.toLower();
    if (status == QLatin1String("pending"))
        return {AppTheme::Palette::amber600, AppTheme::Palette::amber100};
    if (status == QLatin1String("accepted"))
        return {AppTheme::Palette::green700, AppTheme::Palette::green50};
    if (status == QLatin1String("revoked"))
        return {AppTheme::Palette::red500, AppTheme::Palette::red50};
    if (status == QLatin1String("expired"))
        return {AppTheme::Palette::slate500, AppTheme::Palette::slate100};
    return {AppTheme::Palette::slate600, AppTheme::Palette::slate100};
}

QString invitationColourText(QRgb colour)
{
    // QColor::name() yields "#rrggbb", the form a style sheet accepts; the alpha part of the
    // colour is dropped.
    return QColor::fromRgba(colour).name();
}

} // namespace

FacilityInvitationsScreen::FacilityInvitationsScreen(QWidget *parent)
    : FacilityInvitationsScreen(AppState::instance(), parent)
{
}

FacilityInvitationsScreen::FacilityInvitationsScreen(AppState &state, QWidget *parent)
    : StaffRowsPage(state, QStringLiteral("facilityInvitationsScreen"), QStringLiteral("Facility Invitations"), parent)
{
    enablePullToRefresh();
    auto *refresh = new QToolButton(topBar());
    refresh->setObjectName(QStringLiteral("invitationsRefresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setIcon(QIcon(AppIcon::pixmap(QStringLiteral("refresh"), 22, QColor::fromRgba(AppTheme::Palette::slate900))));
    refresh->setAutoRaise(true);
    if (auto *barLayout = qobject_cast<QHBoxLayout *>(topBar()->layout()))
        barLayout->addWidget(refresh);
    // The context object is the screen, so the connection ends with it and the lambda cannot run
    // on a destroyed page.
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    // Started here, in the derived constructor's body, because virtual calls made during the base
    // constructor would not reach this class's fetchRows() and render().
    reload();
}

QCoro::Task<QList<QVariantMap>> FacilityInvitationsScreen::fetchRows()
{
    // The service's task is passed on as it is. This method is not a coroutine itself, so it adds
    // no suspension point and a failure travels in the returned task to whoever awaits it.
    return m_state.loadFacilityStaffInvitations();
}

// Works on the rows already held, so switching filters needs no network. The clicked chip stands
// in the body that render() rebuilds, so a chip's handler must not use its button after this call.
void FacilityInvitationsScreen::setFilter(FacilityAdminRules::InvitationFilter filter)
{
    m_filter = filter;
    render();
}


// Builds one card from a row and leaves placing it to render(). Widgets are parented to the card,
// while the inner layouts start without a parent and are owned once added to an outer layout.
QWidget *FacilityInvitationsScreen::invitationCard(const QVariantMap &row, QWidget *parent)
{
    QFrame *card = Kit::card(parent, QStringLiteral("invitationCard"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
    auto *column = Kit::column(card, {16, 14, 16, 14}, 8);
    auto *head = Kit::row(nullptr, 12);
    QString name = invitationsScreenText(row.value(QStringLiteral("invited_name")));
    if (name.isEmpty())
        name = QStringLiteral("Worker");
    // The fallback above guarantees at least one character here: "anna" shows "A", and a row with
    // no name shows "W" from "Worker". The 20px radius is half of the 40px side, which makes the
    // label a circle.
    auto *initial = new QLabel(name.left(1).toUpper(), card);
    initial->setObjectName(QStringLiteral("invitationInitial"));
    initial->setFixedSize(40, 40);
    initial->setAlignment(Qt::AlignCenter);
    initial->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %green100; color: %green700; border-radius: 20px; font-weight: 700;")));
    head->addWidget(initial);
    auto *who = Kit::column(nullptr, 2);
    QLabel *nameLabel = Kit::text(name, {15, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
    nameLabel->setObjectName(QStringLiteral("invitationName"));
    who->addWidget(nameLabel);
    auto *phoneRow = Kit::row(nullptr, 6);
    auto *phoneIcon = new QLabel(card);
    phoneIcon->setPixmap(AppIcon::pixmap(QStringLiteral("phone"), 14, QColor::fromRgba(AppTheme::Palette::slate500)));
    phoneRow->addWidget(phoneIcon);
    QLabel *phone = Kit::text(invitationsScreenText(row.value(QStringLiteral("invited_phone"))),
                              {13, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::plain);
    phone->setObjectName(QStringLiteral("invitationPhone"));
    phoneRow->addWidget(phone);
    phoneRow->addStretch(1);
    who->addLayout(phoneRow);
    head->addLayout(who, 1);
    const QString badge = FacilityAdminRules::invitationStatusBadge(row);
    // The badge text serves both as the label shown and as the key for its colours, so a reworded
    // badge falls through to the neutral slate pair unless invitationBadgeColours() learns it too.
    const InvitationBadgeColours colours = invitationBadgeColours(badge);
    auto *status = new QLabel(badge, card);
    status->setObjectName(QStringLiteral("invitationStatus"));
    status->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 3px 10px; font-size: 11px; font-weight: 700;")
                              .arg(AppTheme::readableOn(QColor::fromRgba(colours.text), QColor::fromRgba(colours.fill)).name(),
                                   invitationColourText(colours.fill)));
    head->addWidget(status, 0, Qt::AlignTop);
    column->addLayout(head);

    auto *meta = Kit::row(nullptr, 12);
    QString role = invitationsScreenText(row.value(QStringLiteral("proposed_facility_role")));
    // The fallback is set before roleDisplayText(), so a row without a role goes through the same
    // display rule as the others.
    if (role.isEmpty())
        role = QStringLiteral("Staff");
    auto *roleTag = new QLabel(FacilityAdminRules::roleDisplayText(role), card);
    roleTag->setObjectName(QStringLiteral("invitationRole"));
    roleTag->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate700; background: %slate100; border-radius: 8px; padding: 3px 8px; font-size: 11px; font-weight: 600;")));
    meta->addWidget(roleTag);
    const QString expiry = FacilityAdminRules::invitationExpiryText(row);
    if (!expiry.isEmpty()) {
        QLabel *expires = Kit::text(expiry, {12, 500, AppTheme::Palette::slate500}, card, Kit::TextLook::plain);
        expires->setObjectName(QStringLiteral("invitationExpiry"));
        meta->addWidget(expires);
    }
    meta->addStretch(1);
    column->addLayout(meta);

    // The button exists only on rows the rule calls revocable. Its handler holds its own copy of
    // the row, because m_rows may be replaced by a later read while the card is still on screen.
    if (FacilityAdminRules::invitationRevocable(row)) {
        auto *revoke = new QPushButton(buttonCaption(QStringLiteral("Revoke Invitation")), card);
        revoke->setObjectName(QStringLiteral("invitationRevoke"));
        revoke->setProperty("kvRole", QStringLiteral("secondary"));
        connect(revoke, &QPushButton::clicked, this, [this, row] { revokeInvitation(row); });
        column->addWidget(revoke);
    }
    return card;
}

void FacilityInvitationsScreen::render()
{
    // The body is cleared before the load state is tested, so a spinner or error never stands
    // beside old cards. When renderLoadState() returns true the page is done for this pass and the
    // rows are not used.
    QWidget *content = clearBody();
    if (renderLoadState({QStringLiteral("invitationsSpinner"), QStringLiteral("invitationsError"),
                         QStringLiteral("invitationsRetry"), QStringLiteral("Failed to load invitations: ")}))
        return;
    // Counted over all rows, not over the filtered ones, so the counters and chip captions keep
    // their numbers whichever chip is chosen.
    const FacilityAdminRules::InvitationCounts counts = FacilityAdminRules::invitationCounts(m_rows);
    auto *counters = Kit::row(nullptr, 12);
    const struct {
        const char *name;
        QString label;
        int value;
    } counterCells[] = {{"invitationsTotal", QStringLiteral("Total Sent"), counts.total},
                        {"invitationsPending", QStringLiteral("Pending"), counts.pending},
                        {"invitationsAccepted", QStringLiteral("Accepted"), counts.accepted}};
    for (const auto &cell : counterCells) {
        QFrame *box = Kit::card(content, QString::fromLatin1(cell.name), Kit::CardLooks::standard(), Kit::CardScope::objectName);
        auto *boxColumn = Kit::column(box, {14, 10, 14, 10});
        QLabel *value = Kit::text(QString::number(cell.value), {22, 800, AppTheme::Palette::slate900}, box, Kit::TextLook::plain);
        // The box and its number need separate object names: the cell "invitationsTotal" holds a
        // label named "invitationsTotalValue".
        value->setObjectName(QString::fromLatin1(cell.name) + QStringLiteral("Value"));
        boxColumn->addWidget(value);
        boxColumn->addWidget(Kit::text(cell.label, {12, 500, AppTheme::Palette::slate500}, box, Kit::TextLook::plain));
        counters->addWidget(box, 1);
    }
    m_body->addLayout(counters);

    // The filter chips scroll sideways when the page is narrower than their row.
    auto *strip = new QWidget(content);
    QPushButton *selectedChip = nullptr;
    auto *chips = Kit::row(strip, {0, 0, 0, 0}, 8);
    chips->setAlignment(Qt::AlignTop); // the room under the chips is the scroll bar's
    const struct {
        InvitationFilter filter;
        QString label;
        const char *name;
    } chipCells[] = {
        {InvitationFilter::all, QStringLiteral("All (%1)").arg(counts.total), "invitationsFilterAll"},
        {InvitationFilter::pending, QStringLiteral("Pending (%1)").arg(counts.pending), "invitationsFilterPending"},
        {InvitationFilter::accepted, QStringLiteral("Accepted (%1)").arg(counts.accepted), "invitationsFilterAccepted"},
        {InvitationFilter::revoked, QStringLiteral("Revoked / Expired"), "invitationsFilterRevoked"},
    };
    for (const auto &chip : chipCells) {
        auto *button = new QPushButton(buttonCaption(chip.label), strip);
        button->setObjectName(QString::fromLatin1(chip.name));
        button->setCheckable(true);
        button->setChecked(chip.filter == m_filter);
        // Remembered so that the strip can be scrolled to it later. It stays null if no chip
        // carries the current filter, which the delayed call checks.
        if (chip.filter == m_filter)
            selectedChip = button;
        button->setProperty("kvRole", QStringLiteral("secondary"));
        button->setStyleSheet(Kit::compactButtonStyle(chip.filter == m_filter));
        // Copied because `chip` refers to an array local to render(), which is gone by the time
        // the button is clicked.
        const InvitationFilter filter = chip.filter;
        connect(button, &QPushButton::clicked, this, [this, filter] { setFilter(filter); });
        chips->addWidget(button);
    }
    chips->addStretch(1);
    QScrollArea *chipScroll = Kit::sidewaysScroller(strip, QStringLiteral("invitationsFilterStrip"), content);
    m_body->addWidget(chipScroll);
    // The chosen chip stays in view once the strip has its width.
    QTimer::singleShot(0, chipScroll, [chipScroll, selectedChip] {
        // The timer's context is the scroller, so the call is dropped if another render destroys
        // the scroller first.
        if (selectedChip)
            chipScroll->ensureWidgetVisible(selectedChip, 0, 0);
    });

    // Counts the cards really added, so the empty card covers both a list with no rows and a
    // filter that matches none. With three pending rows and the accepted filter, `shown` stays 0
    // and the title is the one for that filter.
    int shown = 0;
    for (const QVariantMap &row : m_rows) {
        if (!FacilityAdminRules::invitationPasses(row, m_filter))
            continue;
        m_body->addWidget(invitationCard(row, content));
        ++shown;
    }
    if (shown == 0) {
        QFrame *empty = Kit::card(content, QStringLiteral("invitationsEmpty"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
        auto *emptyColumn = Kit::column(empty, {20, 20, 20, 20});
        QLabel *title = Kit::text(FacilityAdminRules::emptyInvitationsTitle(m_filter),
                                  {15, 700, AppTheme::Palette::slate900}, empty, Kit::TextLook::plain);
        title->setObjectName(QStringLiteral("invitationsEmptyTitle"));
        // The title spans the card and centres its text: aligned in the layout instead, a
        // wrapping label would be given only its narrow preferred width.
        title->setWordWrap(true);
        title->setAlignment(Qt::AlignHCenter);
        emptyColumn->addWidget(title);
        QLabel *line = Kit::text(QStringLiteral("Worker invitations sent by facility management will appear here."),
                                 {13, 400, AppTheme::Palette::slate500}, empty, Kit::TextLook::plain);
        line->setWordWrap(true);
        line->setAlignment(Qt::AlignHCenter);
        emptyColumn->addWidget(line);
        m_body->addWidget(empty);
    }
    // Takes up the spare height, so a short list stays at the top instead of being spread over the
    // page.
    m_body->addStretch(1);
}

// The row is taken by value because it must outlive two suspensions, and a coroutine keeps its
// parameters in its own frame. The screen can be closed during either wait, so `self` is tested
// after each one before any member is touched.
QCoro::Task<> FacilityInvitationsScreen::revokeInvitation(QVariantMap row)
{
    QPointer<FacilityInvitationsScreen> self(this);
    AppState *state = &m_state;
    QString who = invitationsScreenText(row.value(QStringLiteral("invited_name")));
    if (who.isEmpty())
        who = invitationsScreenText(row.value(QStringLiteral("invited_phone")));
    const ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("Revoke Invitation"), QString(), 460);
    ResponsiveModal::BodyBuilder body = [who](ResponsiveModal *modal) -> QWidget * {
        // Created without a parent and returned to the modal that asked for it. The builder
        // captures only `who`, so it does not depend on the screen.
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("revokeInvitationDialog"));
        auto *column = Kit::column(box, {24, 4, 24, 20}, 16);
        QLabel *question = Kit::text(QStringLiteral("Are you sure you want to revoke the invitation sent to ") + who
                                         + QLatin1Char('?'),
                                     {14, 400, AppTheme::Palette::slate600}, box, Kit::TextLook::plain);
        question->setWordWrap(true);
        column->addWidget(question);
        auto *cancel = StaffFloorWidgets::dismissButton(QStringLiteral("Cancel"), QStringLiteral("revokeInvitationCancel"), box);
        auto *revoke = new QPushButton(buttonCaption(QStringLiteral("Revoke")), box);
        revoke->setObjectName(QStringLiteral("revokeInvitationConfirm"));
        AppTheme::setRole(revoke, AppTheme::Role::dangerButton);
        StaffFloorWidgets::addButtonRow(column, cancel, revoke);
        // Both buttons reach the modal through this guard, so a click that arrives after the modal
        // has gone does nothing.
        QPointer<ResponsiveModal> guard(modal);
        QObject::connect(cancel, &QPushButton::clicked, box, [guard] {
            if (guard)
                guard->closeWith(QVariant(false));
        });
        QObject::connect(revoke, &QPushButton::clicked, box, [guard] {
            if (guard)
                guard->closeWith(QVariant(true));
        });
        return box;
    };
    const std::optional<QVariant> answer = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    if (!self)
        co_return;
    // Three outcomes meet here: no answer at all and Cancel's false both end quietly, and only the
    // true from Revoke goes on to the service.
    if (!answer || !answer->toBool())
        co_return;
    const QString invitationId = invitationsScreenText(row.value(QStringLiteral("invitation_id")));
    // An exception from the service comes back as a value, with null meaning success, so the same
    // `self` test covers both outcomes before a notice is shown.
    std::exception_ptr failure = co_await Awaited::failureOf(state->revokeFacilityStaffInvitation(invitationId));
    if (!self)
        co_return;
    // After a failure the rows stay as they were and the card keeps its button, so the user can
    // try again.
    if (failure) {
        Kit::colouredNotice(this, FacilityStaffErrors::shownText(failure), AppTheme::Color::dangerText);
        co_return;
    }
    Kit::colouredNotice(this, QStringLiteral("Invitation revoked successfully."), AppTheme::Color::successText);
    reload();
}
