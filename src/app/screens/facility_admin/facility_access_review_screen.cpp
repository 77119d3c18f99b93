/*
 * Shows a facility's staff and staffing readiness, collects optional findings and records a
 * completed access review. reload() starts two independent reads; each stores a value or a failure
 * text and redraws its own section. The staff answer also redraws the readiness card, which
 * compares its counts with the number of members. A generation number marks each reload, so an
 * answer to a superseded one is recognised as stale. Tags and notes are local and survive a
 * reload. Submitting goes through submitAccessReview(), which locks the button, and runSubmit(),
 * which waits for the backend and then unlocks the page or closes it.
 */
#include "screens/facility_admin/facility_access_review_screen.h"

#include "navigation/page_flow.h"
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
#include "widgets/flow_layout.h"
#include "widgets/kit/kit.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

// Failed submissions are logged under this name, which Qt's logging rules can switch on or off
// separately from other output.
Q_LOGGING_CATEGORY(lcAccessReview, "kavendu.facility.review")

namespace {

// A count missing from the answer reads as "0", so the counts line never has a gap after its
// caption.
QString accessReviewCount(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("0");
    return value.toString();
}

QLabel *accessReviewHeading(const QString &text, QWidget *parent)
{
    return Kit::text(text, {15, 800, AppTheme::Palette::green800}, parent, Kit::TextLook::plain);
}

} // namespace

// Uses the shared application state; the other constructor lets the caller supply one.
FacilityAccessReviewScreen::FacilityAccessReviewScreen(QWidget *parent)
    : FacilityAccessReviewScreen(AppState::instance(), parent)
{
}

