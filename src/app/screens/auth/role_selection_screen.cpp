/*
 * Lets the user open a workspace role, register another one, or finish or abandon a draft
 * registration, in one of three modes. rebuild() redraws the role list and the button from
 * AppState and the screen's own fields; it runs on AppState's listener, on a selection and when
 * setOpening() changes m_opening. Continue, registration and draft actions are coroutines kept by
 * run(): they await AppState or a dialog, check that the screen still exists, then leave through
 * replaceRoute or exitRoleSwitcher, or show a toast. m_opening blocks card taps while a role is
 * being opened, and m_left marks a screen that has started to leave.
 */
#include "screens/auth/role_selection_screen.h"

#include "l10n/l10n.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/auth/auth_controls.h"
#include "widgets/auth/auth_frame.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"

#include <QtCore/QDateTime>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QKeyEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcRoleSelection, "kavendu.auth.roles")

RoleSelectionMode roleSelectionModeFromText(const QString &text)
{
    // The match is exact and case-sensitive; an empty or unknown text falls through to onboarding.
    if (text == QLatin1String("switching"))
        return RoleSelectionMode::switching;
    if (text == QLatin1String("signIn"))
        return RoleSelectionMode::signIn;
    return RoleSelectionMode::onboarding;
}

// One table for what a role shows and where it registers: label key, tagline key, accent colour
// and the route that navigateToRegistration opens. Cards, draft labels and dialogs read it too, so
// a new role needs a case here and in roleGlyph, or it gets empty texts and an empty route.
RolePresentation rolePresentation(UserRole role)
{
    switch (role) {
    case UserRole::farmer:
        return {QStringLiteral("role_farmer"), QStringLiteral("role_farmer_tagline"), AppTheme::Palette::green500, QStringLiteral("/kyc_onboarding")};
    case UserRole::aggregator:
        return {QStringLiteral("role_aggregator"), QStringLiteral("role_aggregator_tagline"), AppTheme::Palette::blue500,
                QStringLiteral("/aggregator/register")};
    case UserRole::agrovet:
        return {QStringLiteral("role_agrovet"), QStringLiteral("role_agrovet_tagline"), AppTheme::Palette::coffee400,
                QStringLiteral("/agrovet/register")};
    case UserRole::exporter:
        // The exporter's two texts are plain words in the key fields; they go through L10n::tr
        // like the others.
        return {QStringLiteral("Exporter"), QStringLiteral("Receive, prepare and ship traceable coffee"), AppTheme::Palette::blue500,
                QStringLiteral("/exporter/register")};
    }
    return {};
}

