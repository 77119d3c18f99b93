/*
 * Shows one staff member's duties and competencies and records new competencies. The constructor
 * draws the member card once from m_member; reload() then clears both sections and starts their
 * two reads side by side, each of which fills its own optional and redraws its own section. An
 * empty optional means "still reading", and m_generation lets a late answer from an older reload
 * be dropped. Adding a competency opens StaffCompetencyForm in a dialog, takes its entry back as a
 * map, turns that into the service's input and reloads after success.
 */
#include "screens/facility_admin/facility_staff_detail_screen.h"

#include "l10n/shown_dates.h"
#include "navigation/page_flow.h"
#include "platform/clock.h"
#include "platform/files/file_picker.h"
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
#include "widgets/button_caption.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_text_area.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"

#include <QtCore/QPointer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace {

// An invalid value, which a missing key gives, and a null one both become an empty string, so a
// row that lacks a field draws blank text.
QString staffDetailText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    return value.toString();
}

// The "Record competency" form. It holds the entry while the dialog is open and hands
// it back, as a map, with "Save".
class StaffCompetencyForm : public QWidget
{
public:
    // `today` is passed in instead of being read here, and serves twice: as the first completion
    // date and as the latest one that can be picked.
    explicit StaffCompetencyForm(const QDate &today, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_today(today)
        , m_completed(today)
    {
        setObjectName(QStringLiteral("staffCompetencyForm"));
        auto *column = Kit::column(this, {24, 4, 24, 20}, 12);
        // The combo is filled with codes and turns each into a label for display, so entry()
        // returns the code and a reworded label does not change what is recorded.
        QStringList codes;
        for (const StaffFloorRules::Choice &type : StaffFloorRules::competencyTypes())
            codes.append(type.code);
        Kit::LabelledCombo type = Kit::labelledCombo(
            this, QStringLiteral("staffCompetencyType"), QStringLiteral("Competency"), codes,
            [](const QString &code) { return StaffFloorRules::choiceLabel(StaffFloorRules::competencyTypes(), code); },
            QStringLiteral("processing_sop"));
        m_type = type.combo;
        column->addWidget(type.box);
        m_completedButton = dateRow(QStringLiteral("staffCompetencyCompleted"));
        column->addWidget(m_completedButton);
        m_expiryButton = dateRow(QStringLiteral("staffCompetencyExpiry"));
        column->addWidget(m_expiryButton);
        m_notes = Kit::addTextArea(column, QStringLiteral("Notes (optional)"), QStringLiteral("staffCompetencyNotes"), 2, this);
        m_attach = new QPushButton(this);
        m_attach->setObjectName(QStringLiteral("staffCompetencyAttach"));
        m_attach->setProperty("kvRole", QStringLiteral("text"));
        m_attach->setIcon(QIcon(AppIcon::pixmap(QStringLiteral("attachment"), 18, QColor::fromRgba(AppTheme::Palette::green700))));
        column->addWidget(m_attach, 0, Qt::AlignLeft);
        cancel = StaffFloorWidgets::dismissButton(QStringLiteral("Cancel"), QStringLiteral("staffCompetencyCancel"), this);
        save = new QPushButton(buttonCaption(QStringLiteral("Save")), this);
        save->setObjectName(QStringLiteral("staffCompetencySave"));
        StaffFloorWidgets::addButtonRow(column, cancel, save);

        connect(m_completedButton, &QPushButton::clicked, this, [this] { pickCompleted(this); });
        connect(m_expiryButton, &QPushButton::clicked, this, [this] { pickExpiry(this); });
        connect(m_attach, &QPushButton::clicked, this, [this] { attach(this); });
        // Must come last: the two date buttons and the attach button get their texts only from
        // refresh(), which uses all three pointers.
        refresh();
    }

    // Type, completion date and notes are always in the map. "expires" and "evidence" are there
    // only when chosen, and runAddCompetency() relies on that by testing for the key, not for an
    // empty value.
    QVariantMap entry() const
    {
        QVariantMap out{{QStringLiteral("type"), Kit::comboValue(m_type)},
                        {QStringLiteral("completed"), m_completed},
                        {QStringLiteral("notes"), m_notes->toPlainText()}};
        if (m_expiry)
            out.insert(QStringLiteral("expires"), *m_expiry);
        if (m_evidence)
            out.insert(QStringLiteral("evidence"), *m_evidence);
        return out;
    }

    // Public because the dialog's builder connects them: the form knows nothing of the modal it
    // stands in and cannot close it.
    QPushButton *cancel = nullptr;
    QPushButton *save = nullptr;

private:
    QPushButton *dateRow(const QString &objectName)
    {
        auto *button = new QPushButton(this);
        button->setObjectName(objectName);
        button->setProperty("kvRole", QStringLiteral("secondary"));
        button->setIcon(QIcon(AppIcon::pixmap(QStringLiteral("calendar"), 18, QColor::fromRgba(AppTheme::Palette::slate600))));
        // In a right-to-left button Qt puts the icon to the right of the text, which places the
        // calendar at the end of the row.
        button->setLayoutDirection(Qt::RightToLeft);
        // As high as the form's fields, not the theme's taller button with padding added.
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 12px; min-height: 42px; }"));
        return button;
    }