// Builds the parts that stay for the page's lifetime and leaves three boxes empty for the render
// methods to fill. The AppState is held by reference and must outlive the page.
FacilityAccessReviewScreen::FacilityAccessReviewScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("facilityAccessReviewScreen"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    QFrame *bar = PageFlow::topBar(this, QStringLiteral("Complete Access Review"));
    auto *refresh = new QToolButton(bar);
    refresh->setObjectName(QStringLiteral("accessReviewRefresh"));
    refresh->setToolTip(QStringLiteral("Refresh Staff"));
    refresh->setIcon(QIcon(AppIcon::pixmap(QStringLiteral("refresh"), 22, QColor::fromRgba(AppTheme::Palette::slate900))));
    refresh->setAutoRaise(true);
    // Appended to the row that topBar() already laid out, so the button follows the bar's own
    // contents. The cast guards against a bar with another kind of layout.
    if (auto *barLayout = qobject_cast<QHBoxLayout *>(bar->layout()))
        barLayout->addWidget(refresh);
    // Reads both sections again but leaves the typed notes and chosen tags alone.
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    column->addWidget(bar);

    auto *content = new QWidget(this);
    auto *body = Kit::column(content, {20, 16, 20, 20}, 14);

    // Built once and hidden; setError() later changes only its text and visibility. The sheet
    // names the object because QLabel derives from QFrame: a bare QFrame rule would draw the
    // border around each text inside too.
    m_errorBanner = Kit::styledFrame(content, QStringLiteral("accessReviewErrorBanner"), AppTheme::sheet(QStringLiteral("QFrame#accessReviewErrorBanner { background: %red50; border: 1px solid %red200; border-radius: 12px; }")));
    auto *bannerRow = Kit::row(m_errorBanner, {14, 10, 8, 10});
    auto *bannerTexts = new QVBoxLayout;
    bannerTexts->addWidget(Kit::text(QStringLiteral("Review Recording Failed"), {14, 700, AppTheme::Color::dangerText},
                                     m_errorBanner, Kit::TextLook::plain));
    m_errorText = Kit::text(QString(), {13, 400, AppTheme::Palette::slate600}, m_errorBanner, Kit::TextLook::plain);
    m_errorText->setObjectName(QStringLiteral("accessReviewErrorText"));
    m_errorText->setWordWrap(true);
    bannerTexts->addWidget(m_errorText);
    bannerRow->addLayout(bannerTexts, 1);
    auto *closeBanner = new QToolButton(m_errorBanner);
    closeBanner->setObjectName(QStringLiteral("accessReviewErrorClose"));
    closeBanner->setToolTip(QStringLiteral("Close"));
    closeBanner->setIcon(QIcon(AppIcon::pixmap(QStringLiteral("close"), 18, QColor::fromRgba(AppTheme::Palette::slate600))));
    closeBanner->setAutoRaise(true);
    connect(closeBanner, &QToolButton::clicked, this, [this] { setError(std::nullopt); });
    bannerRow->addWidget(closeBanner, 0, Qt::AlignTop);
    m_errorBanner->hide();
    body->addWidget(m_errorBanner);

    QFrame *intro = Kit::card(content, QStringLiteral("accessReviewIntro"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
    auto *introColumn = Kit::column(intro, {16, 14, 16, 14});
    introColumn->addWidget(Kit::text(QStringLiteral("Periodic Access Audit"), {12, 700, AppTheme::Palette::green700}, intro, Kit::TextLook::plain));
    introColumn->addWidget(Kit::text(QStringLiteral("Staffing & Role Verification"),
                                     {17, 800, AppTheme::Palette::slate900}, intro, Kit::TextLook::plain));
    QLabel *introText = Kit::text(QStringLiteral("Access reviews ensure that all active facility staff members, assigned roles, and "
                                                 "department duties remain accurate and compliance-verified."),
                                  {13, 400, AppTheme::Palette::slate500}, intro, Kit::TextLook::plain);
    introText->setWordWrap(true);
    introColumn->addWidget(introText);
    body->addWidget(intro);

    body->addWidget(accessReviewHeading(QStringLiteral("Staffing Audit Overview"), content));
    // This box keeps its place between the headings while renderReadiness() empties and refills
    // it. The member and tag boxes below work the same way.
    m_readinessBox = new QVBoxLayout;
    body->addLayout(m_readinessBox);
    body->addWidget(accessReviewHeading(QStringLiteral("Active Members Audited"), content));
    // Created without a widget; the addLayout() that follows gives it its owner.
    m_membersBox = Kit::column(nullptr, 8);
    body->addLayout(m_membersBox);
    body->addWidget(accessReviewHeading(QStringLiteral("Review Findings & Audit Notes"), content));
    QLabel *tagsHelp = Kit::text(QStringLiteral("Select audit findings tags or enter custom observations below."),
                                 {13, 400, AppTheme::Palette::slate500}, content, Kit::TextLook::plain);
    tagsHelp->setWordWrap(true);
    body->addWidget(tagsHelp);
    m_tagsBox = Kit::column(nullptr, 8);
    body->addLayout(m_tagsBox);
    m_notes = new QPlainTextEdit(content);
    m_notes->setObjectName(QStringLiteral("accessReviewNotes"));
    m_notes->setPlaceholderText(QStringLiteral("Enter review findings, staffing changes, or verification notes (optional)..."));
    // Room for four lines in the field's current font plus 28 pixels: with a line spacing of 17
    // this gives 4 * 17 + 28 = 96.
    m_notes->setFixedHeight(4 * m_notes->fontMetrics().lineSpacing() + 28);
    // Fires for typing and also when toggleQuickTag() writes the text, so either kind of edit
    // dismisses an old error.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        // isHidden() asks whether the banner itself was hidden. isVisible() would also be false
        // whenever the page around it is not on screen.
        if (!m_errorBanner->isHidden())
            setError(std::nullopt);
    });
    body->addWidget(m_notes);
    body->addStretch(1);
    column->addWidget(Kit::verticalScroller(content, this, QStringLiteral("policyScrollViewport")), 1);

    // The footer lies outside the scroller, so the confirm button stays reachable however long the
    // member list grows.
    auto *footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("accessReviewFooter"));
    auto *footerRow = Kit::row(footer, {20, 10, 20, 14});
    m_confirm = new Kit::BusyButton(QStringLiteral("Confirm & Complete Review"), footer);
    m_confirm->setObjectName(QStringLiteral("accessReviewConfirm"));
    connect(m_confirm, &QPushButton::clicked, this, [this] { submitAccessReview(); });
    footerRow->addWidget(m_confirm);
    column->addWidget(footer);
    Kit::setNoticeFloor(this, footer);

    // Comes last together with reload(): the render methods write into the boxes made above and
    // take their parent widget from m_notes.
    renderTags();
    reload();
}

// Forgets both answers, draws the waiting state, then starts both reads. If generation 4 is still
// running when a second call makes it 5, the answer to 4 no longer matches m_generation and is not
// current.
void FacilityAccessReviewScreen::reload()
{
    const int generation = ++m_generation;
    // Value and failure are cleared together. The render methods test the failure first, so an old
    // one left here would hide the progress display.
    m_staff.reset();
    m_staffFailure.clear();
    m_readiness.reset();
    m_readinessFailure.clear();
    renderMembers();
    renderReadiness();
    // Neither read waits for the other, so each section appears as soon as its own answer is in,
    // in either order.
    loadStaff(generation);
    loadReadiness(generation);
}

