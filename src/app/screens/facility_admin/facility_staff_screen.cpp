/*
 * Shows the active facility's staffing readiness and member roster, with the actions on them,
 * either as a page of its own or embedded in another. Everything turns on `reload()`: it raises
 * `m_generation`, empties the four reads and starts their loads side by side, and `settle` stores
 * each current answer, redraws the part that depends on it and emits `loadSettled()`. The actions
 * run as detached coroutines or pushed pages, hold the screen through a QPointer while they wait,
 * and lead back to `reload()` instead of patching what is shown. The readiness card draws on two
 * reads, the roster and the readiness, so either of them redraws it.
 */
#include "screens/facility_admin/facility_staff_screen.h"

#include "navigation/page_flow.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "screens/facility_admin/facility_access_review_screen.h"
#include "screens/facility_admin/facility_invitations_screen.h"
#include "screens/facility_admin/facility_staff_detail_screen.h"
#include "screens/facility_admin/facility_staff_invite_dialog.h"
#include "screens/facility_admin/section_read.h"
#include "screens/facility_admin/staff_floor_widgets.h"
#include "services/app_state.h"
#include "services/facility_admin/facility_admin_rules.h"
#include "services/facility_admin/facility_staff_errors.h"
#include "services/facility_admin/staff_floor_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/busy_spinner.h"
#include "widgets/button_caption.h"
#include "widgets/facility_picker_flow.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_text_area.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <qcoro/qcorosignal.h>

// Takes the detailed failure lines from `showError`; the person sees only the shorter notice.
Q_LOGGING_CATEGORY(lcFacilityStaffScreen, "kavendu.facility.staff.screen")

namespace {

// A missing key and an explicit null both read as an empty string, so callers need to test only
// `isEmpty()`.
QString staffRosterText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    return value.toString();
}

// A count the server left out is shown as "0", so the line never ends in a bare label.
QString staffRosterCount(const QVariantMap &readiness, const char *key)
{
    const QString text = staffRosterText(readiness.value(QLatin1String(key)));
    return text.isEmpty() ? QStringLiteral("0") : text;
}

// The body of "Assign duty to …": department and duty drop-downs, "Cancel" and "Assign".
class StaffDutyForm : public QWidget
{
public:
    // The department combo works on ids, and the label function looks the name up. An id that
    // appears twice keeps the name of its last row.
    StaffDutyForm(const QList<QVariantMap> &departments, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("staffDutyForm"));
        auto *column = Kit::column(this, {24, 4, 24, 20}, 12);
        QStringList departmentIds;
        QHash<QString, QString> names;
        for (const QVariantMap &row : departments) {
            const QString id = staffRosterText(row.value(QStringLiteral("department_id")));
            departmentIds.append(id);
            names.insert(id, staffRosterText(row.value(QStringLiteral("department_name"))));
        }
        // `names` is captured by copy because the label function may be called after this
        // constructor has returned. `value(0)` gives an empty string for an empty list, where
        // `at(0)` would be out of range.
        Kit::LabelledCombo department = Kit::labelledCombo(
            this, QStringLiteral("staffDutyDepartment"), QStringLiteral("Department"), departmentIds,
            [names](const QString &id) { return names.value(id); }, departmentIds.value(0));
        departmentCombo = department.combo;
        column->addWidget(department.box);
        QStringList dutyCodes;
        for (const StaffFloorRules::Choice &duty : StaffFloorRules::departmentDuties())
            dutyCodes.append(duty.code);
        Kit::LabelledCombo duty = Kit::labelledCombo(
            this, QStringLiteral("staffDutyDuty"), QStringLiteral("Duty"), dutyCodes,
            [](const QString &code) { return StaffFloorRules::choiceLabel(StaffFloorRules::departmentDuties(), code); },
            QStringLiteral("processing_operator"));
        dutyCombo = duty.combo;
        column->addWidget(duty.box);
        cancel = StaffFloorWidgets::dismissButton(QStringLiteral("Cancel"), QStringLiteral("staffDutyCancel"), this);
        assign = new QPushButton(buttonCaption(QStringLiteral("Assign")), this);
        assign->setObjectName(QStringLiteral("staffDutyAssign"));
        // Only a facility with an active department can take a duty.
        assign->setEnabled(!departmentIds.isEmpty());
        StaffFloorWidgets::addButtonRow(column, cancel, assign);
    }

    // Public because the form connects nothing itself: the body builder in `runAssignDuty` wires
    // the buttons and reads both combos when "Assign" is pressed.
    QComboBox *departmentCombo = nullptr;
    QComboBox *dutyCombo = nullptr;
    QPushButton *cancel = nullptr;
    QPushButton *assign = nullptr;
};

