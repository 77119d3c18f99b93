/*
 * Runs a six-step profile wizard and, for an account whose status is already "Verified", a
 * read-only summary that can be turned back into the wizard. The shared AppState holds the profile
 * and the current step; render() is registered as its listener and derives the visible view and
 * page from it, so moving between steps is done by writing the step to the state. Text fields and
 * selections live in the screen until nextStep() copies them after validation, or
 * flushControllersToState() copies them without it. Cooperatives are fetched by a coroutine that
 * starts at construction and again, after a pause, when the county changes. Code that resumes
 * after an await must first check that the screen still exists.
 */
#include "screens/kyc/kyc_onboarding_screen.h"
#include "theme/palette.h"

#include <QtCore/QDateTime>

#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/kyc/kyc_review_builders.h"
#include "services/app_state.h"
#include "widgets/app_icon.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit.h"
#include "widgets/modal_dialog.h"
#include "widgets/toast_widget.h"

#include <QtCore/QDate>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace {

// The position in this list is the step number: label i belongs to page i of m_steps and to case i
// in render() and nextStep(). Adding a step also means changing the 0 to 5 range in render() and
// the last-step test in renderFooter().
const QStringList &stepLabels()
{
    static const QStringList list{QStringLiteral("Personal"), QStringLiteral("Farm"), QStringLiteral("Docs"),
                              QStringLiteral("Map"),      QStringLiteral("EUDR"), QStringLiteral("Review")};
    return list;
}
constexpr int kMaxContentWidth = 780;

// Centres `content` in a row with at most kMaxContentWidth px.
QWidget *centred(QWidget *content, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *row = Kit::row(holder, {16, 0, 16, 0});
    row->addStretch(1);
    content->setParent(holder);
    content->setMaximumWidth(kMaxContentWidth);
    // Stretch 100 against 1 and 1 gives the content nearly the whole row until it meets its
    // maximum. With 1000 px to share its portion would be about 980, so it stops at 780 and the
    // two stretches split the remaining 220.
    row->addWidget(content, 100);
    row->addStretch(1);
    return holder;
}

} // namespace

// "Volcanic" is also the literal default in setSelectionsFromState() and nextStep(), so renaming
// it here alone would leave a default that is not in the list.
const QStringList &KycOnboardingScreen::soilTypes()
{
    static const QStringList list{QStringLiteral("Volcanic"), QStringLiteral("Clay Loam"), QStringLiteral("Sandy"),
                                  QStringLiteral("Silt"),     QStringLiteral("Peaty"),     QStringLiteral("Saline")};
    return list;
}

// waterQualityOptions() compares against these exact strings. An entry renamed only here would
// drop to its final fallback and offer nothing but "Untreated".
const QStringList &KycOnboardingScreen::waterSources()
{
    static const QStringList list{QStringLiteral("River"),       QStringLiteral("Rainwater"), QStringLiteral("Borehole"),
                                  QStringLiteral("Piped Water"), QStringLiteral("Well"),      QStringLiteral("Lake / Pond")};
    return list;
}

const QStringList &KycOnboardingScreen::primaryCommodities()
{
    static const QStringList list{QStringLiteral("Coffee"), QStringLiteral("Cocoa"), QStringLiteral("Soy"),
                                  QStringLiteral("Palm Oil")};
    return list;
}

// The order matters, because setSelectionsFromState() takes the first entry as the default:
// "Treated" for River, "Untreated" for Rainwater. An unknown or empty source still yields one
// entry, so calling first() on the result is valid.
QStringList KycOnboardingScreen::waterQualityOptions(const QString &source)
{
    const QString treated = QStringLiteral("Treated");
    const QString untreated = QStringLiteral("Untreated");
    const QString filtered = QStringLiteral("Filtered");
    if (source == QLatin1String("River") || source == QLatin1String("Borehole"))
        return {treated, untreated, filtered};
    if (source == QLatin1String("Rainwater") || source == QLatin1String("Well") || source == QLatin1String("Lake / Pond"))
        return {untreated, filtered};
    if (source == QLatin1String("Piped Water"))
        return {treated, untreated};
    return {untreated};
}

// The name falls back from facility_name to legal_name to the word "Cooperative". The county is
// trimmed only to decide whether it is blank: a name "Umoja" with county "Meru" gives "Umoja
// (Meru)", while a county of spaces gives just "Umoja".
QString KycOnboardingScreen::cooperativeLabel(const QVariantMap &row)
{
    QString name = row.value(QStringLiteral("facility_name")).toString();
    if (name.isEmpty())
        name = row.value(QStringLiteral("legal_name")).toString();
    if (name.isEmpty())
        name = QStringLiteral("Cooperative");
    const QVariant county = row.value(QStringLiteral("county"));
    if (county.isValid() && !county.isNull() && !county.toString().trimmed().isEmpty())
        return name + QStringLiteral(" (") + county.toString() + QLatin1Char(')');
    return name;
}