// Gives settle() a test for whether this read is still the current one and a callback that stores
// and draws the outcome. The generation is captured by value, so it keeps the number from the
// start of the read.
QCoro::Task<> FacilityAccessReviewScreen::loadStaff(int generation)
{
    return SectionReads::settle(this, m_state.loadFacilityStaff(), QStringLiteral("Access review staff"),
                                [this, generation] { return generation == m_generation; },
                                [this](SectionReads::SectionRead<QList<QVariantMap>> read) {
                                    // Both halves are replaced at once, so a value from one read
                                    // never stands beside a failure from another.
                                    m_staff = read.value;
                                    m_staffFailure = read.failure;
                                    renderMembers();
                                    renderReadiness(); // its counts are read against the members
                                });
}

// Works like loadStaff() but redraws only the readiness card, as nothing in the member list
// depends on it.
QCoro::Task<> FacilityAccessReviewScreen::loadReadiness(int generation)
{
    return SectionReads::settle(this, m_state.loadProcessorStaffingReadiness(), QStringLiteral("Access review readiness"),
                                [this, generation] { return generation == m_generation; },
                                [this](SectionReads::SectionRead<QVariantMap> read) {
                                    m_readiness = read.value;
                                    m_readinessFailure = read.failure;
                                    renderReadiness();
                                });
}