// The body of "End facility access": the reason, "Cancel" and "End access".
class StaffEndAccessForm : public QWidget
{
public:
    // Only builds the widgets; `runRevoke` connects the buttons and reads the reason.
    explicit StaffEndAccessForm(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("staffEndAccessForm"));
        auto *column = Kit::column(this, {24, 4, 24, 20}, 10);
        reason = Kit::addTextArea(column, QStringLiteral("Reason"), QStringLiteral("staffEndAccessReason"), 2, this);
        cancel = StaffFloorWidgets::dismissButton(QStringLiteral("Cancel"), QStringLiteral("staffEndAccessCancel"), this);
        confirm = new QPushButton(buttonCaption(QStringLiteral("End access")), this);
        confirm->setObjectName(QStringLiteral("staffEndAccessConfirm"));
        AppTheme::setRole(confirm, AppTheme::Role::dangerButton);
        StaffFloorWidgets::addButtonRow(column, cancel, confirm);
    }

    QPlainTextEdit *reason = nullptr;
    QPushButton *cancel = nullptr;
    QPushButton *confirm = nullptr;
};

} // namespace

// Uses the application-wide AppState; the other constructor takes any instance.
FacilityStaffScreen::FacilityStaffScreen(bool embedded, QWidget *parent)
    : FacilityStaffScreen(AppState::instance(), embedded, parent)
{
}