// Day and month are padded to two digits, so 5 March 1990 becomes "05/03/1990". An invalid date
// has zero for all its parts and gives "00/00/0", so callers should pass a valid one.
QString KycOnboardingScreen::formatBirthDate(const QDate &date)
{
    return QStringLiteral("%1/%2/%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

// The order is binding: fields and selections are prepared first, buildFrame() creates the widgets
// that render() touches, and the first render() and the cooperative search come last.
KycOnboardingScreen::KycOnboardingScreen(AppState &state, bool embeddedInWorkstation, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embeddedInWorkstation)
{
    setObjectName(QStringLiteral("KycOnboardingScreen"));
    // The view is chosen from the status at construction. render() looks only at this flag, so a
    // later change of kycStatus does not by itself switch between wizard and summary.
    m_isEditing = state.kycStatus != QLatin1String("Verified");

    auto makeField = [this](const char *name, const QString &text) {
        auto *field = new QLineEdit(text, this);
        field->setObjectName(QLatin1String(name));
        return field;
    };
    m_fullName = makeField("kycFullNameField", state.fullName);
    m_nationalId = makeField("kycNationalIdField", state.nationalId);
    m_dob = makeField("kycDobField", state.dob);
    m_county = makeField("kycCountyField", state.county);
    m_coopName = makeField("kycCoopNameField", state.coopName);
    m_coopMemberNo = makeField("kycCoopMemberNoField", state.coopMemberNo);
    m_coopName->hide(); // filled only by choosing a cooperative

    // An empty stored id leaves the optional unset, meaning that no cooperative is chosen.
    // loadCooperatives() and flushControllersToState() both treat that differently from a set
    // value.
    if (!state.kycOrganizationId.isEmpty())
        m_selectedOrganizationId = state.kycOrganizationId;
    if (!state.kycPrimaryFacilityId.isEmpty())
        m_selectedPrimaryFacilityId = state.kycPrimaryFacilityId;
    setSelectionsFromState();

    buildFrame();
    m_listener = state.addListener([this] { render(); });
    render();
    loadCooperatives(state.county);
}

// The listener captures this screen, and the state is only referenced, not owned. Without the
// removal, a later change of the state would call render() on a destroyed object.
KycOnboardingScreen::~KycOnboardingScreen()
{
    m_state.removeListener(m_listener);
    m_countyDebounce.reset();
}

// A stored water quality is kept only if the source offers it. Source "Rainwater" with stored
// "Treated" becomes "Untreated", the first of its two options; an empty stored quality takes the
// same path.
void KycOnboardingScreen::setSelectionsFromState()
{
    m_selectedSoilType = m_state.soilType.isEmpty() ? QStringLiteral("Volcanic") : m_state.soilType;
    m_selectedWaterSource = m_state.waterSource.isEmpty() ? QStringLiteral("River") : m_state.waterSource;
    const QStringList options = waterQualityOptions(m_selectedWaterSource);
    m_selectedWaterQuality = options.contains(m_state.waterQuality) ? m_state.waterQuality : options.first();
}

// Creates both the wizard and the read-only scroll area in one column; render() shows one of them
// at a time, so each can have the full stretch. The embedded screen gets no top bar, which is why
// render() tests m_title and m_editAction before using them.
void KycOnboardingScreen::buildFrame()
{
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    setAutoFillBackground(true);
    setStyleSheet(AppTheme::sheet(QStringLiteral("KycOnboardingScreen { background: %slate50; }")));

    if (!m_embedded) {
        QPushButton *back = nullptr;
        const Kit::TopBar top =
            Kit::topBar(QString(), this, {.objectName = QStringLiteral("kycTopBar"), .back = Kit::BackButton::icon});
        QFrame *bar = top.bar;
        m_title = top.title;
        back = top.back;
        back->setObjectName(QStringLiteral("kycTopBackButton"));
        connect(back, &QPushButton::clicked, this, [this] { exitKycOnboarding(); });
        m_editAction = Kit::iconButton(QStringLiteral("edit"), QColor::fromRgba(AppTheme::Palette::green700),
                                       QStringLiteral("Edit Profile"), bar);
        m_editAction->setObjectName(QStringLiteral("kycEditProfileAction"));
        connect(m_editAction, &QPushButton::clicked, this, [this] { promptEditProfile(); });
        bar->layout()->addWidget(m_editAction);
        column->addWidget(bar);
    }

    // Wizard: step bar, scrolling step body, footer.
    m_wizard = new QWidget(this);
    m_wizard->setObjectName(QStringLiteral("kycWizard"));
    auto *wizardColumn = Kit::column(m_wizard, {0, 12, 0, 12});
    m_stepBar = new QWidget(m_wizard);
    m_stepBar->setObjectName(QStringLiteral("kycStepBar"));
    // Left empty here and filled by renderStepBar(), which fetches this layout through layout()
    // and casts it to QHBoxLayout, so the type must not change.
    new QHBoxLayout(m_stepBar);
    wizardColumn->addWidget(centred(m_stepBar, m_wizard));

    // Pages must be added in step order, because render() uses the step number as the page index.
    m_steps = new QStackedWidget;
    m_steps->setObjectName(QStringLiteral("kycSteps"));
    m_steps->addWidget(buildPersonalStep());
    m_steps->addWidget(buildFarmStep());
    m_steps->addWidget(buildDocumentsStep());
    m_steps->addWidget(buildMapStep());
    m_steps->addWidget(buildEudrStep());
    m_steps->addWidget(buildReviewStep());
    // Takes index 6, the page render() falls back to for a step outside 0 to 5.
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("kycEmptyStep"));
    m_steps->addWidget(empty);

    auto *scroll = Kit::scrollArea(m_wizard, QStringLiteral("kycStepScroll"));
    // m_steps was created without a parent; centred() gives it one, and the scroll area then owns
    // the holder.
    scroll->setWidget(centred(m_steps, scroll));
    wizardColumn->addWidget(scroll, 1);

    auto *footer = new QWidget(m_wizard);
    footer->setObjectName(QStringLiteral("kycFooter"));
    ToastWidget::keepClear(footer);
    auto *footerRow = Kit::row(footer, {0, 8, 0, 0});
    m_backButton = Kit::secondaryButton(QStringLiteral("Back"), footer);
    m_backButton->setObjectName(QStringLiteral("kycBackStepButton"));
    connect(m_backButton, &QPushButton::clicked, this, [this] { previousStep(); });
    m_mainButton = Kit::primaryButton(QStringLiteral("Save & Continue"), footer);
    m_mainButton->setObjectName(QStringLiteral("kycMainButton"));
    connect(m_mainButton, &QPushButton::clicked, this, [this] { nextStep(); });
    // The stretches 1 and 2 give Back a third of the row and the main button two thirds. On the
    // first step Back is hidden and the main button fills the row.
    footerRow->addWidget(m_backButton, 1);
    footerRow->addWidget(m_mainButton, 2);
    wizardColumn->addWidget(centred(footer, m_wizard));
    column->addWidget(m_wizard, 1);

    m_readOnlyScroll = Kit::scrollArea(this, QStringLiteral("kycReadOnlyScroll"));
    column->addWidget(m_readOnlyScroll, 1);
}

// Redraws whichever view is active from the state. Filling widgets can trigger another
// notification from the state, so a nested call returns at once through m_updating instead of
// recursing.
void KycOnboardingScreen::render()
{
    if (m_updating)
        return;
    m_updating = true;
    if (m_title)
        m_title->setText(m_isEditing ? QStringLiteral("KYC & Onboarding") : QStringLiteral("KYC Identity Profile"));
    if (m_editAction)
        m_editAction->setVisible(!m_isEditing);
    m_wizard->setVisible(m_isEditing);
    m_readOnlyScroll->setVisible(!m_isEditing);
    if (m_isEditing) {
        const int step = m_state.kycStep;
        // Messages about the step just left are cleared when the step changes. Nothing is recorded
        // before the first wizard render, so opening the screen does not remove toasts that were
        // already up.
        if (m_renderedStep && *m_renderedStep != step)
            ToastWidget::dismissAll(window());
        m_renderedStep = step;
        dismissSettledWarnings();
        renderStepBar();
        // QStackedWidget ignores an index it does not have and would keep showing the previous
        // page, so an out-of-range step such as -1 or 6 is sent to the empty page instead.
        m_steps->setCurrentIndex(step >= 0 && step <= 5 ? step : 6);
        switch (step) {
        case 0: refreshPersonalStep(); break;
        case 1: refreshFarmStep(); break;
        case 2: refreshDocumentsStep(); break;
        case 3: refreshMapStep(); break;
        case 4: refreshEudrStep(); break;
        case 5: refreshReviewStep(); break;
        default: break;
        }
        renderFooter();
    } else {
        renderReadOnlyView();
    }
    // Every path above has to reach this line. An early return added in between would leave the
    // guard set and turn all later renders into no-ops.
    m_updating = false;
}

// Removes a warning as soon as the state satisfies what it asked for, without waiting for another
// press of the main button. Warnings are recognised by their full text, so each string and its
// condition must stay identical to the pair in nextStep(); a reworded message there would no
// longer be dismissed here.
void KycOnboardingScreen::dismissSettledWarnings()
{
    const AppState &s = m_state;
    for (ToastWidget *notice : window()->findChildren<ToastWidget *>(QStringLiteral("kycNotice"), Qt::FindDirectChildrenOnly)) {
        const QString &text = notice->fullMessage();
        const bool settled =
            (text == QLatin1String("Please select your gender.") && !s.gender.isEmpty())
            || (text == QLatin1String("Please upload ID Front, ID Back, and Title Deed documents.") && !s.idFrontPath.isEmpty()
                && !s.idBackPath.isEmpty() && !s.deedDocumentPath.isEmpty())
            || (text == QLatin1String("Please map your farm plot boundary to proceed.") && !s.plotList.isEmpty())
            || (text == QLatin1String("You must agree to the declarations to proceed.") && s.isDeforestationFree
                && s.isLegalityCompliant);
        if (settled)
            notice->dismiss();
    }
}

// Throws away all markers and builds them again on each wizard render, so anything that must
// outlast a redraw is kept in m_stepMarkerStates and m_stepMarkerChangedAt. With step 2 current,
// markers 0 and 1 are ticked, marker 2 is highlighted with the number 3, and the rest are grey.
void KycOnboardingScreen::renderStepBar()
{
    QLayout *row = m_stepBar->layout();
    Kit::clearLayout(row);
    const int current = m_state.kycStep;
    QStringList states;
    for (int i = 0; i < stepLabels().size(); ++i) {
        auto *marker = new QWidget(m_stepBar);
        marker->setObjectName(QStringLiteral("kycStepMarker_%1").arg(i));
        const bool done = i < current;
        const bool isCurrent = i == current;
        const QString state = done ? QStringLiteral("done") : isCurrent ? QStringLiteral("current") : QStringLiteral("later");
        marker->setProperty("state", state);
        auto *markerColumn = Kit::column(marker, {0, 0, 0, 0}, 4);
        QLabel *dot =
            done ? Kit::iconBadge(QStringLiteral("check"), Qt::white, QColor::fromRgba(AppTheme::Palette::green700), 30, marker)
            : isCurrent ? Kit::badge(QString::number(i + 1), Qt::white, QColor::fromRgba(AppTheme::Palette::green700), 30, marker)
                        : Kit::badge(QString::number(i + 1), QColor::fromRgba(AppTheme::Palette::slate500),
                                     QColor::fromRgba(AppTheme::Palette::slate100), 30, marker);
        markerColumn->addWidget(dot, 0, Qt::AlignHCenter);
        // A marker whose state changed shows the change over 300 ms, also when the bar is
        // drawn again meanwhile.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Grows the list to one entry per marker on the first draw. Zero stands for a marker that
        // has not changed yet, so the first draw does not animate: there are no earlier states to
        // compare with.
        if (m_stepMarkerChangedAt.size() <= i)
            m_stepMarkerChangedAt.append(0);
        if (i < m_stepMarkerStates.size() && m_stepMarkerStates.at(i) != state)
            m_stepMarkerChangedAt[i] = now;
        // The new widget continues the change where the discarded one stopped. A marker changed
        // 120 ms ago is animated for the remaining 180 ms; after 300 ms nothing is left and it is
        // drawn plainly.
        const qint64 left = 300 - (now - m_stepMarkerChangedAt.at(i));
        if (m_stepMarkerChangedAt.at(i) > 0 && left > 0)
            Kit::animateChange(marker, int(left));
        states.append(state);
        QLabel *text = Kit::text(
            stepLabels().at(i),
            {11, isCurrent ? 700 : 400, QColor::fromRgba(isCurrent ? AppTheme::Palette::slate900 : AppTheme::Palette::slate500)},
            marker);
        text->setAlignment(Qt::AlignHCenter);
        markerColumn->addWidget(text);
        row->addWidget(marker);
        if (i + 1 < stepLabels().size()) {
            auto *connector = new QFrame(m_stepBar);
            connector->setFixedHeight(3);
            connector->setMinimumWidth(12);
            connector->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px;")
                                         .arg(done ? AppTheme::sheet(QStringLiteral("%green700")) : AppTheme::sheet(QStringLiteral("%slate200"))));
            // The cast is needed because QLayout::addWidget() takes neither a stretch nor an
            // alignment. Stretch 1 makes the connectors absorb the spare width between the
            // markers.
            static_cast<QHBoxLayout *>(row)->addWidget(connector, 1, Qt::AlignTop);
            connector->setContentsMargins(0, 14, 0, 0);
        }
    }
    // Stored only after the loop, since the loop compares each marker with the previous draw.
    m_stepMarkerStates = states;
}