// Draws one of three states, tested in this order: failed, still loading, answered. It may run
// before the staff answer exists and runs again when that answer arrives.
void FacilityAccessReviewScreen::renderReadiness()
{
    Kit::clearLayout(m_readinessBox);
    // New widgets belong to the scrolled content, which is the parent of the notes field; the page
    // itself stands in while that field does not exist.
    QWidget *content = m_notes ? m_notes->parentWidget() : this;
    // Only an answer says whether staffing is valid: a read still running or one that failed
    // never reads as "attention needed" with counts of nought.
    if (!m_readinessFailure.isEmpty()) {
        // Retry here reads the members again as well, not just the readiness.
        m_readinessBox->addWidget(StaffFloorWidgets::failureCard(content, QStringLiteral("accessReviewReadinessFailed"),
                                                                 QStringLiteral("Could not load staffing readiness: ") + m_readinessFailure,
                                                                 [this] { reload(); }));
        return;
    }
    if (!m_readiness) {
        m_readinessBox->addWidget(StaffFloorWidgets::thinProgress(content, QStringLiteral("accessReviewReadinessProgress")));
        return;
    }
    const QVariant readyValue = m_readiness->value(QStringLiteral("ready"));
    // Counts above the members audited here cannot be confirmed: the card is not green then.
    const QString beyond = m_staff ? StaffFloorRules::readinessBeyondRoster(*m_readiness, int(m_staff->size())) : QString();
    // All three conditions must hold. The type test keeps out values that merely convert to true,
    // such as the string "no". While the members are still loading, beyond is empty and the
    // backend's flag decides alone; loadStaff() then has the card redrawn with the comparison
    // made.
    const bool ready = readyValue.metaType().id() == QMetaType::Bool && readyValue.toBool() && beyond.isEmpty();
    QFrame *card = Kit::card(content, QStringLiteral("accessReviewReadiness"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
    auto *row = Kit::row(card, {16, 12, 16, 12}, 12);
    auto *icon = new QLabel(card);
    icon->setPixmap(AppIcon::pixmap(ready ? QStringLiteral("check_circle") : QStringLiteral("warning"), 26,
                                    QColor::fromRgba(ready ? AppTheme::Color::successText : AppTheme::Color::warningText)));
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    // A count mismatch outranks the backend's flag: with text in beyond the title says the
    // staffing cannot be confirmed, whether ready came as true or false.
    QLabel *title = Kit::text(ready             ? QStringLiteral("Staffing Compliance Valid")
                              : !beyond.isEmpty() ? QStringLiteral("Staffing Cannot Be Confirmed")
                                                  : QStringLiteral("Staffing Attention Needed"),
                              {15, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
    title->setObjectName(QStringLiteral("accessReviewReadinessTitle"));
    texts->addWidget(title);
    // Shown with each of the three titles, so the figures behind the verdict can be seen.
    QLabel *counts = Kit::text(QStringLiteral("Processing Operators: ")
                                   + accessReviewCount(m_readiness->value(QStringLiteral("processing_operators")))
                                   + QStringLiteral(" · Quality Approvers: ")
                                   + accessReviewCount(m_readiness->value(QStringLiteral("quality_approvers"))),
                               {13, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::plain);
    counts->setObjectName(QStringLiteral("accessReviewReadinessCounts"));
    texts->addWidget(counts);
    if (!beyond.isEmpty()) {
        QLabel *note = Kit::text(beyond, {12, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::plain);
        note->setObjectName(QStringLiteral("accessReviewReadinessNote"));
        note->setWordWrap(true);
        texts->addWidget(note);
    }
    row->addLayout(texts, 1);
    m_readinessBox->addWidget(card);
}

// Tests failure, then loading, then an empty list, so that "no active members" appears only when
// the backend has really answered with none.
void FacilityAccessReviewScreen::renderMembers()
{
    Kit::clearLayout(m_membersBox);
    QWidget *content = m_notes ? m_notes->parentWidget() : this;
    if (!m_staffFailure.isEmpty()) {
        m_membersBox->addWidget(StaffFloorWidgets::failureCard(content, QStringLiteral("accessReviewMembersFailed"),
                                                               QStringLiteral("Could not load facility members: ") + m_staffFailure,
                                                               [this] { reload(); }));
        return;
    }
    // Neither a failure nor a value means the read is still running.
    if (!m_staff) {
        auto *spinner = new BusySpinner(28, QColor::fromRgba(AppTheme::Palette::green700), content);
        spinner->setObjectName(QStringLiteral("accessReviewMembersSpinner"));
        m_membersBox->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (m_staff->isEmpty()) {
        QLabel *none = Kit::text(QStringLiteral("No active members found for this facility."),
                                 {13, 400, AppTheme::Palette::slate500}, content, Kit::TextLook::plain);
        none->setObjectName(QStringLiteral("accessReviewNoMembers"));
        m_membersBox->addWidget(none);
        return;
    }
    for (const QVariantMap &member : *m_staff) {
        QFrame *card = Kit::card(content, QStringLiteral("accessReviewMember"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
        auto *row = Kit::row(card, {14, 10, 14, 10}, 10);
        auto *check = new QLabel(card);
        // The tick is the same on each card and reflects nothing in the member's row.
        check->setPixmap(AppIcon::pixmap(QStringLiteral("check_circle"), 20, QColor::fromRgba(AppTheme::Color::successText)));
        row->addWidget(check);
        const QString name = FacilityAdminRules::staffDisplayName(member);
        const QString phone = member.value(QStringLiteral("member_phone")).toString();
        auto *texts = Kit::column(nullptr, 2);
        // A member without a name is listed by phone number in the bold line.
        QLabel *nameLabel = Kit::text(name.isEmpty() ? phone : name, {14, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
        nameLabel->setObjectName(QStringLiteral("accessReviewMemberName"));
        texts->addWidget(nameLabel);
        // The second line needs both values; with the name missing, the phone already stands above
        // and would appear twice.
        if (!name.isEmpty() && !phone.isEmpty())
            texts->addWidget(Kit::text(phone, {12, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::plain));
        row->addLayout(texts, 1);
        auto *role = new QLabel(FacilityAdminRules::roleDisplayText(member.value(QStringLiteral("member_role")).toString()), card);
        role->setObjectName(QStringLiteral("accessReviewMemberRole"));
        role->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %green700; background: %green50; border-radius: 8px; padding: 3px 8px; font-size: 11px; font-weight: 700;")));
        row->addWidget(role);
        m_membersBox->addWidget(card);
    }
}

// Rebuilds the chips from m_selectedTags, which alone decides what is selected. It runs at
// construction and after each toggle.
void FacilityAccessReviewScreen::renderTags()
{
    Kit::clearLayout(m_tagsBox);
    QWidget *content = m_notes ? m_notes->parentWidget() : this;
    // The chips wrap onto as many lines as the width needs: at phone width a fixed three to a
    // line pushed the page wider than the window and cut its texts at the right edge.
    auto *tags = new QWidget(content);
    tags->setObjectName(QStringLiteral("accessReviewTags"));
    auto *flow = new FlowLayout(tags, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &tag : FacilityAdminRules::accessReviewQuickTags()) {
        auto *chip = new QPushButton(buttonCaption(tag), tags);
        chip->setObjectName(QStringLiteral("accessReviewTag"));
        chip->setCheckable(true);
        const bool selected = m_selectedTags.contains(tag);
        // A checkable button flips itself when clicked, but the rebuild sets the state from the
        // list again, so chip and list cannot drift apart.
        chip->setChecked(selected);
        chip->setStyleSheet(Kit::compactButtonStyle(selected));
        // The tag is captured by value, because the loop's reference does not outlast the list it
        // runs over.
        connect(chip, &QPushButton::clicked, this, [this, tag] { toggleQuickTag(tag); });
        flow->addWidget(chip);
    }
    m_tagsBox->addWidget(tags);
}

// Updates the selection, carries it into the notes, then redraws the chips. The argument refers to
// the copy held by the clicked chip's handler, so it is read before renderTags() clears that chip.
void FacilityAccessReviewScreen::toggleQuickTag(const QString &tag)
{
    m_selectedTags = FacilityAdminRules::toggleTag(m_selectedTags, tag);
    // Works from the text as it stands now together with the new selection, so the field is read
    // afresh on each toggle.
    const QString notes = FacilityAdminRules::notesFromTags(m_notes->toPlainText(), m_selectedTags);
    // Written only when different: setPlainText() moves the cursor, drops the undo history and
    // fires textChanged, which would dismiss the error banner without any edit.
    if (notes != m_notes->toPlainText())
        m_notes->setPlainText(notes);
    renderTags();
}

// Whether a text is present decides the visibility, not its content: nullopt empties and hides the
// banner, and any string shows it.
void FacilityAccessReviewScreen::setError(const std::optional<QString> &text)
{
    m_errorText->setText(text.value_or(QString()));
    m_errorBanner->setVisible(text.has_value());
}

// The immediate half of a submission: it takes the notes, clears the last error and locks the
// button before anything is sent.
void FacilityAccessReviewScreen::submitAccessReview()
{
    // Stops a second submission while the first is waiting for its answer.
    if (m_submitting)
        return;
    const QString notes = m_notes->toPlainText().trimmed();
    // Set before runSubmit(), which runs inside this call up to its first suspension. Were it to
    // finish at once with a failure, setting the flag afterwards would leave the page locked.
    m_submitting = true;
    setError(std::nullopt);
    m_confirm->setCaption(QStringLiteral("Recording Audit..."));
    m_confirm->setBusy(true);
    m_confirm->setEnabled(false);
    runSubmit(notes);
}

// The notes come by value so that the coroutine keeps its own copy; the caller's variable is gone
// once the first wait begins.
QCoro::Task<> FacilityAccessReviewScreen::runSubmit(QString notes)
{
    QPointer<FacilityAccessReviewScreen> self(this);
    AppState *state = &m_state;
    std::optional<QString> sent;
    // Notes are optional. A field with nothing but blanks was trimmed to nothing by the caller, so
    // nullopt is sent and not an empty string.
    if (!notes.isEmpty())
        sent = notes;
    // An exception comes back as a value, null on success, which lets the failure be logged and
    // shown below without a catch block.
    std::exception_ptr failure = co_await Awaited::failureOf(state->completeFacilityStaffAccessReview(sent));
    if (failure) {
        // The shared report supplies the lines. Its first is replaced by one naming this screen
        // and the error, and the rest stay as they are.
        QStringList lines = FacilityStaffErrors::rpcFailureBlock(QString(), failure);
        if (!lines.isEmpty())
            lines.first() = QStringLiteral("❌ [FacilityAccessReviewScreen] Audit submission failed: ")
                + FacilityStaffErrors::responseErrorText(failure);
        // Logged before the page is checked, so a failure is recorded even if the user has left.
        // One warning per line keeps the block readable, and noquote() stops Qt from adding
        // quotation marks.
        for (const QString &line : lines)
            qCWarning(lcAccessReview).noquote() << line;
        // From here on members are used, which is allowed only while the page still exists.
        if (!self)
            co_return;
        // Undoes the locking of submitAccessReview() step by step. Notes and tags are untouched,
        // so the review can be sent again as it was.
        m_submitting = false;
        m_confirm->setBusy(false);
        m_confirm->setCaption(QStringLiteral("Confirm & Complete Review"));
        m_confirm->setEnabled(true);
        // Stays until the notes change, the banner is closed or another submission starts.
        setError(FacilityStaffErrors::shownText(failure));
        co_return;
    }
    if (!self)
        co_return;
    // The button stays locked and m_submitting stays true on success, so nothing can be sent twice
    // while the page closes.
    Kit::colouredNotice(this, QStringLiteral("Facility staff access review completed & recorded."), AppTheme::Color::successText);
    // Closes with true, the result that tells the opener the review was recorded. It stands last
    // because the page is finished after it.
    PageFlow::close(this, QVariant(true));
}