namespace {

// A role without a case still gets an icon, the tractor, so the tile on its card is not left
// empty.
AuthGlyph roleGlyph(UserRole role)
{
    switch (role) {
    case UserRole::farmer: return AuthGlyph::tractor;
    case UserRole::aggregator: return AuthGlyph::warehouse;
    case UserRole::agrovet: return AuthGlyph::store;
    case UserRole::exporter: return AuthGlyph::truck;
    }
    return AuthGlyph::tractor;
}

// The common role card: icon tile, label over tagline, a trailing element; one tap target.
class RoleCardShell : public QFrame
{
public:
    // The look is fixed at construction: rebuild() shows a change of selection by making a new
    // card, not by restyling this one. A selected card is white with an accent border and dark
    // words; an unselected one is translucent with white words, to read on the dark backdrop.
    RoleCardShell(const QString &objectName, UserRole role, bool selected, AuthGlyph trailing, QWidget *parent,
                  std::function<void()> onTap)
        : QFrame(parent)
        , m_onTap(std::move(onTap))
    {
        const RolePresentation look = rolePresentation(role);
        const QColor accent = QColor::fromRgba(look.accent);
        setObjectName(objectName);
        setProperty("role", role.name());
        setProperty("selected", selected);
        setCursor(Qt::PointingHandCursor);
        // The object name goes into the selector so that the border applies to the card itself and
        // not to child frames such as the icon tile. Labels are QFrames as well, which is why the
        // second rule takes their border and background away.
        setStyleSheet(selected ? QStringLiteral("QFrame#%1 { background: white; border: 2.5px solid %2; border-radius: 20px; }"
                                                "QFrame#%1 QLabel { background: transparent; border: none; }")
                                     .arg(objectName, accent.name())
                               : QStringLiteral("QFrame#%1 { background: rgba(255,255,255,0.10); border: 1px solid "
                                                "rgba(255,255,255,0.22); border-radius: 20px; }"
                                                "QFrame#%1 QLabel { background: transparent; border: none; }")
                                     .arg(objectName));
        // Both fields must be set before applyShadow(), which reads them.
        m_selected = selected;
        m_accent = accent;
        applyShadow();
        auto *row = Kit::row(this, {14, 12, 14, 12}, 12);
        auto *tile = new QFrame(this);
        tile->setFixedSize(46, 46);
        // A selected tile is tinted with the accent at 15 percent: an accent of red 10, green 20,
        // blue 30 gives rgba(10,20,30,0.15).
        tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px; border: none;")
                                .arg(selected ? QStringLiteral("rgba(%1,%2,%3,0.15)").arg(accent.red()).arg(accent.green()).arg(accent.blue())
                                              : QStringLiteral("rgba(255,255,255,0.14)")));
        auto *tileLayout = Kit::column(tile, {0, 0, 0, 0});
        tileLayout->addWidget(new AuthGlyphIcon(roleGlyph(role), selected ? accent : QColor(Qt::white), 26, tile), 0,
                              Qt::AlignCenter);
        row->addWidget(tile);
        auto *texts = Kit::column(nullptr, 2);
        auto *label = new QLabel(L10n::tr(look.labelKey), this);
        label->setObjectName(QStringLiteral("roleLabel"));
        label->setStyleSheet(QStringLiteral("font-weight: 800; font-size: 16px; color: %1;").arg(selected ? AppTheme::Css::slate900 : "white"));
        auto *tagline = new QLabel(L10n::tr(look.taglineKey), this);
        tagline->setWordWrap(true);
        tagline->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(selected ? AppTheme::Css::slate600 : "rgba(255,255,255,0.75)"));
        texts->addWidget(label);
        texts->addWidget(tagline);
        // The stretch of 1 gives the texts all spare width, which pushes the trailing icon to the
        // right edge.
        row->addLayout(texts, 1);
        const QColor trailColour = selected ? accent : QColor(255, 255, 255, 200);
        row->addWidget(new AuthGlyphIcon(trailing, trailColour, 28, this));
    }

    // A change of selection shown over 250 ms: the card fades up to full, then takes its
    // shadow again.
    void animateChange(int durationMs)
    {
        auto *fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.5);
        // A widget holds one graphics effect at a time, so the fade takes the place of whatever
        // effect the card had. That is why the finished handler first clears the fade and then
        // calls applyShadow() again.
        setGraphicsEffect(fade);
        // True just while the fade runs, so a card in transition can be told from a settled one by
        // its property.
        setProperty("kvTransition", true);
        auto *animation = new QPropertyAnimation(fade, "opacity", this);
        animation->setDuration(durationMs);
        animation->setStartValue(0.5);
        animation->setEndValue(1.0);
        connect(animation, &QPropertyAnimation::finished, this, [this] {
            setGraphicsEffect(nullptr);
            applyShadow();
            setProperty("kvTransition", false);
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QFrame::mouseReleaseEvent(event);
        // A press inside that is released outside is not a tap. The callback comes last because it
        // may rebuild the very list this card sits in, so no code after it should use the card.
        if (rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    void applyShadow()
    {
        // An unselected card gets no shadow. The glow is the accent colour at alpha 0x55, which is
        // 85 of 255 or one third.
        if (m_selected)
            AppTheme::applyShadow(this, AppTheme::Shadow{AppTheme::withAlpha(m_accent.rgba(), 0x55), 0, 6, 18});
    }

    std::function<void()> m_onTap;
    bool m_selected = false;
    QColor m_accent;
};

QLabel *sectionHeading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("roleSectionHeading"));
    label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.85); font-weight: 800; font-size: 13px; background: transparent;"));
    return label;
}

// Handed to ToastWidget as its placement function. From a window width of 600 the toast is fixed
// at 400; at 599 fixedWidth keeps its default, while the margins are the same in both cases.
NoticePlacement roleFeedbackPlacement(int windowWidth)
{
    NoticePlacement placement;
    if (windowWidth >= 600)
        placement.fixedWidth = 400;
    placement.margins = QMargins(16, 12, 16, 12);
    return placement;
}

} // namespace

// This and the next two functions give translation keys, not texts. A new mode needs a case in
// each of them, or the constructor looks up an empty key.
QString RoleSelectionScreen::titleKey(RoleSelectionMode mode)
{
    switch (mode) {
    case RoleSelectionMode::onboarding: return QStringLiteral("role_select_title");
    case RoleSelectionMode::switching: return QStringLiteral("role_switch_title");
    case RoleSelectionMode::signIn: return QStringLiteral("role_signin_title");
    }
    return {};
}

QString RoleSelectionScreen::subtitleKey(RoleSelectionMode mode)
{
    switch (mode) {
    case RoleSelectionMode::onboarding: return QStringLiteral("role_select_subtitle");
    case RoleSelectionMode::switching: return QStringLiteral("role_switch_subtitle");
    case RoleSelectionMode::signIn: return QStringLiteral("role_signin_subtitle");
    }
    return {};
}

QString RoleSelectionScreen::descriptionKey(RoleSelectionMode mode)
{
    switch (mode) {
    case RoleSelectionMode::onboarding: return QStringLiteral("role_select_onboarding_description");
    case RoleSelectionMode::switching: return QStringLiteral("role_select_description");
    case RoleSelectionMode::signIn: return QStringLiteral("role_signin_description");
    }
    return {};
}