void KycOnboardingScreen::renderFooter()
{
    const int step = m_state.kycStep;
    m_backButton->setVisible(step > 0);
    m_mainButton->setText(buttonCaption(step == 5 ? QStringLiteral("Submit KYC") : QStringLiteral("Save & Continue")));
}

// Going back does not validate, so half-filled input is kept rather than refused. A field that was
// emptied is not written by the flush, and the sync then shows its stored value again. The step
// cannot drop below 0 from the button, because renderFooter() hides it there.
void KycOnboardingScreen::previousStep()
{
    flushControllersToState();
    syncControllersFromState();
    m_state.setKycStep(m_state.kycStep - 1);
}

// Checks the current step and moves on only when it is complete; otherwise the step stays and the
// user is told why. The two form steps copy their fields into the state and save before advancing,
// while steps 2 to 4 test values that are already in the state.
void KycOnboardingScreen::nextStep()
{
    AppState &s = m_state;
    // Says what the step still lacks; false when it lacks something.
    const auto complete = [this](bool done, const QString &missing, Kit::Tone tone) {
        if (!done)
            Kit::notice(this, missing, tone, QStringLiteral("kycNotice"));
        return done;
    };
    switch (s.kycStep) {
    case 0:
        // Gender is tested straight from the state, apart from the form validation, because it is
        // not one of the text fields copied below.
        if (!complete(!s.gender.isEmpty(), QStringLiteral("Please select your gender."), Kit::Tone::warning))
            return;
        if (!validatePersonalForm())
            return;
        s.fullName = m_fullName->text();
        s.nationalId = m_nationalId->text();
        s.dob = m_dob->text();
        s.saveKycStepData();
        s.setKycStep(1);
        return;
    case 1:
        if (!validateFarmForm())
            return;
        // Unlike flushControllersToState(), this copies empty values too, so a member number that
        // was cleared is cleared in the state as well. All assignments must come before
        // saveKycStepData().
        s.county = m_county->text();
        s.coopName = m_coopName->text();
        s.coopMemberNo = m_coopMemberNo->text();
        // With no cooperative chosen this writes an empty id, replacing one stored earlier.
        s.kycOrganizationId = m_selectedOrganizationId.value_or(QString());
        s.kycPrimaryFacilityId = m_selectedPrimaryFacilityId.value_or(QString());
        s.soilType = m_selectedSoilType.isEmpty() ? QStringLiteral("Volcanic") : m_selectedSoilType;
        s.waterSource = m_selectedWaterSource.isEmpty() ? QStringLiteral("River") : m_selectedWaterSource;
        s.waterQuality = m_selectedWaterQuality.isEmpty() ? QStringLiteral("Treated") : m_selectedWaterQuality;
        s.saveKycStepData();
        s.setKycStep(2);
        return;
    case 2:
        if (complete(!s.idFrontPath.isEmpty() && !s.idBackPath.isEmpty() && !s.deedDocumentPath.isEmpty(),
                     QStringLiteral("Please upload ID Front, ID Back, and Title Deed documents."), Kit::Tone::warning))
            s.setKycStep(3);
        return;
    case 3:
        if (complete(!s.plotList.isEmpty(), QStringLiteral("Please map your farm plot boundary to proceed."),
                     Kit::Tone::warning))
            s.setKycStep(4);
        return;
    case 4:
        if (complete(s.isDeforestationFree && s.isLegalityCompliant,
                     QStringLiteral("You must agree to the declarations to proceed."), Kit::Tone::error))
            s.setKycStep(5);
        return;
    case 5:
        // The returned task is deliberately not awaited: a QCoro task starts at once and runs on
        // after the task object is gone.
        submitKycAndExit();
        return;
    default:
        return;
    }
}