    // Derives the button texts from the members, so each change to a date or to the evidence has
    // to be followed by a call to this.
    void refresh()
    {
        // Year-month-day, as the record stores them.
        m_completedButton->setText(QStringLiteral("Completed: ") + m_completed.toString(Qt::ISODate));
        m_expiryButton->setText(m_expiry ? QStringLiteral("Expires: ") + m_expiry->toString(Qt::ISODate) : QStringLiteral("Expiry: none"));
        m_attach->setText(buttonCaption(m_evidence ? QStringLiteral("Evidence attached") : QStringLiteral("Attach evidence (optional)")));
    }

    // The pickers run as coroutines of their own; the form may be gone when they answer.
    // A date picked with `request` goes into `slot`.
    template <typename Slot>
    static QCoro::Task<> pickInto(StaffCompetencyForm *form, DatePickerRequest request, Slot StaffCompetencyForm::*slot)
    {
        // Taken before the wait, since `form` itself cannot tell whether the widget still exists
        // afterwards. A picker closed without a choice leaves the slot at its earlier value.
        QPointer<StaffCompetencyForm> self(form);
        const std::optional<QDate> picked = co_await showDatePicker(form, request);
        if (!self || !picked)
            co_return;
        // The slot is either a plain QDate or an optional one, and assigning a QDate suits both.
        // QPointer has no ->* operator, hence data().
        self.data()->*slot = *picked;
        self->refresh();
    }

    // Offers dates from the start of 2010 up to today, so a completion in the future cannot be
    // picked.
    static QCoro::Task<> pickCompleted(StaffCompetencyForm *form)
    {
        // A chosen expiry stays, also when it now lies before the completion date.
        return pickInto(form, {QDate(2010, 1, 1), form->m_today, form->m_completed, QStringLiteral("Completion date")},
                        &StaffCompetencyForm::m_completed);
    }

    // The completion date is the lower limit at the moment the picker opens. With no expiry chosen
    // yet the picker also starts there; otherwise it starts at the earlier choice.
    static QCoro::Task<> pickExpiry(StaffCompetencyForm *form)
    {
        return pickInto(form,
                        {form->m_completed, QDate(2040, 1, 1), form->m_expiry.value_or(form->m_completed),
                         QStringLiteral("Expiry date")},
                        &StaffCompetencyForm::m_expiry);
    }

    static QCoro::Task<> attach(StaffCompetencyForm *form)
    {
        QPointer<StaffCompetencyForm> self(form);
        std::optional<QString> path;
        const QString title = QStringLiteral("Attach evidence");
        const QStringList anyType;
        // A picker that fails throws. The error is shown as a notice if the form still exists, and
        // evidence attached earlier is kept.
        try {
            path = co_await FilePicker::current().pickFile(title, anyType);
        } catch (const std::exception &error) {
            if (self)
                Kit::colouredNotice(self, QString::fromUtf8(error.what()), AppTheme::Color::dangerText);
            co_return;
        }
        // An empty path counts as no choice, just like a missing one, so "Evidence attached" is
        // never shown without a path behind it.
        if (!self || !path || path->isEmpty())
            co_return;
        // Only the path is kept; the file is not opened here. Picking again replaces the earlier
        // path.
        self->m_evidence = *path;
        self->refresh();
    }