// Builds the fixed parts once: panel, header, scroll area, button and overlay. The rows of m_list
// are left to rebuild(), which uses the button, its fade, the spinner and the overlay, so the
// listener and the first rebuild() must come after all of these exist.
RoleSelectionScreen::RoleSelectionScreen(AppState &state, RoleSelectionMode mode, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("roleSelectionScreen"));
    // Escape and Back reach keyPressEvent only through keyboard focus, so the screen itself has to
    // accept it.
    setFocusPolicy(Qt::StrongFocus);
    // Sign-in is the one mode that can start with a choice, and only when the current role is
    // among the workspace roles. Otherwise Continue stays disabled until a card is tapped.
    if (mode == RoleSelectionMode::signIn && state.workspaceRoles().contains(state.currentRole))
        m_selected = state.currentRole;

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("rolePanel"));
    auto *column = Kit::column(m_panel, {24, 20, 24, 24}, 14);

    if (mode == RoleSelectionMode::switching) {
        m_close = new QPushButton(m_panel);
        m_close->setObjectName(QStringLiteral("closeSwitcherButton"));
        m_close->setFixedSize(40, 40);
        m_close->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,0.12); border-radius: 20px; min-height: 0; padding: 0; }"));
        auto *x = new AuthGlyphIcon(AuthGlyph::close, Qt::white, 22, m_close);
        // The icon lies on top of the button, so mouse events are sent through it to the button
        // below.
        x->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Centres the 22 px icon in the 40 px button: (40 - 22) / 2 = 9.
        x->move(9, 9);
        connect(m_close, &QPushButton::clicked, this, [this] { exitRoleSwitcher(); });
        column->addWidget(m_close, 0, Qt::AlignLeft);
    }

    // Brand header.
    auto *brand = new QHBoxLayout;
    auto *tile = new QFrame(m_panel);
    tile->setFixedSize(52, 52);
    tile->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.14); border-radius: 16px;"));
    auto *tileLayout = Kit::column(tile, {0, 0, 0, 0});
    tileLayout->addWidget(new AuthGlyphIcon(AuthGlyph::tractor, QColor(AppTheme::Palette::green300), 28, tile), 0, Qt::AlignCenter);
    brand->addWidget(tile);
    auto *brandTexts = Kit::column(nullptr, 0);
    auto *word = new QLabel(AppTheme::sheet(QStringLiteral("<span style='color:white'>Kave</span><span style='color:%green300'>ndu</span>")), m_panel);
    word->setStyleSheet(QStringLiteral("color: white; font-size: 28px; font-weight: 900; background: transparent;"));
    AppTheme::setLogotype(word);
    auto *subtitle = new QLabel(L10n::tr(subtitleKey(mode)), m_panel);
    subtitle->setObjectName(QStringLiteral("roleSubtitle"));
    subtitle->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.75); font-size: 13px; background: transparent;"));
    brandTexts->addWidget(word);
    brandTexts->addWidget(subtitle);
    brand->addLayout(brandTexts, 1);
    column->addLayout(brand);

    auto *title = new QLabel(L10n::tr(titleKey(mode)), m_panel);
    title->setObjectName(QStringLiteral("roleTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 26px; font-weight: 800; background: transparent;"));
    column->addWidget(title);
    auto *description = new QLabel(L10n::tr(descriptionKey(mode)), m_panel);
    description->setObjectName(QStringLiteral("roleDescription"));
    description->setWordWrap(true);
    description->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.7); font-size: 14px; background: transparent;"));
    column->addWidget(description);

    auto *scroll = Kit::scrollArea(m_panel, {}, Kit::Scrolling::vertical);
    // The selectors cover the scroll area and, one level below its viewport, the list host, so the
    // painted backdrop shows between the cards.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *listHost = new QWidget(scroll);
    listHost->setObjectName(QStringLiteral("roleList"));
    m_list = Kit::column(listHost, {0, 0, 12, 0}, 10);
    scroll->setWidget(listHost);
    column->addWidget(scroll, 1);

    m_continue = new QPushButton(m_panel);
    m_continue->setObjectName(QStringLiteral("roleContinueButton"));
    m_continue->setFixedHeight(56);
    // The theme's filled green: white words on the design's lighter green read at 2.3:1. The
    // button fades while no role is chosen (its opacity), so its disabled fill stays the same.
    m_continue->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 16px; font-weight: 800; font-size: 16px; }"
                                             "QPushButton:hover { background: %2; }"
                                             "QPushButton:disabled { background: %1; color: white; }")
                                  .arg(AppTheme::cssColor(AppTheme::Color::filledButton),
                                       AppTheme::cssColor(AppTheme::Color::filledButtonHover)));
    m_continueOpacity = new QGraphicsOpacityEffect(m_continue);
    // This is the opacity being aimed at, not the present one. rebuild() compares against it, so a
    // redraw in the middle of a fade does not start the fade again.
    m_continueTarget = m_selected ? 1.0 : 0.4;
    m_continueOpacity->setOpacity(m_continueTarget);
    m_continue->setGraphicsEffect(m_continueOpacity);
    m_continueFade = new QPropertyAnimation(m_continueOpacity, "opacity", m_continue);
    m_continueFade->setDuration(300);
    // While a workspace opens the button shows a small spinner before its words.
    auto *continueRow = Kit::row(m_continue, {18, 0, 0, 0});
    m_continueSpinner = new AuthSpinner(Qt::white, 18, m_continue);
    m_continueSpinner->setObjectName(QStringLiteral("roleContinueSpinner"));
    m_continueSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_continueSpinner->hide();
    continueRow->addWidget(m_continueSpinner, 0, Qt::AlignVCenter);
    // The button paints its own words, so this row holds just the spinner; the stretch keeps it at
    // the left edge.
    continueRow->addStretch(1);
    connect(m_continue, &QPushButton::clicked, this, [this] { run(onContinue()); });
    column->addWidget(m_continue, 0, Qt::AlignHCenter);

    // A child of the screen and not of the panel, so that relayout() can stretch it over the whole
    // screen, including the space around a centred panel.
    m_overlay = new QWidget(this);
    m_overlay->setObjectName(QStringLiteral("roleBusyOverlay"));
    m_overlay->setAttribute(Qt::WA_StyledBackground);
    m_overlay->setStyleSheet(QStringLiteral("QWidget#roleBusyOverlay { background: rgba(0,0,0,0.45); }"));
    auto *overlayLayout = new QVBoxLayout(m_overlay);
    auto *busyCard = new QFrame(m_overlay);
    busyCard->setStyleSheet(QStringLiteral("background: white; border-radius: 20px;"));
    auto *busyColumn = Kit::column(busyCard, {28, 24, 28, 24});
    busyColumn->addWidget(new AuthSpinner(QColor(AppTheme::Palette::green700), 36, busyCard), 0, Qt::AlignHCenter);
    auto *busyText = new QLabel(L10n::tr(QStringLiteral("role_workspace_opening")), busyCard);
    busyText->setStyleSheet(AppTheme::sheet(QStringLiteral("font-weight: 800; color: %slate900;")));
    auto *busyHint = new QLabel(L10n::tr(QStringLiteral("role_workspace_opening_hint")), busyCard);
    busyHint->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 12px;")));
    busyColumn->addWidget(busyText, 0, Qt::AlignHCenter);
    busyColumn->addWidget(busyHint, 0, Qt::AlignHCenter);
    overlayLayout->addWidget(busyCard, 0, Qt::AlignCenter);
    m_overlay->hide();

    // The listener holds a QPointer and not a bare this, so a call that comes after the screen is
    // gone does nothing. The returned handle is what the destructor needs to unregister it.
    m_listener = m_state.addListener([self = QPointer<RoleSelectionScreen>(this)] {
        if (self)
            self->rebuild();
    });
    rebuild();
    relayout();
}