// Flushes first so that the submission carries what the fields and selections hold now, not only
// what was last saved by a step.
QCoro::Task<> KycOnboardingScreen::submitKycAndExit()
{
    flushControllersToState();
    QPointer<KycOnboardingScreen> self(this);
    AppState *state = &m_state;
    co_await state->submitKyc();
    // The screen may have been closed while the submission was pending. Nothing that uses this
    // object, including m_state, may come before this test.
    if (!self)
        co_return;
    Kit::notice(this, QStringLiteral("KYC Submitted! Satellite check queued."), Kit::Tone::success, QStringLiteral("kycNotice"));
    exitKycOnboarding();
}

// An embedded screen is a view managed by the state, so the state closes it; a standalone one is a
// page and leaves through the navigation.
void KycOnboardingScreen::exitKycOnboarding()
{
    if (m_embedded)
        m_state.popFarmerDesktopView();
    else
        SafeNavigation::popOrReplace(this);
}

// Copies input into the state without validation and skips whatever is empty, so leaving a step
// never wipes a stored value. If the state holds a name and the field is blank, the stored name
// survives. Used before going back and before submitting.
void KycOnboardingScreen::flushControllersToState()
{
    AppState &s = m_state;
    // Pairs each field with the address of its target in the state. A field added here also
    // belongs in syncControllersFromState(), or the two directions drift apart.
    const QList<QPair<QLineEdit *, QString *>> pairs{
        {m_fullName, &s.fullName}, {m_nationalId, &s.nationalId}, {m_dob, &s.dob},
        {m_county, &s.county},     {m_coopName, &s.coopName},     {m_coopMemberNo, &s.coopMemberNo},
    };
    for (const auto &[field, value] : pairs) {
        if (!field->text().isEmpty())
            *value = field->text();
    }
    // An unset optional leaves the stored id alone, whereas nextStep() would overwrite it with an
    // empty one.
    if (m_selectedOrganizationId)
        s.kycOrganizationId = *m_selectedOrganizationId;
    if (m_selectedPrimaryFacilityId)
        s.kycPrimaryFacilityId = *m_selectedPrimaryFacilityId;
    if (!m_selectedSoilType.isEmpty())
        s.soilType = m_selectedSoilType;
    if (!m_selectedWaterSource.isEmpty())
        s.waterSource = m_selectedWaterSource;
    if (!m_selectedWaterQuality.isEmpty())
        s.waterQuality = m_selectedWaterQuality;
}