// The two modes differ in where the actions sit. Standalone puts the icon buttons in a top bar and
// "Invite member" in a floating button; embedded puts both in a header card, and
// `m_floatingInvite` stays null. Both invite buttons carry the same object name, but only one of
// them is ever built.
FacilityStaffScreen::FacilityStaffScreen(AppState &state, bool embedded, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embedded)
{
    setObjectName(QStringLiteral("facilityStaffScreen"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    if (!m_embedded) {
        QFrame *bar = PageFlow::topBar(this, QStringLiteral("Facility staff"));
        // The actions need a horizontal row. Were the bar's layout of another kind, they would be
        // left out and `m_badge` would stay null, which `renderBadge` allows for.
        if (auto *row = qobject_cast<QHBoxLayout *>(bar->layout()))
            addActions(bar, row);
        column->addWidget(bar);
    }

    if (m_embedded) {
        // A QWidget subclass does not paint its style sheet background by itself; this attribute
        // makes it do so.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#facilityStaffScreen { background: %slate50; }")));
    }
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("facilityStaffContent"));
    // Standalone, the bottom margin leaves room for the floating button, so the last card can be
    // scrolled clear of it: the button is 52 high and sits 24 above the edge, 76 in all, which
    // leaves 20 of the 96.
    auto *body = Kit::column(m_content, {20, 16, 20, m_embedded ? 20 : 96}, 14);
    if (m_embedded) {
        QFrame *header = Kit::card(m_content, QStringLiteral("facilityStaffHeader"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
        auto *row = Kit::row(header, {18, 14, 14, 14}, 8);
        auto *texts = Kit::column(nullptr, 2);
        texts->addWidget(Kit::text(QStringLiteral("Facility Staff Roster"), {18, 800, AppTheme::Palette::slate900}, header, Kit::TextLook::plain));
        texts->addWidget(Kit::text(QStringLiteral("Manage active facility workers, departmental duties, and pending invitations"),
                                   {13, 400, AppTheme::Palette::slate500}, header, Kit::TextLook::plain));
        row->addLayout(texts, 1);
        addActions(header, row);
        auto *inviteButton = new QPushButton(buttonCaption(QStringLiteral("Invite member")), header);
        inviteButton->setObjectName(QStringLiteral("staffInviteButton"));
        inviteButton->setIcon(QIcon(AppIcon::pixmap(QStringLiteral("people"), 18, Qt::white)));
        inviteButton->setStyleSheet(Kit::compactButtonStyle(true));
        connect(inviteButton, &QPushButton::clicked, this, [this] { invite(); });
        row->addWidget(inviteButton);
        body->addWidget(header);
    }
    // Readiness and members each get a layout of their own, so one can be cleared and rebuilt
    // without touching the other or the heading between them.
    m_readinessBox = new QVBoxLayout;
    body->addLayout(m_readinessBox);
    body->addWidget(StaffFloorWidgets::heading(QStringLiteral("Active members"), m_content));
    m_membersBox = Kit::column(nullptr, 10);
    body->addLayout(m_membersBox);
    body->addStretch(1);
    // Pulled past the top (or F5), the roster reloads.
    auto *list = new ExporterListView({m_content}, QMargins(), this);
    connect(list, &ExporterListView::refreshRequested, this, [this] { reload(); });
    column->addWidget(list, 1);

    if (!m_embedded) {
        m_floatingInvite = new QPushButton(buttonCaption(QStringLiteral("Invite member")), this);
        m_floatingInvite->setObjectName(QStringLiteral("staffInviteButton"));
        m_floatingInvite->setIcon(QIcon(AppIcon::pixmap(QStringLiteral("people"), 18, Qt::white)));
        m_floatingInvite->setStyleSheet(QStringLiteral("QPushButton { border-radius: 16px; padding: 0 20px; }"));
        connect(m_floatingInvite, &QPushButton::clicked, this, [this] { invite(); });
        Kit::setNoticeFloor(this, m_floatingInvite);
        placeFloatingButton();
    }
    // Has to come last: it draws at once into the boxes made above.
    reload();
}

// Serves both the top bar and the header card. `bar` becomes the parent of the buttons and `row`
// places them.
QToolButton *FacilityStaffScreen::addActions(QWidget *bar, QLayout *row)
{
    QToolButton *review = StaffFloorWidgets::iconButton(QStringLiteral("fact_check"), QStringLiteral("Complete access review"),
                                                        QStringLiteral("staffAccessReviewButton"), bar);
    connect(review, &QToolButton::clicked, this, [this] { completeAccessReview(); });
    row->addWidget(review);
    QToolButton *mail = StaffFloorWidgets::iconButton(QStringLiteral("mail"), QStringLiteral("Invitations"),
                                                      QStringLiteral("staffInvitationsButton"), bar);
    // A child of the mail button but in no layout, so that it can overlap the icon; `renderBadge`
    // sets its size and position by hand.
    m_badge = new QLabel(mail);
    m_badge->setObjectName(QStringLiteral("staffInvitationsBadge"));
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { background: %red600; color: white; border-radius: 8px; font-size: 10px; font-weight: 700; padding: 0 4px; }")));
    m_badge->setMinimumSize(16, 16);
    m_badge->hide();
    connect(mail, &QToolButton::clicked, this, [this] { invitations(); });
    row->addWidget(mail);
    QToolButton *switcher = StaffFloorWidgets::iconButton(QStringLiteral("swap"), QStringLiteral("Switch facility"),
                                                          QStringLiteral("staffSwitchFacilityButton"), bar);
    connect(switcher, &QToolButton::clicked, this, [this] { switchFacility(); });
    row->addWidget(switcher);
    return mail;
}

// The floating button is in no layout either, so it has to be moved on each resize.
void FacilityStaffScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFloatingButton();
}

// Keeps the button 24 px from the right and bottom edges. On a 400 x 800 screen with a hint 130
// wide, the width is 146, x is 400 - 146 - 24 = 230 and y is 800 - 52 - 24 = 724. Does nothing
// when embedded.
void FacilityStaffScreen::placeFloatingButton()
{
    if (!m_floatingInvite)
        return;
    const QSize hint = m_floatingInvite->sizeHint();
    // This local hides the `width()` method, hence `this->width()` in the next line.
    const int width = hint.width() + 16;
    m_floatingInvite->setGeometry(this->width() - width - 24, height() - 52 - 24, width, 52);
    // Keeps the button above the scrolling list it overlaps.
    m_floatingInvite->raise();
}

// Asks for `done`, not for a value: a failed read has settled too.
bool FacilityStaffScreen::loadsSettled() const
{
    return m_staff.done && m_departments.done && m_readiness.done && m_invitations.done;
}

// Zero while the invitations are loading and after a failed read, so the badge then stays hidden
// instead of showing a stale count.
int FacilityStaffScreen::pendingInvitationBadge() const
{
    return m_invitations.value ? FacilityAdminRules::pendingInvitationCount(*m_invitations.value) : 0;
}

// One template serves all four loads: `slot` names the member that takes the result and `render`
// the method that redraws it. The generation is captured by value and compared with `m_generation`
// when the answer comes, which is how an answer from before a newer `reload()` is told apart: a
// load started as generation 3 no longer matches once the counter is at 4.
template <typename T>
QCoro::Task<> FacilityStaffScreen::settle(int generation, QCoro::Task<T> load, SectionReads::SectionRead<T> FacilityStaffScreen::*slot,
                                          void (FacilityStaffScreen::*render)())
{
    // Read in the classification's words, as every failed load is.
    return SectionReads::settle(
        this, std::move(load), QStringLiteral("FacilityStaffScreen"), [this, generation] { return generation == m_generation; },
        [this, slot, render](SectionReads::SectionRead<T> read) {
            // The order matters. The renderers read the slot, so it is filled first, and
            // `runAssignDuty` looks at `m_departments.done` as soon as `loadSettled()` wakes it,
            // so the signal comes last.
            this->*slot = std::move(read);
            // Null for a read that nothing on the screen draws directly.
            if (render)
                (this->*render)();
            Q_EMIT loadSettled();
        });
}

// Starts all four reads afresh. It may be called while earlier ones still run, because the raised
// generation marks those as outdated.
void FacilityStaffScreen::reload()
{
    const int generation = ++m_generation;
    // All four slots are emptied before the first load starts, so an answer that comes at once is
    // not wiped again. Until the new answers arrive, `loadsSettled()` is false.
    m_staff = {};
    m_departments = {};
    m_readiness = {};
    m_invitations = {};
    // Draws the emptied state at once: the thin bar for readiness, the spinner for the members and
    // no badge.
    renderReadiness();
    renderMembers();
    renderBadge();
    // The tasks are dropped and run side by side, so a slow or failed read does not hold back the
    // other sections.
    settle(generation, m_state.loadFacilityStaff(), &FacilityStaffScreen::m_staff, &FacilityStaffScreen::renderStaff);
    // Without a renderer, as the departments are used only when a duty is assigned.
    settle(generation, m_state.loadProcessorDepartments(), &FacilityStaffScreen::m_departments, nullptr);
    settle(generation, m_state.loadProcessorStaffingReadiness(), &FacilityStaffScreen::m_readiness,
           &FacilityStaffScreen::renderReadiness);
    settle(generation, m_state.loadFacilityStaffInvitations(), &FacilityStaffScreen::m_invitations,
           &FacilityStaffScreen::renderBadge);
}

// Runs when the readiness answers and again when the roster does, since the card compares the two
// and they may arrive in either order. It rebuilds the card from nothing each time.
void FacilityStaffScreen::renderReadiness()
{
    Kit::clearLayout(m_readinessBox);
    // Still loading, or the read failed: the thin bar stands in the card's place.
    if (!m_readiness.value) {
        m_readinessBox->addWidget(StaffFloorWidgets::thinProgress(m_content, QStringLiteral("staffReadinessProgress")));
        return;
    }
    const QVariant readyValue = m_readiness.value->value(QStringLiteral("ready"));
    // Counts above the members listed cannot be confirmed: the card is not green then.
    const QString beyond = m_staff.value ? StaffFloorRules::readinessBeyondRoster(*m_readiness.value, int(m_staff.value->size()))
                                         : QString();
    // Only a real boolean true counts. `toBool()` alone would also accept the number 1 or the text
    // "true", so the type is tested first.
    const bool ready = readyValue.metaType().id() == QMetaType::Bool && readyValue.toBool() && beyond.isEmpty();
    auto *card = Kit::styledFrame(m_content, QStringLiteral("staffReadinessCard"), ready ? AppTheme::sheet(QStringLiteral("QFrame#staffReadinessCard { background: %green50; border: 1px solid %green200; border-radius: 14px; }"))
                              : AppTheme::sheet(QStringLiteral("QFrame#staffReadinessCard { background: %amber50; border: 1px solid %amber200; border-radius: 14px; }")));
    auto *row = Kit::row(card, {16, 12, 16, 12}, 12);
    auto *icon = new QLabel(card);
    icon->setPixmap(AppIcon::pixmap(ready ? QStringLiteral("verified_user") : QStringLiteral("warning"), 26,
                                    QColor::fromRgba(ready ? AppTheme::Color::successText : AppTheme::Color::warningText)));
    row->addWidget(icon);
    auto *texts = Kit::column(nullptr, 2);
    // Three outcomes, tested in this order: ready, counts that do not fit the roster, and a plain
    // shortage. A misfit goes before the shortage, because counts in doubt say nothing reliable
    // about what is needed.
    QLabel *title = Kit::text(ready             ? QStringLiteral("Processing staffing ready")
                              : !beyond.isEmpty() ? QStringLiteral("Staffing cannot be confirmed")
                                                  : QStringLiteral("Staffing action needed"),
                              {15, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
    title->setObjectName(QStringLiteral("staffReadinessTitle"));
    texts->addWidget(title);
    QLabel *counts = Kit::text(QStringLiteral("Processing operators: ") + staffRosterCount(*m_readiness.value, "processing_operators")
                                   + QStringLiteral(" · Quality approvers: ")
                                   + staffRosterCount(*m_readiness.value, "quality_approvers"),
                               {13, 400, AppTheme::Palette::slate600}, card, Kit::TextLook::plain);
    counts->setObjectName(QStringLiteral("staffReadinessCounts"));
    texts->addWidget(counts);
    if (!beyond.isEmpty()) {
        QLabel *note = Kit::text(beyond, {12, 400, AppTheme::Palette::slate600}, card, Kit::TextLook::plain);
        note->setObjectName(QStringLiteral("staffReadinessNote"));
        note->setWordWrap(true);
        texts->addWidget(note);
    }
    row->addLayout(texts, 1);
    m_readinessBox->addWidget(card);
}

// The roster's size also decides whether the readiness counts can be confirmed, so a new roster
// redraws both parts.
void FacilityStaffScreen::renderStaff()
{
    renderMembers();
    renderReadiness();
}

// Shows one of four states: loading, failed, empty or the list. `done` has to be tested before
// `value`, because a running load has no value either and would otherwise appear as a failure.
void FacilityStaffScreen::renderMembers()
{
    Kit::clearLayout(m_membersBox);
    if (!m_staff.done) {
        auto *spinner = new BusySpinner(28, QColor::fromRgba(AppTheme::Palette::green700), m_content);
        spinner->setObjectName(QStringLiteral("staffMembersSpinner"));
        m_membersBox->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (!m_staff.value) {
        // A failed read is not an empty roster: no invitation prompt, the failure and "Retry".
        m_membersBox->addWidget(loadFailureCard(QStringLiteral("staffMembersFailed"),
                                                QStringLiteral("Failed to load facility members: "), m_staff.failure));
        return;
    }
    if (m_staff.value->isEmpty()) {
        QLabel *none = Kit::text(QStringLiteral("No active facility members yet. Invite a worker to get started."),
                                 {14, 400, AppTheme::Palette::slate500}, m_content, Kit::TextLook::plain);
        none->setObjectName(QStringLiteral("staffNoMembers"));
        m_membersBox->addWidget(none);
        return;
    }
    for (const QVariantMap &member : *m_staff.value)
        m_membersBox->addWidget(buildMemberCard(member, m_content));
}

// "Retry" starts the whole `reload()`, so the other three reads run again along with the failed
// one.
QFrame *FacilityStaffScreen::loadFailureCard(const QString &name, const QString &prefix, const QString &failure)
{
    return StaffFloorWidgets::failureCard(m_content, name, prefix + failure, [this] { reload(); });
}

// The badge may not exist if `addActions` was never called.
void FacilityStaffScreen::renderBadge()
{
    if (!m_badge)
        return;
    const int pending = pendingInvitationBadge();
    m_badge->setText(QString::number(pending));
    // Sized before it is moved, because the position depends on its new width. It sits 1 px from
    // the top right corner of the mail button: with a button 40 wide and a badge 16 wide, x is 23.
    m_badge->adjustSize();
    if (auto *button = qobject_cast<QWidget *>(m_badge->parent()))
        m_badge->move(button->width() - m_badge->width() - 1, 1);
    m_badge->setVisible(pending > 0);
}

// The handlers each capture their own copy of `member`, because `reload()` empties the roster the
// reference points into.
QWidget *FacilityStaffScreen::buildMemberCard(const QVariantMap &member, QWidget *parent)
{
    auto *card = new StaffFloorWidgets::TapCard(parent, QStringLiteral("staffMemberCard"), [this, member] { openMember(member); });
    auto *row = Kit::row(card, {14, 12, 8, 12}, 12);
    const QString name = FacilityAdminRules::staffDisplayName(member);
    const QString phone = staffRosterText(member.value(QStringLiteral("member_phone")));
    row->addWidget(StaffFloorWidgets::avatar(StaffFloorRules::avatarLetter(name, phone), card), 0, Qt::AlignVCenter);
    auto *texts = Kit::column(nullptr, 2);
    // A member without a name gets the phone as the title; the phone line below is then left out,
    // so the number does not appear twice.
    QLabel *title = Kit::text(name.isEmpty() ? phone : name, {15, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
    title->setObjectName(QStringLiteral("staffMemberTitle"));
    texts->addWidget(title);
    if (!name.isEmpty() && !phone.isEmpty()) {
        QLabel *phoneLine = Kit::text(phone, {13, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::plain);
        phoneLine->setObjectName(QStringLiteral("staffMemberPhone"));
        texts->addWidget(phoneLine);
    }
    QLabel *role = Kit::text(FacilityAdminRules::roleDisplayText(staffRosterText(member.value(QStringLiteral("member_role")))),
                             {12, 700, AppTheme::Palette::green700}, card, Kit::TextLook::plain);
    role->setObjectName(QStringLiteral("staffMemberRole"));
    texts->addWidget(role);
    row->addLayout(texts, 1);

    auto *menuButton = StaffFloorWidgets::iconButton(QStringLiteral("more_horiz"), QStringLiteral("Member actions"),
                                                     QStringLiteral("staffMemberMenu"), card);
    // The button has no action of its own, so a press opens the menu straight away. The style
    // below removes the small arrow Qt would add for the menu.
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // `setMenu` does not take ownership, so the menu is made a child of the button and is deleted
    // with the card.
    auto *menu = new QMenu(menuButton);
    QAction *assign = menu->addAction(QStringLiteral("Assign department duty"));
    assign->setObjectName(QStringLiteral("staffAssignDutyAction"));
    connect(assign, &QAction::triggered, this, [this, member] { assignDuty(member); });
    QAction *end = menu->addAction(QStringLiteral("End facility access"));
    end->setObjectName(QStringLiteral("staffEndAccessAction"));
    connect(end, &QAction::triggered, this, [this, member] { revoke(member); });
    menuButton->setMenu(menu);
    row->addWidget(menuButton, 0, Qt::AlignVCenter);
    return card;
}

// Splits a failure in two: the detailed block goes to the log and a short text to the person. It
// is used by the actions here and, through a callback, by the invite dialog.
void FacilityStaffScreen::showError(const std::exception_ptr &error)
{
    QStringList lines = FacilityStaffErrors::rpcFailureBlock(QString(), error);
    const QString text = FacilityStaffErrors::responseErrorText(error);
    // `first()` needs a list that is not empty. The block's first line gives way to one that names
    // this screen and carries the response text; the other lines stay as they are.
    if (!lines.isEmpty())
        lines.first() = QStringLiteral("❌ [FacilityStaffScreen] Exception caught: ") + text;
    for (const QString &line : lines)
        qCWarning(lcFacilityStaffScreen).noquote() << line;
    // `m_floatingInvite` is null when embedded. The error stays for 6 seconds, 2 longer than the
    // success notices.
    StaffFloorWidgets::showSnack(this, FacilityStaffErrors::shownText(error), AppTheme::Color::dangerText, std::chrono::milliseconds(6000),
                                 m_floatingInvite);
}

// A plain slot for the buttons. The coroutine starts at once and runs on after its task is
// dropped.
void FacilityStaffScreen::invite()
{
    runInvite();
}

// A failed try does not end the wait: the dialog stays open for another one, and `onFailure`
// reports each failure meanwhile. Only a created invitation leads to the notice and the reload.
QCoro::Task<> FacilityStaffScreen::runInvite()
{
    QPointer<FacilityStaffScreen> self(this);
    // Named locals: GCC 12 mishandles temporaries in the arguments of an awaited call.
    const std::function<void(std::exception_ptr)> onFailure = [self](std::exception_ptr failure) {
        if (self)
            self->showError(failure);
    };
    AppState &state = m_state;
    const bool invited = co_await showFacilityStaffInviteDialog(this, state, onFailure);
    // `self` is tested first, since neither the notice nor the reload may touch a screen that is
    // gone.
    if (!self || !invited)
        co_return;
    StaffFloorWidgets::showSnack(this, QStringLiteral("Invitation created successfully."), AppTheme::Color::successText,
                                 std::chrono::milliseconds(4000), m_floatingInvite);
    reload();
}

// Passes `member` on by value, see `runAssignDuty`.
void FacilityStaffScreen::assignDuty(const QVariantMap &member)
{
    runAssignDuty(member);
}

// `member` is a copy because the map handed in belongs to the card's menu handler, and a
// `reload()` during one of the waits replaces the cards. The steps are: wait for the departments,
// ask for the choice, send it, then report and reload.
QCoro::Task<> FacilityStaffScreen::runAssignDuty(QVariantMap member)
{
    QPointer<FacilityStaffScreen> self(this);
    AppState *state = &m_state;
    // The department load may still run; a reload meanwhile starts a new one to wait for.
    while (self && !m_departments.done)
        co_await qCoro(this, &FacilityStaffScreen::loadSettled);
    // After a failed department read there is nothing to choose from, so no form opens.
    if (!self || !m_departments.value)
        co_return;
    // Copied out of the slot, so the choices in the open form stay put when a `reload()` empties
    // `m_departments`.
    const QList<QVariantMap> departments = *m_departments.value;
    const QString phone = staffRosterText(member.value(QStringLiteral("member_phone")));
    const ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("Assign duty to ") + phone, QString(), 480);
    // The two buttons close the modal with values of different types: "Cancel" with a bool,
    // "Assign" with a map. The code after the wait tells them apart by that type.
    ResponsiveModal::BodyBuilder body = [departments](ResponsiveModal *modal) -> QWidget * {
        auto *form = new StaffDutyForm(departments);
        QPointer<ResponsiveModal> guard(modal);
        QPointer<StaffDutyForm> formGuard(form);
        QObject::connect(form->cancel, &QPushButton::clicked, form, [guard] {
            if (guard)
                guard->closeWith(QVariant(false));
        });
        QObject::connect(form->assign, &QPushButton::clicked, form, [guard, formGuard] {
            if (!guard || !formGuard)
                return;
            // The choice is read from the combos here, while the form still exists; after the
            // close only this map remains.
            guard->closeWith(QVariantMap{{QStringLiteral("department"), Kit::comboValue(formGuard->departmentCombo)},
                                         {QStringLiteral("duty"), Kit::comboValue(formGuard->dutyCombo)}});
        });
        Kit::holdWhenEdited(modal, form);
        return form;
    };
    const std::optional<QVariant> answer = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    // Only a map means "Assign". The bool from "Cancel" and a dismissal without an answer both end
    // here.
    if (!self || !answer || answer->metaType().id() != QMetaType::QVariantMap)
        co_return;
    const QVariantMap choice = answer->toMap();
    const QString departmentId = choice.value(QStringLiteral("department")).toString();
    // A department row that came without an id has an empty code in the combo; such a choice is
    // not sent.
    if (departmentId.isEmpty())
        co_return;
    const QString duty = choice.value(QStringLiteral("duty")).toString();
    const std::exception_ptr failure = co_await Awaited::failureOf(state->assignProcessorDepartmentDuty(departmentId, duty, phone));
    // The request goes through `state`, but the notices and the reload need the screen, which may
    // have been closed meanwhile.
    if (!self)
        co_return;
    // On failure the roster is left as it was, without a reload; the duty can be tried again from
    // the member's menu.
    if (failure) {
        showError(failure);
        co_return;
    }
    StaffFloorWidgets::showSnack(this, QStringLiteral("Duty assigned."), AppTheme::Color::successText, std::chrono::milliseconds(4000),
                                 m_floatingInvite);
    reload();
}

// Called from the member's menu; passes a copy on for the same reason as `assignDuty`.
void FacilityStaffScreen::revoke(const QVariantMap &member)
{
    runRevoke(member);
}

// Built like `runAssignDuty`, but with no departments to wait for. The access is ended only after
// the person has confirmed in the form.
QCoro::Task<> FacilityStaffScreen::runRevoke(QVariantMap member)
{
    QPointer<FacilityStaffScreen> self(this);
    AppState *state = &m_state;
    const ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("End facility access"), QString(), 480);
    ResponsiveModal::BodyBuilder body = [](ResponsiveModal *modal) -> QWidget * {
        auto *form = new StaffEndAccessForm;
        QPointer<ResponsiveModal> guard(modal);
        QPointer<StaffEndAccessForm> formGuard(form);
        QObject::connect(form->cancel, &QPushButton::clicked, form, [guard] {
            if (guard)
                guard->closeWith(QVariant(false));
        });
        QObject::connect(form->confirm, &QPushButton::clicked, form, [guard, formGuard] {
            // The text is taken before the modal closes, since the form may go with it.
            if (guard && formGuard)
                guard->closeWith(QVariant(formGuard->reason->toPlainText()));
        });
        Kit::holdWhenEdited(modal, form);
        return form;
    };
    const std::optional<QVariant> answer = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    // The type again tells the buttons apart: "End access" answers with a string and "Cancel" with
    // a bool. The test is on the type and not on the content, so a confirmation with a blank
    // reason still counts as one.
    if (!self || !answer || answer->metaType().id() != QMetaType::QString)
        co_return;
    const QString reason = answer->toString();
    const QString phone = staffRosterText(member.value(QStringLiteral("member_phone")));
    std::exception_ptr failure = co_await Awaited::failureOf(state->revokeFacilityStaffMember(phone, reason));
    if (!self)
        co_return;
    if (failure) {
        showError(failure);
        co_return;
    }
    // There is no success notice here; the reloaded roster shows the result.
    reload();
}

void FacilityStaffScreen::switchFacility()
{
    runSwitchFacility();
}

// The four loads take no facility argument, so after a switch it is enough to run them again. If
// the picker is left without a switch, the screen stays as it is.
QCoro::Task<> FacilityStaffScreen::runSwitchFacility()
{
    QPointer<FacilityStaffScreen> self(this);
    const QString title = FacilityPickerFlow::defaultTitle();
    const bool switched = co_await FacilityPickerFlow::switchActiveFacilityViaPicker(this, m_state, title, false);
    if (self && switched)
        reload();
}

// The roster reloads only when the review page closes with a boolean true; leaving it in any other
// way keeps the data shown.
void FacilityStaffScreen::completeAccessReview()
{
    AppState *state = &m_state;
    QPointer<FacilityStaffScreen> self(this);
    PageFlow::push(
        this, QStringLiteral("/aggregator/facility-access-review"),
        [state](QWidget *parent) -> QWidget * { return new FacilityAccessReviewScreen(*state, parent); },
        [self](const QVariant &result) {
            if (self && result.metaType().id() == QMetaType::Bool && result.toBool())
                self->reload();
        });
}

// The page's result is ignored and the screen reloads whenever it closes, so that the badge count
// and the roster are read afresh.
void FacilityStaffScreen::invitations()
{
    AppState *state = &m_state;
    QPointer<FacilityStaffScreen> self(this);
    PageFlow::push(
        this, QStringLiteral("/aggregator/facility-invitations"),
        [state](QWidget *parent) -> QWidget * { return new FacilityInvitationsScreen(*state, parent); },
        [self](const QVariant &) {
            if (self)
                self->reload();
        });
}

// Opened by a tap on a member card. The builder carries its own copy of `member`, so it does not
// depend on the card, and the roster reloads on return whatever the result.
void FacilityStaffScreen::openMember(const QVariantMap &member)
{
    AppState *state = &m_state;
    QPointer<FacilityStaffScreen> self(this);
    PageFlow::push(
        this, QStringLiteral("FacilityStaffDetailScreen"),
        [state, member](QWidget *parent) -> QWidget * { return new FacilityStaffDetailScreen(*state, member, parent); },
        [self](const QVariant &) {
            if (self)
                self->reload();
        });
}