RoleSelectionScreen::~RoleSelectionScreen()
{
    // The state is held by reference and used here for the last time, so it has to outlive the
    // screen.
    m_state.removeListener(m_listener);
}

// Empty whenever the register section is not shown, so rebuild() can draw drafts from the list
// alone, without a check of the mode.
QList<UserRole> RoleSelectionScreen::draftRoles() const
{
    return showRegisterSection() ? m_state.incompleteDraftRoles() : QList<UserRole>{};
}

QList<UserRole> RoleSelectionScreen::rolesAvailableToRegister() const
{
    QList<UserRole> roles;
    if (!showRegisterSection())
        return roles;
    for (UserRole::Value role : UserRole::values()) {
        // An assigned role is skipped and the rest keep the order of UserRole::values(): with
        // farmer assigned, its card is missing from the register section and the others stay in
        // sequence.
        if (!m_state.assignedRoles.contains(UserRole(role)))
            roles.append(role);
    }
    return roles;
}

void RoleSelectionScreen::run(QCoro::Task<> task)
{
    // Finished tasks are cleared when the next one arrives, so the container holds the running
    // ones and those that ended since the last call. Storing the task is what keeps its handle
    // after the click handler returns.
    std::erase_if(m_tasks, [](const QCoro::Task<> &t) { return t.isReady(); });
    m_tasks.push_back(std::move(task));
}