// The reverse of flushControllersToState() for fields and selections: the state wins and unsaved
// text is overwritten, so input worth keeping must be flushed first. The chosen organization and
// facility ids are not touched.
void KycOnboardingScreen::syncControllersFromState()
{
    m_fullName->setText(m_state.fullName);
    m_nationalId->setText(m_state.nationalId);
    m_dob->setText(m_state.dob);
    {
        const QSignalBlocker block(m_county); // not a new search
        m_county->setText(m_state.county);
    }
    m_coopName->setText(m_state.coopName);
    m_coopMemberNo->setText(m_state.coopMemberNo);
    setSelectionsFromState();
}

// Loads the cooperatives for a county and drops a selection the result no longer contains. The
// county is taken by value because the coroutine outlives the caller's argument. Progress, result
// and error are kept in members that refreshCooperativeField() displays.
QCoro::Task<> KycOnboardingScreen::loadCooperatives(QString county)
{
    const QString trimmed = county.trimmed();
    // Fewer than two characters are too little to search by, so "N" or an empty county asks for
    // the unfiltered list, while "Na" is passed as a filter.
    const std::optional<QString> filter = trimmed.size() < 2 ? std::nullopt : std::optional<QString>(trimmed);
    m_isLoadingCooperatives = true;
    m_cooperativesError.reset();
    // Numbers the searches so that only the latest may change the members. If search 5 starts
    // while 4 is pending, the reply to 4 finds the counter at 5 and is dropped, even when it
    // arrives last.
    const int search = ++m_cooperativeSearches;
    refreshCooperativeField();
    QPointer<KycOnboardingScreen> self(this);
    AppState *state = &m_state;
    try {
        const QList<QVariantMap> rows = co_await state->listVerifiedCooperatives(filter);
        if (!self || search != m_cooperativeSearches)
            co_return;
        // Having no selection counts as standing, because there is nothing to clear. Otherwise the
        // chosen id must appear in one of the new rows.
        bool stands = !m_selectedOrganizationId;
        for (const QVariantMap &row : rows) {
            if (row.value(QStringLiteral("organization_id")).toString() == m_selectedOrganizationId.value_or(QString()))
                stands = true;
        }
        m_cooperatives = rows;
        m_isLoadingCooperatives = false;
        // Both ids and the hidden name field are cleared together, so the name of one cooperative
        // is never left without its id.
        if (!stands) {
            m_selectedOrganizationId.reset();
            m_selectedPrimaryFacilityId.reset();
            m_coopName->clear();
        }
    } catch (const std::exception &error) {
        if (!self || search != m_cooperativeSearches)
            co_return;
        // The previous list is emptied so that it is not offered beside an error for another
        // search. The selection is kept, since a failed request says nothing about whether it is
        // still valid.
        m_isLoadingCooperatives = false;
        m_cooperatives.clear();
        QString text = QString::fromUtf8(error.what());
        const qsizetype at = text.indexOf(QLatin1String("Exception: "));
        // Removes the 11 characters of "Exception: " and keeps the rest, so "Exception: timeout"
        // is shown as "timeout".
        if (at >= 0)
            text.remove(at, 11);
        m_cooperativesError = text;
    }
    // Reached after success and after a caught error alike. An outdated search returns earlier and
    // so emits no cooperativesLoaded().
    refreshCooperativeField();
    Q_EMIT cooperativesLoaded();
}