    // Fixed for the life of the form, so the upper limit does not move if midnight passes while
    // the dialog is open.
    QDate m_today;
    QDate m_completed;
    // Empty means that the competency has no expiry date: the button says "Expiry: none" and
    // entry() leaves the key out.
    std::optional<QDate> m_expiry;
    std::optional<QString> m_evidence;
    QComboBox *m_type = nullptr;
    QPushButton *m_completedButton = nullptr;
    QPushButton *m_expiryButton = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QPushButton *m_attach = nullptr;
};

} // namespace

FacilityStaffDetailScreen::FacilityStaffDetailScreen(QVariantMap member, QWidget *parent)
    : FacilityStaffDetailScreen(AppState::instance(), std::move(member), parent)
{
}

FacilityStaffDetailScreen::FacilityStaffDetailScreen(AppState &state, QVariantMap member, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_member(std::move(member))
{
    setObjectName(QStringLiteral("facilityStaffDetailScreen"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    column->addWidget(PageFlow::topBar(this, QStringLiteral("Staff Member Details")));
    m_content = new QWidget(this);
    auto *body = Kit::column(m_content, {20, 16, 20, 20}, 14);

    const QString name = FacilityAdminRules::staffDisplayName(m_member);
    const QString phone = StaffFloorRules::memberPhoneText(m_member);
    QFrame *card = Kit::card(m_content, QStringLiteral("staffDetailMember"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
    auto *row = Kit::row(card, {16, 14, 16, 14}, 14);
    row->addWidget(StaffFloorWidgets::avatar(StaffFloorRules::avatarLetter(name, phone), card, 52), 0, Qt::AlignTop);
    auto *texts = Kit::column(nullptr, 4);
    // A member without a name is titled by phone number, and the phone row below is then left out
    // so that the number is not shown twice.
    QLabel *title = Kit::text(name.isEmpty() ? phone : name, {18, 800, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
    title->setObjectName(QStringLiteral("staffDetailTitle"));
    texts->addWidget(title);
    if (!name.isEmpty()) {
        auto *phoneRow = Kit::row(nullptr, 6);
        auto *phoneIcon = new QLabel(card);
        phoneIcon->setPixmap(AppIcon::pixmap(QStringLiteral("phone"), 16, QColor::fromRgba(AppTheme::Palette::slate500)));
        phoneRow->addWidget(phoneIcon);
        QLabel *phoneText = Kit::text(phone, {13, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::plain);
        phoneText->setObjectName(QStringLiteral("staffDetailPhone"));
        phoneRow->addWidget(phoneText, 1);
        texts->addLayout(phoneRow);
    }
    texts->addWidget(StaffFloorWidgets::chip(FacilityAdminRules::roleDisplayText(staffDetailText(m_member.value(QStringLiteral("member_role")))),
                                             AppTheme::Palette::green700, card, QStringLiteral("staffDetailRole")),
                     0, Qt::AlignLeft);
    row->addLayout(texts, 1);
    body->addWidget(card);

    body->addWidget(StaffFloorWidgets::heading(QStringLiteral("Assigned Department Duties"), m_content));
    // These two layouts stay in place for the life of the page; the render methods empty and
    // refill them. They must exist before the reload() at the end, which draws into both at once.
    m_dutiesBox = Kit::column(nullptr, 8);
    body->addLayout(m_dutiesBox);
    body->addWidget(StaffFloorWidgets::heading(QStringLiteral("Training & Credentials"), m_content));
    m_competenciesBox = Kit::column(nullptr, 8);
    body->addLayout(m_competenciesBox);
    body->addStretch(1);
    // The scroller takes all the stretch, so the footer added after it keeps its own height and
    // "Add competency" stays visible however long the lists are.
    column->addWidget(Kit::verticalScroller(m_content, this, QStringLiteral("policyScrollViewport")), 1);

    auto *footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("staffDetailFooter"));
    auto *footerRow = Kit::row(footer, {20, 10, 20, 14});
    footerRow->addStretch(1);
    auto *add = new QPushButton(buttonCaption(QStringLiteral("Add competency")), footer);
    add->setObjectName(QStringLiteral("staffAddCompetency"));
    add->setIcon(QIcon(AppIcon::pixmap(QStringLiteral("add"), 18, Qt::white)));
    connect(add, &QPushButton::clicked, this, [this] { addCompetency(); });
    footerRow->addWidget(add);
    column->addWidget(footer);
    Kit::setNoticeFloor(this, footer);
    reload();
}

// The stored number, used as the key for service calls. The text in the header comes from
// memberPhoneText() instead, so a change to how phones are displayed does not affect the reads.
QString FacilityStaffDetailScreen::memberPhone() const
{
    return staffDetailText(m_member.value(QStringLiteral("member_phone")));
}

// Raises the generation before anything else, so answers still on their way become stale. If a
// second call makes it 2, a read begun under 1 finds 1 != 2 and drops its rows. Both sections are
// reset and drawn first, which shows their progress bars while the reads run.
void FacilityStaffDetailScreen::reload()
{
    const int generation = ++m_generation;
    m_duties.reset();
    m_competencies.reset();
    renderDuties();
    renderCompetencies();
    // The returned tasks are not awaited. A QCoro task starts at once and runs on after its handle
    // is dropped, so the two reads overlap and can finish in either order.
    loadCompetencies(generation);
    loadDuties(generation);
}

QCoro::Task<> FacilityStaffDetailScreen::loadDuties(int generation)
{
    QPointer<FacilityStaffDetailScreen> self(this);
    AppState *state = &m_state;
    const QString phone = memberPhone();
    QList<QVariantMap> rows = co_await state->loadFacilityMemberDuties(phone);
    // The order of the tests matters: m_generation belongs to the screen, so it may be read only
    // once `self` has shown that the screen still exists.
    if (!self || generation != m_generation)
        co_return;
    m_duties = rows;
    renderDuties();
    // Emitted per section, not per reload: when both reads finish, a listener hears it twice.
    Q_EMIT loadSettled();
}

QCoro::Task<> FacilityStaffDetailScreen::loadCompetencies(int generation)
{
    // The third argument names the section and the first lambda tells whether this read is still
    // the current one, the same generation test that loadDuties() makes itself.
    return SectionReads::settle(this, m_state.loadFacilityMemberCompetencies(memberPhone()), QStringLiteral("Staff competencies"),
                                [this, generation] { return generation == m_generation; },
                                [this](SectionReads::SectionRead<QList<QVariantMap>> read) {
                                    // A failed read is not "no records": the page says it could not load
                                    // them and offers to read again, so no one records a competency the
                                    // worker already holds.
                                    m_competencies = read.value.value_or(QList<QVariantMap>());
                                    // Stored together with the list: after a failure the list is
                                    // empty but set, so only this text tells "could not read" from
                                    // "no records". It is overwritten by each settled read, so an
                                    // old failure does not outlast a good one.
                                    m_competenciesFailure = read.failure;
                                    renderCompetencies();
                                    Q_EMIT loadSettled();
                                });
}

// Draws one of three states: no value yet gives the progress bar, an empty list gives the hint
// card, and otherwise each duty gets a card. The layout is cleared first, so repeated calls do not
// pile up cards.
void FacilityStaffDetailScreen::renderDuties()
{
    Kit::clearLayout(m_dutiesBox);
    if (!m_duties) {
        m_dutiesBox->addWidget(StaffFloorWidgets::thinProgress(m_content, QStringLiteral("staffDutiesProgress")));
        return;
    }
    if (m_duties->isEmpty()) {
        QFrame *card = Kit::card(m_content, QStringLiteral("staffNoDuties"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
        auto *row = Kit::row(card, {14, 12, 14, 12}, 10);
        auto *icon = new QLabel(card);
        icon->setPixmap(AppIcon::pixmap(QStringLiteral("info"), 20, QColor::fromRgba(AppTheme::Palette::slate500)));
        row->addWidget(icon, 0, Qt::AlignTop);
        QLabel *text = Kit::text(QStringLiteral("No department duties assigned yet. Tap \"Assign department duty\" on the staff list screen."),
                                 {13, 400, AppTheme::Palette::slate600}, card, Kit::TextLook::plain);
        text->setObjectName(QStringLiteral("staffNoDutiesText"));
        row->addWidget(text, 1);
        m_dutiesBox->addWidget(card);
        return;
    }
    for (const QVariantMap &duty : *m_duties) {
        QFrame *card = Kit::card(m_content, QStringLiteral("staffDutyCard"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
        auto *row = Kit::row(card, {14, 12, 14, 12}, 12);
        auto *icon = new QLabel(card);
        icon->setPixmap(AppIcon::pixmap(QStringLiteral("badge"), 22, QColor::fromRgba(AppTheme::Palette::green700)));
        row->addWidget(icon);
        auto *texts = Kit::column(nullptr, 2);
        QLabel *title = Kit::text(StaffFloorRules::dutyTitle(duty), {14, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
        title->setObjectName(QStringLiteral("staffDutyTitle"));
        texts->addWidget(title);
        QLabel *department = Kit::text(StaffFloorRules::dutyDepartmentLine(duty), {13, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::plain);
        department->setObjectName(QStringLiteral("staffDutyDepartmentLine"));
        texts->addWidget(department);
        row->addLayout(texts, 1);
        m_dutiesBox->addWidget(card);
    }
}

void FacilityStaffDetailScreen::renderCompetencies()
{
    Kit::clearLayout(m_competenciesBox);
    // Tested before the failure text, because reload() resets the list but leaves the old failure
    // in place; in the other order a retry would keep showing the old error instead of progress.
    if (!m_competencies) {
        m_competenciesBox->addWidget(StaffFloorWidgets::thinProgress(m_content, QStringLiteral("staffCompetenciesProgress")));
        return;
    }
    // Has to come before the empty test, since a failed read also leaves an empty list and would
    // otherwise be shown as "No competency records yet". The retry reads the duties again as well,
    // because reload() covers both sections.
    if (!m_competenciesFailure.isEmpty()) {
        m_competenciesBox->addWidget(StaffFloorWidgets::failureCard(
            m_content, QStringLiteral("staffCompetencies"), QStringLiteral("Could not load training records: ") + m_competenciesFailure,
            [this] { reload(); }));
        return;
    }
    if (m_competencies->isEmpty()) {
        QFrame *card = Kit::card(m_content, QStringLiteral("staffNoCompetencies"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
        auto *row = Kit::row(card, {14, 12, 14, 12});
        QLabel *text = Kit::text(QStringLiteral("No competency records yet. Processing and Quality duties require their matching competency."),
                                 {13, 400, AppTheme::Palette::slate600}, card, Kit::TextLook::plain);
        text->setObjectName(QStringLiteral("staffNoCompetenciesText"));
        row->addWidget(text, 1);
        m_competenciesBox->addWidget(card);
        return;
    }
    for (const QVariantMap &competency : *m_competencies) {
        // One test decides the tone, the icon and the icon's object name, so the three agree on
        // each card.
        const bool expired = StaffFloorRules::competencyExpired(competency);
        const QRgb tone = expired ? AppTheme::Color::warningText : AppTheme::Color::successText;
        QFrame *card = Kit::card(m_content, QStringLiteral("staffCompetencyCard"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
        auto *row = Kit::row(card, {14, 12, 14, 12}, 12);
        auto *icon = new QLabel(card);
        icon->setObjectName(expired ? QStringLiteral("staffCompetencyExpiredMark") : QStringLiteral("staffCompetencyValidMark"));
        icon->setPixmap(AppIcon::pixmap(expired ? QStringLiteral("warning") : QStringLiteral("verified_user"), 22, QColor::fromRgba(tone)));
        row->addWidget(icon);
        auto *texts = Kit::column(nullptr, 2);
        QLabel *title = Kit::text(StaffFloorRules::competencyTitle(competency), {14, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
        title->setObjectName(QStringLiteral("staffCompetencyTitle"));
        // The stored type and dates, as the record holds them.
        AppTheme::setVerbatim(title);
        texts->addWidget(title);
        QLabel *dates = Kit::text(StaffFloorRules::competencyDatesLine(competency),
                                  {13, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::plain);
        dates->setObjectName(QStringLiteral("staffCompetencyDates"));
        AppTheme::setVerbatim(dates);
        texts->addWidget(dates);
        row->addLayout(texts, 1);
        // The text is the stored status in capitals, so "active" shows as "ACTIVE", while its
        // colour follows the expiry test above and not the status.
        row->addWidget(StaffFloorWidgets::chip(staffDetailText(competency.value(QStringLiteral("status"))).toUpper(), tone, card,
                                               QStringLiteral("staffCompetencyStatus")));
        m_competenciesBox->addWidget(card);
    }
}

// A plain entry point for the button: the task is dropped, and the outcome is reported through
// competencyFinished.
void FacilityStaffDetailScreen::addCompetency()
{
    runAddCompetency();
}

QCoro::Task<> FacilityStaffDetailScreen::runAddCompetency()
{
    QPointer<FacilityStaffDetailScreen> self(this);
    AppState *state = &m_state;
    // Read once before the dialog opens and captured by value, so the form's default date and its
    // upper limit come from the same day.
    const QDate today = Clock::current().now().date();
    const ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("Record competency"), QString(), 480);
    ResponsiveModal::BodyBuilder body = [today](ResponsiveModal *modal) -> QWidget * {
        // Has no parent yet; it is returned to the modal as its body. The form is also the context
        // of both connections, so they end with it.
        auto *form = new StaffCompetencyForm(today);
        QPointer<ResponsiveModal> guard(modal);
        QObject::connect(form->cancel, &QPushButton::clicked, form, [guard] {
            if (guard)
                guard->closeWith(QVariant(false));
        });
        QObject::connect(form->save, &QPushButton::clicked, form, [guard, form] {
            // The entry is read at the click, while the form still exists. After the modal has
            // closed, the map is all that is left of what was typed.
            if (guard)
                guard->closeWith(form->entry());
        });
        Kit::holdWhenEdited(modal, form);
        return form;
    };
    const std::optional<QVariant> answer = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    // The type of the answer tells the buttons apart: Save closes with a map, Cancel with the bool
    // false, and a dialog dismissed otherwise may give no answer. Only a map goes on.
    if (!self || !answer || answer->metaType().id() != QMetaType::QVariantMap)
        co_return;
    const QVariantMap entry = answer->toMap();
    FacilityMemberCompetencyInput input;
    input.completed = entry.value(QStringLiteral("completed")).toDate();
    if (entry.contains(QStringLiteral("evidence")))
        input.evidencePath = entry.value(QStringLiteral("evidence")).toString();
    // Set only when the key is present. toDate() on a missing key would give an invalid date, and
    // the field would then count as filled in instead of as "no expiry".
    if (entry.contains(QStringLiteral("expires")))
        input.expires = entry.value(QStringLiteral("expires")).toDate();
    input.notes = entry.value(QStringLiteral("notes")).toString();
    input.memberPhone = memberPhone();
    input.competencyType = entry.value(QStringLiteral("type")).toString();
    // The input is complete before this wait, and the call goes through the `state` pointer taken
    // at the start. A null result means the record was stored.
    std::exception_ptr failure = co_await Awaited::failureOf(state->recordFacilityMemberCompetency(input));
    if (!self)
        co_return;
    if (failure) {
        Kit::colouredNotice(this, FacilityStaffErrors::shownText(failure), AppTheme::Color::dangerText);
        // Sent only after an attempt to record, with false for a failure; a cancelled dialog ends
        // without the signal. The sections are not reloaded, since nothing new was recorded.
        Q_EMIT competencyFinished(false);
        co_return;
    }
    // Comes before the signal, so listeners told of a success find the new reads already started
    // and the old lists dropped.
    reload();
    Q_EMIT competencyFinished(true);
}