// Throws the rows away and builds them again, so cards remember nothing between calls. What has to
// survive lives in fields: m_selected, m_shownSelection, m_cardChangedAt and m_continueTarget. The
// sections come in a fixed order: workspace roles, drafts, roles to register, and then the button
// and overlay are brought in line.
void RoleSelectionScreen::rebuild()
{
    if (!stillShown())
        return;
    Kit::clearLayoutItems(m_list);
    QWidget *host = m_list->parentWidget();
    const QList<UserRole> workspace = m_state.workspaceRoles();
    // The prompt is for a newcomer: it appears in onboarding mode while there is no workspace role
    // to list.
    if (m_mode == RoleSelectionMode::onboarding && workspace.isEmpty()) {
        auto *prompt = new QLabel(L10n::tr(QStringLiteral("role_register_prompt")), host);
        prompt->setObjectName(QStringLiteral("roleRegisterPrompt"));
        prompt->setStyleSheet(QStringLiteral("color: white; font-weight: 700; background: transparent;"));
        m_list->addWidget(prompt);
    }
    for (UserRole role : workspace) {
        const bool selected = m_selected && *m_selected == role;
        // The callback copies the role, because the loop variable is gone by the time of the tap,
        // and checks m_opening at that moment instead of when the card is built.
        auto *card = new RoleCardShell(QStringLiteral("workspaceRoleCard"), role, selected,
                                       selected ? AuthGlyph::checkCircle : AuthGlyph::ring, host,
                                       [this, role] { if (!m_opening) onRoleSelected(role); });
        m_list->addWidget(card);
        // A card that turns selected or unselected shows the change over 250 ms, also when
        // the list is drawn again meanwhile.
        const bool wasSelected = m_shownSelection && *m_shownSelection == role;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // On the first drawing there is no earlier selection to compare with, so m_selectionShown
        // keeps a preselected card from fading as if it had just been tapped.
        if (m_selectionShown && wasSelected != selected)
            m_cardChangedAt.insert(role.name(), now);
        // What is left of the 250 ms since the last change. A redraw 100 ms after a tap gives the
        // new card a fade of 150 ms. A role that has not changed has time 0 on record, so the
        // result is far below zero and no fade starts.
        const qint64 left = 250 - (now - m_cardChangedAt.value(role.name(), 0));
        if (left > 0)
            card->animateChange(int(left));
    }
    // Updated after the loop, since each card above compares itself with the selection of the
    // previous drawing.
    m_shownSelection = m_selected;
    m_selectionShown = true;
    const QList<UserRole> drafts = draftRoles();
    if (!drafts.isEmpty()) {
        m_list->addWidget(sectionHeading(L10n::tr(QStringLiteral("role_incomplete_section")), host));
        for (UserRole role : drafts) {
            auto *card = new QFrame(host);
            card->setObjectName(QStringLiteral("draftRoleCard"));
            card->setProperty("role", role.name());
            card->setStyleSheet(QStringLiteral("QFrame#draftRoleCard { background: rgba(245,158,11,0.16); border: 1px solid "
                                               "rgba(245,158,11,0.55); border-radius: 18px; } QLabel { background: transparent; }"));
            auto *column = Kit::column(card, {14, 12, 14, 12});
            auto *head = new QHBoxLayout;
            auto *label = new QLabel(L10n::tr(rolePresentation(role).labelKey), card);
            label->setStyleSheet(QStringLiteral("color: white; font-weight: 800;"));
            auto *badge = new QLabel(L10n::tr(QStringLiteral("role_draft_badge")), card);
            badge->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %amber500; color: %gray800; border-radius: 8px; padding: 2px 8px; font-size: 11px; font-weight: 700;")));
            head->addWidget(label);
            head->addWidget(badge);
            head->addStretch();
            column->addLayout(head);
            auto *actions = new QHBoxLayout;
            auto *complete = new QPushButton(L10n::tr(QStringLiteral("role_complete_registration")), card);
            complete->setObjectName(QStringLiteral("completeRegistrationButton"));
            complete->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: white; border: 1.5px solid white; border-radius: 12px; min-height: 36px; padding: 0 12px; }"));
            auto *abandon = new QPushButton(L10n::tr(QStringLiteral("role_abandon_action")), card);
            abandon->setObjectName(QStringLiteral("abandonDraftButton"));
            abandon->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: transparent; color: %red300; min-height: 36px; padding: 0 12px; }")));
            actions->addWidget(complete);
            actions->addWidget(abandon);
            actions->addStretch();
            column->addLayout(actions);
            // A draft card is not a tap target as a whole: just its two buttons act, and both do
            // nothing while a role is being opened.
            connect(complete, &QPushButton::clicked, card, [this, role] { if (!m_opening) run(navigateToRegistration(role)); });
            connect(abandon, &QPushButton::clicked, card, [this, role] { if (!m_opening) run(abandonDraftRole(role)); });
            m_list->addWidget(card);
        }
    }
    const QList<UserRole> available = rolesAvailableToRegister();
    if (!available.isEmpty()) {
        m_list->addWidget(sectionHeading(L10n::tr(QStringLiteral("role_register_section")), host));
        for (UserRole role : available) {
            // Built as unselected, because a tap here does not choose the role but asks for
            // confirmation and then starts its registration.
            auto *card = new RoleCardShell(QStringLiteral("registerRoleCard"), role, false, AuthGlyph::plusCircle, host,
                                           [this, role] { if (!m_opening) run(confirmAndRegisterRole(role)); });
            m_list->addWidget(card);
        }
    }
    // Keeps a short list at the top instead of spreading its cards over the height.
    m_list->addStretch();

    // With no workspace role there is nothing to continue to, so the button is hidden. With one,
    // it is visible but disabled until a role is chosen, and again while it is being opened.
    m_continue->setVisible(!workspace.isEmpty());
    m_continue->setEnabled(m_selected.has_value() && !m_opening);
    const qreal opacity = m_selected ? 1.0 : 0.4;
    // qFuzzyCompare is not meant for values at zero; it works here because the target is either
    // 0.4 or 1.0.
    if (!qFuzzyCompare(m_continueTarget, opacity)) {
        m_continueTarget = opacity;
        m_continueFade->stop();
        // Starts from the opacity on screen, not from the old target. If a fade towards 1.0 is
        // stopped at 0.7, the way back runs from 0.7 to 0.4 without a jump.
        m_continueFade->setStartValue(m_continueOpacity->opacity());
        m_continueFade->setEndValue(opacity);
        m_continueFade->start();
    }
    m_continueSpinner->setVisible(m_opening);
    m_continue->setText(m_opening ? L10n::tr(QStringLiteral("role_workspace_opening"))
                                  : L10n::tr(QStringLiteral("continue")) + QStringLiteral("  \u2192"));
    m_overlay->setVisible(m_opening);
    if (m_opening)
        m_overlay->raise();
}