// Waits for a pause in typing before searching. Keys 100 ms apart lead to one search, 350 ms after
// the last of them. The timer is created and connected on first use only; connecting it on every
// change would start several searches per timeout.
void KycOnboardingScreen::onCountyChanged(const QString &text)
{
    m_pendingCounty = text;
    if (!m_countyDebounce) {
        m_countyDebounce = TimerFactory::current().createTimer();
        m_countyDebounce->setSingleShot(true);
        connect(m_countyDebounce.get(), &Timer::timeout, this, [this] { loadCooperatives(m_pendingCounty); });
    }
    // Restarting the timer discards the countdown of the previous key. The text is read from
    // m_pendingCounty when it fires, so the newest value is used.
    m_countyDebounce->stop();
    m_countyDebounce->start(std::chrono::milliseconds(350));
}

// Asks before a verified profile is reopened. open() returns at once, so the switch to the wizard
// happens in the accepted handler, and cancelling changes nothing.
void KycOnboardingScreen::promptEditProfile()
{
    ResponsiveModalOptions options;
    options.title = QStringLiteral("Edit Identity Profile?");
    options.titleIcon = QStringLiteral("warning");
    options.iconColor = QColor::fromRgba(AppTheme::Palette::amber700);
    options.desktopMaxWidth = 480;
    options.expandBody = false;
    // A dialog at any width answered by its two buttons; a tap outside answers nothing.
    options.alwaysDialog = true;
    options.closeButton = false;
    auto *dialog = new ModalDialog(this, options);
    dialog->setObjectName(QStringLiteral("kycEditPromptDialog"));
    auto *column = Kit::column(dialog, {24, 4, 24, 0}, 12);
    column->addWidget(
        Kit::text(QStringLiteral("Editing your verified profile details will change your status back to \"Pending Audit\" until "
                                 "cooperative administrators audit and re-approve your updates. Do you want to proceed?"),
                  {14, 400, AppTheme::Palette::slate500}, dialog));
    QPushButton *cancel = Kit::textButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("kycEditPromptCancel"));
    QPushButton *proceed = Kit::primaryButton(QStringLiteral("Proceed to Edit"), dialog);
    proceed->setObjectName(QStringLiteral("kycEditPromptProceed"));
    column->addWidget(ModalLook::actionRow({cancel, proceed}, nullptr, dialog));
    connect(cancel, &QPushButton::clicked, dialog, &ModalDialog::reject);
    connect(proceed, &QPushButton::clicked, dialog, &ModalDialog::accept);
    connect(dialog, &ModalDialog::accepted, this, [this] {
        // The fields are reset from the state first, so text left from earlier editing does not
        // reappear. m_isEditing must be set before setKycStep(), because the render that the
        // state's listener runs reads it to choose the view.
        syncControllersFromState();
        m_isEditing = true;
        m_state.setKycStep(0);
    });
    dialog->open();
}