// The panel and the overlay are in no layout, so their geometry is set here. From the card
// breakpoint up, the panel is a centred card; below it, the panel fills the screen without a
// border.
void RoleSelectionScreen::relayout()
{
    const QSize available = size();
    m_overlay->setGeometry(rect());
    if (available.width() >= AuthFrame::kCardBreakpoint) {
        const int maxWidth = m_mode == RoleSelectionMode::switching ? 520 : 580;
        int heightLimit = available.height();
        // Up to 680 the card takes the full height; above that it leaves 24 px at top and bottom,
        // with 760 as the limit. A height of 700 gives 652, and 900 gives 760, because 852 is over
        // the limit.
        if (heightLimit > 680)
            heightLimit = std::clamp(available.height() - 48, 520, 760);
        // At a screen width of 1200 the card is 520 wide when switching and 580 otherwise; the 48
        // keeps at least 24 px free on each side.
        const int width = std::min(maxWidth, available.width() - 48);
        const int height = std::min(heightLimit, available.height());
        m_panel->setGeometry((available.width() - width) / 2, (available.height() - height) / 2, width, height);
        m_panel->setStyleSheet(QStringLiteral("QFrame#rolePanel { background: rgba(255,255,255,0.08); border: 1px solid rgba(255,255,255,0.18); border-radius: 28px; }"));
        m_continue->setMaximumWidth(360);
        m_continue->setMinimumWidth(std::min(360, width - 48));
    } else {
        m_panel->setGeometry(rect());
        m_panel->setStyleSheet(QStringLiteral("QFrame#rolePanel { background: transparent; border: none; }"));
        m_continue->setMaximumWidth(QWIDGETSIZE_MAX);
        // The 48 is the panel's side margin of 24 taken twice, so a width of 390 gives a button of
        // 342. The lower bound of 0 keeps a very small window from asking for a negative width.
        m_continue->setMinimumWidth(std::max(0, available.width() - 48));
    }
}

void RoleSelectionScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_fadedIn)
        return;
    m_fadedIn = true;
    // The content fades in once when the screen opens; the effect goes when it is done.
    auto *fade = new QGraphicsOpacityEffect(m_panel);
    fade->setOpacity(0.0);
    m_panel->setGraphicsEffect(fade);
    m_fadeAnim = new QPropertyAnimation(fade, "opacity", this);
    m_fadeAnim->setDuration(800);
    m_fadeAnim->setEasingCurve(QEasingCurve::OutCubic);
    m_fadeAnim->setStartValue(0.0);
    m_fadeAnim->setEndValue(1.0);
    connect(m_fadeAnim, &QPropertyAnimation::finished, this, [this] {
        // DeleteWhenStopped deletes the animation once it has ended, so the pointer is cleared
        // here and does not outlive it. Taking the effect off the panel deletes the fade as well.
        m_fadeAnim = nullptr;
        m_panel->setGraphicsEffect(nullptr);
    });
    m_fadeAnim->start(QAbstractAnimation::DeleteWhenStopped);
}

void RoleSelectionScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// The shade goes over the backdrop and grows denser downwards, from alpha 170 to 235 of 255, so
// that white words stay readable on it.
void RoleSelectionScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintAuthBackdrop(p, rect());
    QLinearGradient shade(rect().topLeft(), rect().bottomLeft());
    shade.setColorAt(0, QColor(2, 44, 34, 170));
    shade.setColorAt(1, QColor(2, 44, 34, 235));
    p.fillRect(rect(), shade);
}

// Goes through rebuild() because the button, its spinner and words, and the overlay all depend on
// the flag. rebuild() returns early when the screen is no longer shown, but the flag is set even
// then.
void RoleSelectionScreen::setOpening(bool opening)
{
    m_opening = opening;
    rebuild();
}

// Marks the choice and redraws; no workspace opens until onContinue() runs.
void RoleSelectionScreen::onRoleSelected(UserRole role)
{
    m_selected = role;
    rebuild();
}

void RoleSelectionScreen::replaceRoute(const QString &route)
{
    if (!stillShown())
        return;
    // Set before the navigation starts, so whatever the push sets off already finds this screen
    // marked as leaving.
    m_left = true;
    if (Navigator *navigator = SafeNavigation::navigatorOf(this))
        navigator->pushReplacementNamed(route);
}

// Opens the chosen workspace. An exception from setCurrentRole is logged and leaves switched at
// false, so it ends like a refusal: a toast, and the overlay taken down again.
QCoro::Task<> RoleSelectionScreen::onContinue()
{
    if (!m_selected || m_opening)
        co_return;
    // Copied before the wait, because abandonDraftRole can reset m_selected while this coroutine
    // is suspended.
    const UserRole role = *m_selected;
    // Checked before setOpening(true), so a role that is not ready brings up a message without the
    // overlay flashing first.
    if (!m_state.isWorkspaceEligible(role)) {
        showFeedback(L10n::tr(QStringLiteral("role_not_ready_message")));
        co_return;
    }
    QPointer<RoleSelectionScreen> self(this);
    setOpening(true);
    bool switched = false;
    try {
        switched = co_await m_state.setCurrentRole(role);
    } catch (const std::exception &e) {
        qCWarning(lcRoleSelection).noquote() << "[AuthRole] Opening the workspace failed:" << e.what();
    }
    // The screen may be destroyed during the wait, so this check has to come before any use of a
    // member.
    if (!self)
        co_return;
    if (!switched) {
        showFeedback(L10n::tr(QStringLiteral("This role is not available for the current account.")));
    } else if (stillShown()) {
        if (m_mode == RoleSelectionMode::switching) {
            // Cleared directly and not through setOpening(), since a screen about to leave needs
            // no redraw.
            m_opening = false;
            exitRoleSwitcher(role);
            co_return;
        }
        m_opening = false;
        replaceRoute(QStringLiteral("/dashboard"));
        co_return;
    }
    // Reached when the switch was refused or failed, and also when it worked but the screen is no
    // longer shown.
    setOpening(false);
}

// Without a role this is a plain close, with one it is a finished switch. If there is a page
// below, the screen pops and gives it the role's name, or a null QVariant for a close. With
// nothing to pop it replaces itself: by the dashboard after a switch, by the post-auth router
// after a close.
void RoleSelectionScreen::exitRoleSwitcher(std::optional<UserRole> role)
{
    if (!stillShown())
        return;
    Navigator *navigator = SafeNavigation::navigatorOf(this);
    if (navigator && navigator->canPop()) {
        m_left = true;
        navigator->popWithResult(role ? QVariant::fromValue(role->name()) : QVariant());
        return;
    }
    replaceRoute(role ? QStringLiteral("/dashboard") : QStringLiteral("/post_auth_router"));
}

void RoleSelectionScreen::handleRoleSelectionBack()
{
    // Back is ignored while a role is being opened, so the screen is not left halfway through the
    // change.
    if (m_opening)
        return;
    if (m_mode == RoleSelectionMode::switching) {
        exitRoleSwitcher();
        return;
    }
    m_left = true;
    SafeNavigation::popOrPostAuth(this);
}