// Creates new widgets on each call, in the order of the state's plots and with the given parent.
// An empty list is returned as such; renderReadOnlyView() puts a sentence in its place.
QList<QWidget *> KycOnboardingScreen::plotRows(QWidget *parent) const
{
    QList<QWidget *> rows;
    for (const PlotItem &plot : m_state.plots())
        rows.append(KycReview::plotRow(plot.name, plot.area, plot.tenureType, parent));
    return rows;
}

// Lists what the profile lacks, in the order the header prints it. Text of spaces only counts as
// missing. A blank birth date and an unticked legality declaration give "Date of Birth, Local
// Legality Compliance". Plots, phone and cooperative are not part of the check.
QStringList KycOnboardingScreen::missingVerifiedDetails(const AppState &state)
{
    QStringList missing;
    const std::pair<const char *, const QString *> fields[] = {
        {"Full Legal Name", &state.fullName}, {"National ID Number", &state.nationalId}, {"Date of Birth", &state.dob},
        {"Gender", &state.gender},           {"County", &state.county}};
    for (const auto &[label, value] : fields)
        if (value->trimmed().isEmpty())
            missing.append(QString::fromLatin1(label));
    if (!state.isDeforestationFree)
        missing.append(QStringLiteral("Deforestation-Free Declaration"));
    if (!state.isLegalityCompliant)
        missing.append(QStringLiteral("Local Legality Compliance"));
    return missing;
}