void RoleSelectionScreen::keyPressEvent(QKeyEvent *event)
{
    // Both keys end here and are not passed to the base class, so a parent widget does not act on
    // the same press.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        handleRoleSelectionBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The overlay goes up only after the user has confirmed, and the role is taken by value so that it
// lasts across the waits.
QCoro::Task<> RoleSelectionScreen::confirmAndRegisterRole(UserRole role)
{
    QPointer<RoleSelectionScreen> self(this);
    const QString label = L10n::tr(rolePresentation(role).labelKey);
    const bool confirmed = co_await showRoleActionConfirmDialog(
        L10n::tr(QStringLiteral("continue")),
        L10n::tr(QStringLiteral("role_register_confirm_body")).replace(QStringLiteral("{role}"), label),
        L10n::tr(QStringLiteral("role_register_confirm_title")));
    // The first co_await can last as long as the user leaves the dialog open, so both the screen's
    // existence and its being shown are checked again before anything starts.
    if (!confirmed || !self || !stillShown())
        co_return;
    setOpening(true);
    bool started = false;
    try {
        started = co_await m_state.startRoleEnrollment(role);
    } catch (const std::exception &e) {
        qCWarning(lcRoleSelection).noquote() << "[AuthRole] Starting the registration failed:" << e.what();
    }
    if (!self)
        co_return;
    if (started) {
        if (!stillShown())
            co_return;
        co_await navigateToRegistration(role);
        // Normally the registration page has replaced this one by now. If the screen is still
        // shown, for example because focusEnrollmentRole returned false, the overlay has to come
        // down or the cards would stay blocked.
        if (self && stillShown())
            setOpening(false);
        co_return;
    }
    showFeedback(L10n::tr(QStringLiteral("Connect to the internet and verify your SMS session to register this role.")));
    setOpening(false);
}

QCoro::Task<> RoleSelectionScreen::navigateToRegistration(UserRole role)
{
    QPointer<RoleSelectionScreen> self(this);
    // Focusing is skipped when the role is already current and authorized; in any other case the
    // registration page opens only after focusEnrollmentRole has succeeded.
    if (m_state.currentRole != role || !m_state.isRoleAuthorized()) {
        const bool focused = co_await m_state.focusEnrollmentRole(role);
        if (!focused || !self || !stillShown())
            co_return;
    }
    replaceRoute(rolePresentation(role).registrationRoute);
}

// Asks first, with the destructive button style, and reports success or failure by toast. The
// existence check is repeated after each wait, since the screen can go during the dialog as well
// as during the request.
QCoro::Task<> RoleSelectionScreen::abandonDraftRole(UserRole role)
{
    QPointer<RoleSelectionScreen> self(this);
    const QString label = L10n::tr(rolePresentation(role).labelKey);
    const bool confirmed = co_await showRoleActionConfirmDialog(
        L10n::tr(QStringLiteral("role_abandon_action")),
        L10n::tr(QStringLiteral("role_abandon_confirm_body")).replace(QStringLiteral("{role}"), label),
        L10n::tr(QStringLiteral("role_abandon_confirm_title")), true);
    if (!confirmed || !self || !stillShown())
        co_return;
    const bool abandoned = co_await m_state.abandonDraftRole(role);
    if (!self || !stillShown())
        co_return;
    showFeedback(L10n::tr(abandoned ? QStringLiteral("role_abandon_success") : QStringLiteral("role_abandon_failed")));
    if (m_selected && *m_selected == role)
        m_selected.reset();
    rebuild();
}

// The texts are taken by value, so the coroutine owns them while it is suspended, and the builder
// copies what it needs in turn.
QCoro::Task<bool> RoleSelectionScreen::showRoleActionConfirmDialog(QString confirmLabel, QString body, QString title,
                                                                   bool destructive)
{
    ResponsiveModalOptions options;
    options.desktopMaxWidth = 420;
    options.title = title;
    auto builder = [confirmLabel, body, destructive](ResponsiveModal *modal) -> QWidget * {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("roleConfirmBody"));
        auto *column = new QVBoxLayout(content);
        auto *text = new QLabel(body, content);
        text->setWordWrap(true);
        column->addWidget(text);
        auto *cancel = new QPushButton(L10n::tr(QStringLiteral("cancel")), content);
        cancel->setObjectName(QStringLiteral("roleConfirmCancel"));
        AppTheme::setRole(cancel, AppTheme::Role::textButton);
        auto *confirm = new QPushButton(confirmLabel, content);
        confirm->setObjectName(QStringLiteral("roleConfirmButton"));
        // Red red500 for a destructive action, green green700 otherwise.
        confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 14px; padding: 0 18px; }")
                                   .arg(destructive ? AppTheme::sheet(QStringLiteral("%red500")) : AppTheme::sheet(QStringLiteral("%green700"))));
        // It is enough that either the modal or its window is 340 wide. Then the buttons sit side
        // by side with confirm at the right end; below that they are stacked with confirm on top.
        const bool wide = modal->width() >= 340 || modal->window()->width() >= 340;
        // The cast gives both branches of the conditional a common type, as the two layout classes
        // are siblings under QBoxLayout.
        QBoxLayout *buttons = wide ? static_cast<QBoxLayout *>(new QHBoxLayout) : new QVBoxLayout;
        if (wide) {
            buttons->addStretch();
            buttons->addWidget(cancel);
            buttons->addWidget(confirm);
        } else {
            buttons->addWidget(confirm);
            buttons->addWidget(cancel);
        }
        column->addLayout(buttons);
        QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->closeWith(false); });
        QObject::connect(confirm, &QPushButton::clicked, modal, [modal] { modal->closeWith(true); });
        return content;
    };
    const std::optional<QVariant> answer = co_await DesktopModalHelper::showResponsiveModal(this, builder, options);
    // No answer counts as a no: a dialog closed without either button gives false, just like
    // Cancel.
    co_return answer && answer->toBool();
}

// Earlier toasts in the window are dismissed first, so messages replace each other instead of
// piling up. A screen that is hidden or no longer shown gives no message at all.
void RoleSelectionScreen::showFeedback(const QString &text)
{
    if (!stillShown() || !isVisible())
        return;
    QWidget *window = this->window();
    ToastWidget::dismissAll(window);
    ToastStyle style;
    style.background = AppTheme::color(AppTheme::Color::snackBar);
    style.titleColour = Qt::white;
    style.messageColour = Qt::white;
    style.showIcon = false;
    auto *bar = new ToastWidget(this, style, {}, text, &roleFeedbackPlacement);
    bar->setObjectName(QStringLiteral("roleFeedbackSnackBar"));
    bar->showFor(std::chrono::seconds(3));
}