// Builds a complete new page from the state on each call and swaps it in at the end, so no row has
// to be updated in place. An empty result from missingVerifiedDetails() decides the header's
// colour, icon and status text together.
void KycOnboardingScreen::renderReadOnlyView()
{
    AppState &s = m_state;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("kycReadOnlyView"));
    auto *column = Kit::column(content, {0, 16, 0, 16}, 14);

    // The status is the reviewers' word; the header says so, and says too when the profile
    // on this device lacks what the verification rests on, so it never reads "verified"
    // above empty rows and unticked declarations without a word.
    const QStringList missing = missingVerifiedDetails(s);
    const QRgb tone = missing.isEmpty() ? AppTheme::Palette::green700 : AppTheme::Palette::amber700;
    QFrame *header = Kit::card(content, QStringLiteral("kycCard"), Kit::CardLooks::bordered(QColor::fromRgba(tone), 2));
    header->setObjectName(QStringLiteral("kycProfileHeader"));
    auto *headerRow = Kit::row(header, {16, 16, 16, 16});
    headerRow->addWidget(
        missing.isEmpty()
            ? Kit::iconBadge(QStringLiteral("check"), Qt::white, QColor::fromRgba(AppTheme::Palette::green700), 48, header)
            : Kit::iconBadge(QStringLiteral("warning"), QColor::fromRgba(AppTheme::Palette::amber700),
                             QColor::fromRgba(AppTheme::Palette::amber100), 48, header),
        0, Qt::AlignTop);
    auto *headerText = new QVBoxLayout;
    headerText->addWidget(Kit::text(s.fullName.isEmpty() ? QStringLiteral("Verified Farmer") : s.fullName,
                                    {20, 700, AppTheme::Palette::slate900}, header));
    QLabel *status = Kit::text(missing.isEmpty() ? QStringLiteral("KYC VERIFIED")
                                                 : QStringLiteral("KYC VERIFIED \u00B7 PROFILE INCOMPLETE ON THIS DEVICE"),
                               {11, 700, QColor::fromRgba(tone)}, header);
    status->setObjectName(QStringLiteral("kycProfileStatus"));
    headerText->addWidget(status);
    QLabel *coop = Kit::text(s.coopName.isEmpty() ? QStringLiteral("Independent Producer") : s.coopName,
                             {13, 400, AppTheme::Palette::slate500}, header);
    coop->setWordWrap(false);
    headerText->addWidget(coop);
    if (!missing.isEmpty()) {
        QLabel *gap = Kit::text(QStringLiteral("Not held on this device: ") + missing.join(QStringLiteral(", "))
                                    + QStringLiteral(". Edit the profile to add them."),
                                {12, 400, AppTheme::Palette::slate900}, header);
        gap->setObjectName(QStringLiteral("kycProfileMissing"));
        headerText->addWidget(gap);
    }
    headerRow->addLayout(headerText, 1);
    column->addWidget(header);

    // Shared by the three sections below: whichever edit button is pressed, the same prompt opens
    // and the wizard starts at its first step, not at the matching one.
    auto edit = [this] { promptEditProfile(); };
    const QColor accent = QColor::fromRgba(AppTheme::Palette::green700);
    // The phone row shows the session's number and falls back to the last remembered one when the
    // session has none.
    column->addWidget(KycReview::section(
        QStringLiteral("person"), accent, QStringLiteral("PERSONAL INFORMATION"),
        {KycReview::row(QStringLiteral("Full Legal Name"), s.fullName),
         KycReview::row(QStringLiteral("National ID Number"), s.nationalId),
         KycReview::row(QStringLiteral("Phone Number"), s.sessionPhone.isEmpty() ? s.lastRememberedPhone : s.sessionPhone),
         KycReview::row(QStringLiteral("Date of Birth"), s.dob), KycReview::row(QStringLiteral("Gender"), s.gender),
         KycReview::row(QStringLiteral("County"), s.county)},
        edit, QStringLiteral("kycProfileEditPersonal"), content));
    column->addWidget(KycReview::section(QStringLiteral("home"), accent, QStringLiteral("COOPERATIVE AFFILIATION"),
                                         {KycReview::row(QStringLiteral("Cooperative Name"), s.coopName),
                                          KycReview::row(QStringLiteral("Member Number"), s.coopMemberNo)},
                                         edit, QStringLiteral("kycProfileEditCooperative"), content));
    column->addWidget(KycReview::section(QStringLiteral("eco"), accent, QStringLiteral("AGRONOMIC PARAMETERS"),
                                         {KycReview::row(QStringLiteral("Soil Type"), s.soilType),
                                          KycReview::row(QStringLiteral("Water Source"), s.waterSource),
                                          KycReview::row(QStringLiteral("Water Quality Status"), s.waterQuality)},
                                         edit, QStringLiteral("kycProfileEditAgronomic"), content));
    QList<QWidget *> plots = plotRows(content);
    if (plots.isEmpty())
        plots.append(Kit::text(QStringLiteral("No farm plots registered yet."), {13, 400, AppTheme::Palette::slate500}, content));
    // Plots and declarations are given an empty callback and button name, so they have no edit
    // action of their own, unlike the sections above.
    column->addWidget(KycReview::section(QStringLiteral("map"), accent, QStringLiteral("MAPPED FARM PLOTS"), plots, {}, {}, content));
    column->addWidget(KycReview::declarationsSection(accent, s.isDeforestationFree, s.isLegalityCompliant, {}, {}, content));
    QPushButton *editAll = Kit::primaryButton(QStringLiteral("Edit Profile Details"), content);
    editAll->setObjectName(QStringLiteral("kycEditProfileButton"));
    connect(editAll, &QPushButton::clicked, this, [this] { promptEditProfile(); });
    column->addWidget(editAll);
    column->addStretch(1);

    // QScrollArea::setWidget() deletes the widget it replaces immediately. Taking the old page out
    // and deleting it later keeps its buttons alive if this render was caused by a click on one of
    // them. On the first call there is no old page.
    QWidget *old = m_readOnlyScroll->takeWidget();
    if (old)
        old->deleteLater();
    m_readOnlyScroll->setWidget(centred(content, m_readOnlyScroll));
}
