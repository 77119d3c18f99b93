// The five views of the processing hub and their parts.
#include "screens/processing/processing_hub_screen.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "services/app_state.h"
#include "services/processing/processing_figures.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_error_state_view.h"
#include "widgets/app_icon.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit.h"
#include "widgets/processing/processing_list_states.h"
#include "widgets/processing/processing_screen_loads.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/scroll_slack.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

namespace {

namespace HubRules = ProcessingHubView;

// Hands the label to ProcessingListStates::label, so labels here share that helper with the
// processing list pages. The name becomes the widget's object name and must be Latin-1, because it
// is passed on through QLatin1String.
QLabel *hubvLabel(const QString &text, const char *name, int px, int weight, const char *colour, QWidget *parent)
{
    return ProcessingListStates::label(text, QLatin1String(name), px, weight, colour, parent);
}

// Builds the white rounded card that the views put their sections in. The rule is tied to the
// object name because QLabel derives from QFrame: a plain QFrame selector would draw the border
// round the card's labels too. The parent owns the frame, and callers still have to give it a
// layout.
QFrame *hubvCard(const char *name, const QColor &border, QWidget *parent)
{
    auto *card = Kit::styledFrame(parent, QLatin1String(name), QStringLiteral("QFrame#%1 { background: white; border: 1px solid %2; border-radius: 18px; }")
                            .arg(QLatin1String(name), border.name()));
    AppTheme::applyShadow(card, AppTheme::softShadow());
    return card;
}

// Maps the tone chosen by the hub rules to a palette colour, which keeps those rules free of theme
// details. The switch has no default, so compilers that check enum switches can warn when a new
// tone is added without a colour here.
QColor hubvToneColour(HubRules::Tone tone)
{
    switch (tone) {
    case HubRules::Tone::neutral: return QColor(AppTheme::Palette::slate600);
    case HubRules::Tone::inProgress: return QColor(AppTheme::Palette::blue600);
    case HubRules::Tone::waiting: return QColor(AppTheme::Palette::amber600);
    case HubRules::Tone::refused: return QColor(AppTheme::Palette::red600);
    case HubRules::Tone::grey: return QColor(AppTheme::Palette::slate500);
    }
    // Reached only by a value outside the listed tones. It gives the same slate as the grey tone,
    // so such a value still draws in a neutral colour.
    return QColor(AppTheme::Palette::slate500);
}

// Works on a copy, so the same tone can be used at full strength for an icon and thinned for the
// ground behind it. Alpha runs from 0 to 1: 0.12 gives about 31 of 255.
QColor hubvTint(const QColor &colour, double alpha)
{
    QColor c = colour;
    c.setAlphaF(alpha);
    return c;
}

// Fills one tile description for a HubActionGrid. The key is the string that actionTile() takes,
// so renaming one here breaks lookups by that name. The label may hold a line break to split the
// caption in two, and count is the number known when the page is built.
HubQuickAction hubvAction(const char *key, const char *label, const char *icon, QRgb accent, QRgb background, int count,
                          const QString &route)
{
    HubQuickAction a;
    a.key = QLatin1String(key);
    a.label = QString::fromUtf8(label);
    a.icon = QLatin1String(icon);
    a.accent = QColor::fromRgba(accent);
    a.background = QColor::fromRgba(background);
    a.count = count;
    // An empty route leaves the field at its default instead of storing an empty string, so a tile
    // without a route can be told from one that has it.
    if (!route.isEmpty())
        a.route = route;
    return a;
}

// A wide button at the start of the column (fixed width) or a full-width centred one.
void hubvAddWideButton(QVBoxLayout *column, QPushButton *button, bool wide, int width)
{
    // With a fixed width the button is narrower than its cell, and a box layout centres such a
    // widget by default. AlignLeft is what keeps it at the start of the column.
    if (wide) {
        button->setFixedWidth(width);
        column->addWidget(button, 0, Qt::AlignLeft);
    } else {
        column->addWidget(button);
    }
}

} // namespace

// Builds the title bar with up to two optional parts: a back button when withBack is set, and one
// icon button when actionIcon is not empty. An empty icon name also makes actionTip and action
// unused, so callers can pass blanks for them.
QWidget *ProcessingHubScreen::buildAppBar(const QString &actionIcon, const QString &actionTip,
                                          std::function<void()> action, bool withBack)
{
    const Kit::TopBar top = Kit::topBar(
        QStringLiteral("Processing Hub"), this,
        {.objectName = QStringLiteral("kycTopBar"), .back = withBack ? Kit::BackButton::icon : Kit::BackButton::none});
    QPushButton *back = top.back;
    QFrame *bar = top.bar;
    bar->setObjectName(QStringLiteral("processingHubAppBar"));
    if (back) {
        back->setObjectName(QStringLiteral("processingHubBack"));
        QPointer<ProcessingHubScreen> self(this);
        // Goes through SafeNavigation instead of a plain pop, so a click has a fallback when there
        // is no earlier page to return to.
        connect(back, &QPushButton::clicked, this, [self] {
            if (self)
                SafeNavigation::popOrReplace(self);
        });
        Navigator *navigator = SafeNavigation::navigatorOf(this);
        // The button is hidden when no navigator is found or nothing lies beneath this page. This
        // is worked out once, while the bar is built, so a later change in the navigation stack
        // does not show or hide it.
        back->setVisible(navigator && navigator->canPop());
    }
    if (!actionIcon.isEmpty()) {
        QToolButton *button = Kit::toolIconButton(actionIcon, 22, AppTheme::Palette::slate800, actionTip,
                                                  QStringLiteral("processingHubAppBarAction"), bar);
        // The lambda keeps its own copy of the action, since the parameter is gone by the time of
        // a click. An empty function is allowed and makes the click do nothing.
        connect(button, &QToolButton::clicked, this, [action] {
            if (action)
                action();
        });
        bar->layout()->addWidget(button);
    }
    return bar;
}

// Puts a finished content widget into the scroll area shared by the hub's pages and returns that
// area for the caller to place. Pulling down calls reload(). maxWidth is 1200 for the dashboard,
// 720 for the warehouse workspace and 900 for the onboarding, staff and load failure pages.
QWidget *ProcessingHubScreen::scrollingColumn(QWidget *content, int maxWidth)
{
    QScrollArea *scroll = ProcessingListStates::verticalScroll(QStringLiteral("processingHubScroll"), this);
    PullToRefresh::attachInstant(scroll, [this] { reload(); });
    auto *holder = new QWidget(scroll);
    holder->setAutoFillBackground(false);
    // The page is as tall as its cards are at the view's width: the sum of their smallest
    // heights (wrapped texts measured as if narrow) would hold it taller than the view.
    holder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto *row = Kit::row(holder, {20, 20, 20, 20});
    // The stretches of 1 on both sides against 1000 for the content give the content nearly the
    // whole width until it reaches maxWidth, after which they share the rest and centre it. In a
    // 1340 px view with maxWidth 900, the margins leave 1300 px, so 200 px stay free on each side.
    row->addStretch(1);
    content->setParent(holder);
    content->setMaximumWidth(maxWidth);
    row->addWidget(content, 1000, Qt::AlignTop);
    row->addStretch(1);
    // From here the scroll area owns the holder and, through it, the content. The holder's layout
    // is filled before this call, and ScrollSlack then needs both the area with its widget and the
    // row whose margin it may reduce.
    scroll->setWidget(holder);
    // A page that fits its view shows no bar, however its cards wrapped at the narrower width
    // a bar shown earlier left; a page a few pixels taller gives them up from its margin.
    ScrollSlack::absorb(scroll, row);
    return scroll;
}

// Fills the page shown to a user without a processing duty. The app bar is asked for without a
// back button or an action, because the page has its own Go back button under the text.
QWidget *ProcessingHubScreen::buildNoProcessingAccess()
{
    auto *page = new QWidget(this);
    auto *column = Kit::column(page, {0, 0, 0, 0});
    column->addWidget(buildAppBar(QString(), QString(), nullptr, false));
    auto *body = new QWidget(page);
    auto *centre = Kit::column(body, {32, 32, 32, 32}, 12);
    // One part of stretch above and two below place the block above the middle. With 300 px to
    // spare, 100 px go above it and 200 px below.
    centre->addStretch(1);
    centre->addWidget(AppIcon::label(QStringLiteral("lock"), 52, QColor(AppTheme::Palette::slate500), body), 0, Qt::AlignHCenter);
    QLabel *title = hubvLabel(QStringLiteral("Processing access is not assigned to you."), "hubNoAccessTitle", 18, 700,
                              AppTheme::Css::slate900, body);
    title->setAlignment(Qt::AlignCenter);
    centre->addWidget(title);
    QLabel *text = hubvLabel(QStringLiteral("Reception work is available from the main facility workspace. Ask the "
                                            "manager to assign a Processing Operator or Quality Approver duty if your "
                                            "responsibilities change."),
                             "hubNoAccessText", 14, 400, AppTheme::Css::slate600, body);
    text->setAlignment(Qt::AlignCenter);
    text->setMaximumWidth(560);
    // A wrapped label given an alignment in a box layout keeps its one-line height: the
    // row lets it take its width and the height that width needs.
    auto *textRow = new QHBoxLayout;
    textRow->addStretch(1);
    textRow->addWidget(text, 100);
    textRow->addStretch(1);
    centre->addLayout(textRow);
    auto *back = new QPushButton(QStringLiteral("Go back"), body);
    back->setObjectName(QStringLiteral("hubNoAccessGoBack"));
    back->setMinimumWidth(180);
    back->setCursor(Qt::PointingHandCursor);
    QPointer<ProcessingHubScreen> self(this);
    // Pops only when there is a page to return to. At the bottom of the stack, or with no
    // navigator, the click does nothing, unlike the app bar's back button, which goes through
    // popOrReplace.
    connect(back, &QPushButton::clicked, this, [self] {
        if (!self)
            return;
        if (Navigator *navigator = SafeNavigation::navigatorOf(self); navigator && navigator->canPop())
            navigator->pop();
    });
    centre->addWidget(back, 0, Qt::AlignHCenter);
    centre->addStretch(2);
    column->addWidget(body, 1);
    return page;
}

// Shows the error held by the applications load at the moment of building. Retry and the pull
// gesture from scrollingColumn both lead to reload(), which starts that load again. No
// registration button is offered here, since a failed load does not tell whether an application
// exists.
QWidget *ProcessingHubScreen::buildLoadFailure()
{
    auto *content = new QWidget(this);
    auto *column = Kit::column(content, {0, 0, 0, 0});
    QPointer<ProcessingHubScreen> self(this);
    column->addWidget(AppErrorStateView::forLoad(
        QStringLiteral("Could not load the processor registration."), m_applications->error(),
        [self] {
            if (self)
                self->reload();
        },
        content, QStringLiteral("Retry")));
    column->addStretch(1);
    return scrollingColumn(content, 900);
}

// Builds a titled card around a grid of action tiles, for both the dashboard and the warehouse
// workspace. The card starts as a child of the screen and moves to the page when the caller adds
// it to a layout. An empty subtitle gets no label, so it leaves no blank line.
QWidget *ProcessingHubScreen::buildHubSectionCard(const QString &title, const QString &subtitle,
                                                  const QList<HubQuickAction> &actions)
{
    QFrame *card = hubvCard("hubSectionCard", QColor(AppTheme::Palette::slate200), this);
    auto *column = Kit::column(card, {18, 16, 18, 18}, 6);
    column->addWidget(hubvLabel(title, "hubSectionTitle", 16, 700, AppTheme::Css::slate900, card));
    if (!subtitle.isEmpty())
        column->addWidget(hubvLabel(subtitle, "hubSectionSubtitle", 12, 400, AppTheme::Css::slate500, card));
    column->addSpacing(10);
    QPointer<ProcessingHubScreen> self(this);
    auto *grid = new HubActionGrid(actions,
                                   [self](const HubQuickAction &action) {
                                       if (self)
                                           self->onAction(action);
                                   },
                                   card);
    // The grid is remembered so that its tiles can be reached after the page is built. The list
    // holds QPointers, so an entry turns null when its page is deleted, and code walking the list
    // has to check for that.
    m_grids.append(grid);
    column->addWidget(grid);
    return card;
}

// Uses a push button as the whole card and lays the icon, title and subtitle inside it, so the
// full area is one click target with hover and keyboard focus. The button's own text stays empty.
QWidget *ProcessingHubScreen::buildAdminCard(const QString &key, const QString &icon, const QString &title,
                                             const QString &subtitle, Target target)
{
    auto *card = new QPushButton(this);
    // The name has to be set before the style sheet below, which reads it back for its selector.
    // The key makes it different for each card, for example hubAdminCard_staff, and the rule then
    // applies to that button alone.
    card->setObjectName(QStringLiteral("hubAdminCard_") + key);
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton#%1 { background: white; border: 1px solid %slate200; border-radius: 18px;"
                                       " text-align: left; padding: 0; min-height: 0; }"
                                       "QPushButton#%1:hover { border-color: %green300; }"))
                            .arg(card->objectName()));
    auto *column = Kit::column(card, {16, 14, 16, 14}, 6);
    auto *top = new QHBoxLayout();
    top->addWidget(Kit::iconBadge(icon, QColor(AppTheme::Palette::green700), QColor(AppTheme::Palette::green100), 40, card));
    top->addStretch(1);
    top->addWidget(AppIcon::label(QStringLiteral("arrow_forward"), 18, QColor(AppTheme::Palette::slate400), card), 0, Qt::AlignTop);
    column->addLayout(top);
    column->addStretch(1);
    QLabel *t = hubvLabel(title, "hubAdminCardTitle", 14, 700, AppTheme::Css::slate900, card);
    // Limits the title to two lines, measured with the font the label has at this point. A line
    // spacing of 17 px gives 17 * 2 + 2 = 36 px, so a third line has no room. The subtitle is
    // limited in the same way.
    t->setMaximumHeight(QFontMetrics(t->font()).lineSpacing() * 2 + 2);
    column->addWidget(t);
    QLabel *s = hubvLabel(subtitle, "hubAdminCardSubtitle", 12, 400, AppTheme::Css::slate500, card);
    s->setMaximumHeight(QFontMetrics(s->font()).lineSpacing() * 2 + 2);
    column->addWidget(s);
    // Lets mouse events over the two texts pass to the button beneath, so pressing on the words
    // counts as pressing the card.
    for (QLabel *label : {t, s})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPointer<ProcessingHubScreen> self(this);
    // Passes true for switchViewWhenWide, while the onboarding and warehouse buttons pass false
    // when they call openTarget. The target is captured by value, so one handler serves every
    // card.
    connect(card, &QPushButton::clicked, this, [self, target] {
        if (self)
            self->openTarget(target, true);
    });
    return card;
}

// Builds the page for a facility whose processing is open, from the top down: facility card,
// pathways, custody and, for managers, administration. Roles and counters are read from AppState
// while building, and the section cards register their grids in m_grids so they can be reached
// later.
QWidget *ProcessingHubScreen::buildDashboard()
{
    AppState &s = m_state;
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("hubDashboard"));
    auto *column = Kit::column(content, {0, 0, 0, 0}, 18);
    // Without a current application the row is an empty map and every lookup in it gives an empty
    // text. The card is still drawn, with "Registered Facility" as its name.
    const std::optional<QVariantMap> current = currentApplication();
    const QVariantMap row = current.value_or(QVariantMap());

    // Facility card.
    QFrame *facility = hubvCard("hubFacilityCard", QColor(AppTheme::Palette::green200), content);
    auto *facilityRow = Kit::row(facility, {18, 16, 18, 16}, 14);
    facilityRow->addWidget(Kit::iconBadge(QStringLiteral("check_circle"), QColor(AppTheme::Palette::green700),
                                          QColor(AppTheme::Palette::green100), 48, facility),
                           0, Qt::AlignTop);
    auto *facilityText = Kit::column(nullptr, 4);
    const QString legalName = ProcessingFigures::text(row.value(QStringLiteral("legal_name")));
    facilityText->addWidget(hubvLabel(legalName.isEmpty() ? QStringLiteral("Registered Facility") : legalName,
                                      "hubFacilityName", 17, 700, AppTheme::Css::slate900, facility));
    // "Licence: " and the number, empty when the application has none.
    const QString licence = ProcessingFigures::text(row.value(QStringLiteral("licence_number")));
    facilityText->addWidget(hubvLabel(QStringLiteral("Licence: ") + licence,
                                      "hubFacilityLicence", 13, 400, AppTheme::Css::slate600, facility));
    facilityRow->addLayout(facilityText, 1);
    // A facility type for which the rules give no label gets no chip, so the card never shows an
    // empty one.
    const QString facilityLabel = HubRules::facilityLabel(s.activePrimaryFacilityType);
    if (!facilityLabel.isEmpty()) {
        QLabel *chip = Kit::chip(facilityLabel, QColor(AppTheme::Palette::green700), QColor(AppTheme::Palette::green100), facility);
        chip->setObjectName(QStringLiteral("hubFacilityType"));
        facilityRow->addWidget(chip, 0, Qt::AlignTop);
    }
    column->addWidget(facility);

    // Processing pathways.
    const bool incoming = s.canAccessIncomingProcessingHandoffs();
    const bool mill = s.canAccessMillDispatch();
    const bool quality = s.canAccessQualityReleases();
    const bool grade = s.canAccessGradeDispatch();
    // The card is left out when the user has none of the four rights. Each right adds its own
    // tile, except that incoming adds two: a user with only that right sees Incoming Produce and
    // Processing Runs. Which tiles exist is settled here, so a changed right needs a new build of
    // the page.
    if (incoming || mill || quality || grade) {
        QList<HubQuickAction> actions;
        if (incoming) {
            // The count is the value at build time. The tile's key, not its position, is the
            // steady way to find it again, because the positions shift with the user's rights.
            actions << hubvAction("incoming", "Incoming\nProduce", "move_to_inbox", AppTheme::Palette::teal700, AppTheme::Palette::teal100,
                                  s.processingHubIncomingCount(), routeOf(Target::incomingHandoffs));
            actions << hubvAction("runs", "Processing\nRuns", "precision_manufacturing", AppTheme::Palette::amber700, AppTheme::Palette::amber100,
                                  s.processingHubRunsInProgressCount(), routeOf(Target::processingRuns));
        }
        if (mill)
            actions << hubvAction("millDispatch", "Mill\nDispatch", "local_shipping", AppTheme::Palette::blue700, AppTheme::Palette::blue100,
                                  s.processingHubMillDispatchCount(), routeOf(Target::millDispatch));
        if (quality)
            actions << hubvAction("quality", "Quality &\nReleases", "verified_user", AppTheme::Palette::violet700, AppTheme::Palette::violet100,
                                  s.processingHubAwaitingReleaseCount(), routeOf(Target::qualityReleases));
        if (grade)
            actions << hubvAction("gradeDispatch", "Grade\nDispatch", "inventory", AppTheme::Palette::green700, AppTheme::Palette::green100,
                                  s.processingHubGradeStockCount(), routeOf(Target::gradeDispatch));
        column->addWidget(buildHubSectionCard(QStringLiteral("Processing pathways"),
                                              HubRules::processingPathwaysSubtitle(s.activePrimaryFacilityType), actions));
    }

    // Inter-facility custody.
    QList<HubQuickAction> custody;
    // Two separate conditions decide the custody tiles: the facility must not be a primary wet
    // mill for Incoming Green, and the user must be a manager for Marketing Warehouses. A manager
    // at a primary wet mill therefore gets only the second. Both pass a count of 0, as no AppState
    // counter is read for them.
    if (!s.isPrimaryWetMillFacility())
        custody << hubvAction("incomingGreen", "Incoming\nGreen", "eco", AppTheme::Palette::emerald700, AppTheme::Palette::emerald100, 0,
                              routeOf(Target::incomingGreen));
    if (s.isFacilityManager)
        custody << hubvAction("marketingWarehouses", "Marketing\nWarehouses", "warehouse", AppTheme::Palette::coffee800, AppTheme::Palette::coffee50, 0,
                              routeOf(Target::marketingWarehouses));
    column->addWidget(buildHubSectionCard(QStringLiteral("Inter-facility custody"),
                                          HubRules::interFacilitySubtitle(s.activePrimaryFacilityType), custody));

    // Facility administration, for managers.
    if (s.isFacilityManager) {
        column->addWidget(hubvLabel(QStringLiteral("Facility Administration"), "hubAdminHeading", 16, 700, AppTheme::Css::slate900,
                                    content));
        auto *grid = new HubCardGrid(content);
        grid->setObjectName(QStringLiteral("hubAdminGrid"));
        grid->addCard(buildAdminCard(QStringLiteral("staff"), QStringLiteral("people"), QStringLiteral("Staff & Duties"),
                                     QStringLiteral("Manage roster, invite workers & assign tasks"), Target::staff));
        grid->addCard(buildAdminCard(QStringLiteral("compliance"), QStringLiteral("description"),
                                     QStringLiteral("Compliance Docs"),
                                     QStringLiteral("Licences, details & approval renewals"), Target::compliance));
        grid->addCard(buildAdminCard(QStringLiteral("workbench"), QStringLiteral("dashboard"),
                                     QStringLiteral("Master Workbench"),
                                     QStringLiteral("Unified multi-pathway view for Managers"), Target::workbench));
        column->addWidget(grid);
    }
    column->addStretch(1);
    return scrollingColumn(content, 1200);
}

// Builds the page for a manager whose facility is not approved yet: a status card, a two-step
// checklist and the button into the registration. The page is drawn at once from the application
// alone. The documents come from a separate load, and updateChecklist() then corrects the second
// step in place without a rebuild.
QWidget *ProcessingHubScreen::buildOnboardingFlow()
{
    // Decides only how the page's two buttons are laid out: fixed width at the left, or the full
    // width of the column. The embedded hub counts as wide whatever the window measures, so at 600
    // px it still gets the fixed buttons, while the standalone page does not.
    const bool wide = m_embedded || windowAtLeast(768);
    const QString st = status();
    const std::optional<QVariantMap> current = currentApplication();
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("hubOnboarding"));
    auto *column = Kit::column(content, {0, 0, 0, 0}, 16);

    // The rules turn the status into a title, an icon and a tone. The one tone then colours both
    // the icon badge and the status chip further down, so the two cannot disagree.
    const HubRules::StatusCard spec = HubRules::statusCard(st);
    const QColor tone = hubvToneColour(spec.tone);
    QFrame *card = hubvCard("hubStatusCard", hubvTint(tone, 0.35), content);
    auto *cardColumn = Kit::column(card, {20, 18, 20, 20}, 10);
    auto *head = Kit::row(nullptr, 12);
    head->addWidget(Kit::iconBadge(spec.icon, tone, hubvTint(tone, 0.12), 44, card));
    QLabel *title = hubvLabel(spec.title, "hubStatusTitle", 18, 700, AppTheme::Css::slate900, card);
    head->addWidget(title, 1);
    cardColumn->addLayout(head);
    cardColumn->addWidget(hubvLabel(QStringLiteral("Access to milling, primary processing, and quality release functions "
                                                   "is restricted. Your facility must submit operational registrations, "
                                                   "compliance documents, and await central review."),
                                    "hubStatusText", 13, 400, AppTheme::Css::slate600, card));
    // The ID, status, feedback and Check Approval Status button all need an application to refer
    // to. Before the first registration the card ends after the explanation.
    if (current) {
        auto *idRow = new QHBoxLayout();
        idRow->addWidget(hubvLabel(QStringLiteral("Application ID:"), "hubApplicationIdLabel", 13, 600, AppTheme::Css::slate600, card));
        // Shows only the first eight characters, enough to quote: "3f2a91c4-77d0" appears as
        // "3f2a91c4". A shorter ID is shown whole, and the full value stays in the application
        // row.
        idRow->addWidget(hubvLabel(ProcessingFigures::text(current->value(QStringLiteral("processor_application_id"))).left(8),
                                   "hubApplicationId", 13, 700, AppTheme::Css::slate900, card),
                         1);
        cardColumn->addLayout(idRow);
        auto *statusRow = new QHBoxLayout();
        statusRow->addWidget(hubvLabel(QStringLiteral("Status:"), "hubApplicationStatusLabel", 13, 600, AppTheme::Css::slate600, card));
        QLabel *badge = Kit::chip(HubRules::statusBadgeText(st), tone, hubvTint(tone, 0.12), card);
        badge->setObjectName(QStringLiteral("hubApplicationStatus"));
        statusRow->addWidget(badge);
        statusRow->addStretch(1);
        cardColumn->addLayout(statusRow);
        // Trimmed before the test, so a reason made only of spaces or line breaks does not open an
        // empty red box.
        const QString reason = ProcessingFigures::text(current->value(QStringLiteral("review_reason"))).trimmed();
        if (!reason.isEmpty()) {
            auto *box = Kit::styledFrame(card, QStringLiteral("hubReviewerFeedback"), AppTheme::sheet(QStringLiteral("QFrame#hubReviewerFeedback { background: %red50; border: 1px solid %red200;"
                                              " border-radius: 12px; }")));
            auto *boxColumn = Kit::column(box, {12, 10, 12, 10});
            boxColumn->addWidget(hubvLabel(QStringLiteral("Reviewer Feedback:"), "hubReviewerFeedbackTitle", 12, 700,
                                           AppTheme::Css::red700, box));
            boxColumn->addWidget(hubvLabel(reason, "hubReviewerFeedbackText", 13, 400, AppTheme::Css::red900, box));
            cardColumn->addWidget(box);
        }
        auto *check = new QPushButton(QStringLiteral("Check Approval Status"), card);
        check->setObjectName(QStringLiteral("hubCheckApprovalStatus"));
        AppTheme::setRole(check, AppTheme::Role::secondaryButton);
        check->setCursor(Qt::PointingHandCursor);
        QPointer<ProcessingHubScreen> self(this);
        // checkApprovalStatus() is a coroutine and its task is dropped here on purpose of nothing
        // waiting for it. QCoro starts it at once and lets it run to its end without the handle.
        connect(check, &QPushButton::clicked, this, [self] {
            if (self)
                self->checkApprovalStatus();
        });
        hubvAddWideButton(cardColumn, check, wide, 260);
    }
    column->addWidget(card);

    // The checklist.
    column->addWidget(hubvLabel(QStringLiteral("Onboarding Checklist"), "hubChecklistHeading", 16, 700, AppTheme::Css::slate900, content));
    QFrame *checklist = hubvCard("hubChecklist", QColor(AppTheme::Palette::slate200), content);
    auto *steps = Kit::column(checklist, {18, 14, 18, 14}, 12);
    // Adds one checklist line and returns its mark, so that the caller can keep the one that
    // changes later. The state is stored twice, as the icon and as the "done" property, and
    // updateChecklist() has to set both together.
    const auto stepRow = [&](const char *name, const QString &text, bool done) {
        auto *rowBox = Kit::row(nullptr, 10);
        QLabel *mark = AppIcon::label(done ? QStringLiteral("check_circle") : QStringLiteral("radio_unchecked"), 22,
                                      done ? QColor(AppTheme::Palette::green600) : QColor(AppTheme::Palette::slate400), checklist);
        mark->setObjectName(QLatin1String(name));
        mark->setProperty("done", done);
        rowBox->addWidget(mark, 0, Qt::AlignTop);
        rowBox->addWidget(hubvLabel(text, "hubChecklistStep", 14, 600, AppTheme::Css::slate800, checklist), 1);
        steps->addLayout(rowBox);
        return mark;
    };
    const bool haveApplication = current.has_value();
    stepRow("hubStepDetails", QStringLiteral("1. Submit Facility Registration Details"),
            haveApplication && HubRules::detailsStepDone(st));
    // Judged with an empty document list, as the documents are not loaded yet, so the mark starts
    // at what the status alone allows. It is stored before the load is started below, because
    // updateChecklist() needs it to show the result. The QPointer turns null once this page is
    // deleted.
    m_documentsStepMark = stepRow("hubStepDocuments", QStringLiteral("2. Upload Compliance Documents"),
                                  haveApplication && HubRules::documentsStepDone(st, QList<QVariantMap>()));
    column->addWidget(checklist);
    if (haveApplication)
        startDocumentsLoad();

    // The second caption contains an ampersand, which Qt reads in button text as the mark of a
    // shortcut letter. That is why it goes through buttonCaption and the first one does not.
    auto *start = new QPushButton(st == QLatin1String("not_started") ? QStringLiteral("Start Registration Application")
                                                                     : buttonCaption(QStringLiteral("Manage Registration & Compliance")),
                                  content);
    start->setObjectName(QStringLiteral("hubManageRegistration"));
    start->setCursor(Qt::PointingHandCursor);
    QPointer<ProcessingHubScreen> self(this);
    connect(start, &QPushButton::clicked, this, [self] {
        if (!self)
            return;
        // Inside the workstation the hub is one of several views, so the button switches the
        // workstation to its compliance view and returns. Only the standalone page goes on to
        // openTarget.
        if (self->m_embedded) {
            self->m_state.setAggregatorDesktopView(AggregatorDesktopView::processingCompliance);
            return;
        }
        self->openTarget(Target::compliance, false);
    });
    hubvAddWideButton(column, start, wide, 320);
    column->addStretch(1);
    return scrollingColumn(content, 900);
}

// Brings the documents step up to date after the page was built. It changes only the mark, so the
// scroll position and the rest of the page stay as they are.
void ProcessingHubScreen::updateChecklist()
{
    // The load can outlive the page that asked for it. The mark is null when that page is gone,
    // and the view check stops the update when the hub has moved on to something else.
    if (!m_documentsStepMark || m_shownView != ProcessingHubView::View::onboarding)
        return;
    const std::optional<QVariantMap> current = currentApplication();
    if (!current)
        return;
    // A failed documents load counts as no document.
    QList<QVariantMap> documents;
    // The list is also empty while the load is still running, so value() is read only after a
    // success.
    if (m_documents->status() == ProcessingLoadBase::Status::succeeded)
        documents = m_documents->value();
    // Applies the same rule as the first drawing, now with the real documents. The property and
    // the icon, its size of 22 and both colours must match those in buildOnboardingFlow, or the
    // mark would change its look on the first update.
    const bool done = ProcessingHubView::documentsStepDone(status(), documents);
    m_documentsStepMark->setProperty("done", done);
    m_documentsStepMark->setPixmap(AppIcon::pixmap(done ? QStringLiteral("check_circle") : QStringLiteral("radio_unchecked"),
                                                   22, done ? QColor(AppTheme::Palette::green600) : QColor(AppTheme::Palette::slate400)));
}

// Builds the page for staff who cannot submit a registration themselves. It only informs: there is
// no checklist and no button, and pulling down is the way to load the status again.
QWidget *ProcessingHubScreen::buildStaffApprovalStatus()
{
    const QString st = status();
    // Only these two statuses count as pending and get the hourglass and amber. Any other, such as
    // "not_started", falls to the lock and the text saying that processing is not enabled yet.
    const bool pending = st == QLatin1String("submitted") || st == QLatin1String("under_review");
    const QColor tone = pending ? QColor(AppTheme::Palette::amber600) : QColor(AppTheme::Palette::slate500);
    auto *content = new QWidget(this);
    auto *column = Kit::column(content, {0, 0, 0, 0});
    QFrame *card = hubvCard("hubStaffStatusCard", tone, content);
    auto *cardColumn = Kit::column(card, {20, 18, 20, 20}, 10);
    auto *head = Kit::row(nullptr, 12);
    head->addWidget(Kit::iconBadge(pending ? QStringLiteral("hourglass") : QStringLiteral("lock"), tone,
                                   hubvTint(tone, 0.12), 44, card));
    head->addWidget(hubvLabel(pending ? QStringLiteral("Facility processor approval is pending")
                                      : QStringLiteral("Processing is not yet enabled for this facility"),
                              "hubStaffStatusTitle", 17, 700, AppTheme::Css::slate900, card),
                    1);
    cardColumn->addLayout(head);
    cardColumn->addWidget(hubvLabel(pending ? QStringLiteral("Your facility manager has submitted the processor "
                                                             "application. You will be able to use your assigned "
                                                             "processing duties after central approval.")
                                            : QStringLiteral("Only a facility manager can submit or update the processor "
                                                             "registration. Your staff account does not need a separate "
                                                             "registration."),
                                    "hubStaffStatusText", 13, 400, AppTheme::Css::slate600, card));
    // The status line needs an application to describe. Without one the card ends after the
    // explanation.
    if (currentApplication())
        cardColumn->addWidget(hubvLabel(QStringLiteral("Current status: ") + HubRules::statusWords(st),
                                        "hubStaffCurrentStatus", 13, 700, AppTheme::Css::slate700, card));
    column->addWidget(card);
    column->addStretch(1);
    return scrollingColumn(content, 900);
}

// Builds the page for a user whose active facility is a marketing warehouse, where no processor
// registration applies. It offers a switch to another facility and the warehouse tools, and adds a
// grade dispatch tile for users with that right.
QWidget *ProcessingHubScreen::buildMarketingWarehouseActiveWorkspace()
{
    AppState &s = m_state;
    auto *page = new QWidget(this);
    auto *pageColumn = Kit::column(page, {0, 0, 0, 0}, 0);
    QPointer<ProcessingHubScreen> self(this);
    // The bar is added to the outer page, not to the scrolled content, so it stays in place while
    // the cards move. Embedded, the page has no bar, and the switch button further down is then
    // its way to change the facility.
    if (!m_embedded)
        pageColumn->addWidget(buildAppBar(QStringLiteral("swap"), QStringLiteral("Switch facility"),
                                          [self] {
                                              if (self)
                                                  self->switchFacility();
                                          },
                                          true));

    auto *content = new QWidget(page);
    content->setObjectName(QStringLiteral("hubMarketingWarehouse"));
    auto *column = Kit::column(content, {0, 0, 0, 0}, 14);
    QFrame *card = hubvCard("hubWarehouseCard", QColor(AppTheme::Palette::slate200), content);
    auto *cardColumn = Kit::column(card, {20, 18, 20, 20}, 10);
    cardColumn->addWidget(Kit::iconBadge(QStringLiteral("warehouse"), QColor(AppTheme::Palette::coffee800), QColor(AppTheme::Palette::coffee50),
                                         48, card));
    cardColumn->addWidget(hubvLabel(QStringLiteral("Marketing warehouse is your active workspace"), "hubWarehouseTitle",
                                    17, 700, AppTheme::Css::slate900, card));
    cardColumn->addWidget(hubvLabel(QStringLiteral("Processor registration applies to your wet mill, dry mill, or "
                                                   "collection hub—not to marketing warehouses. Switch back to that "
                                                   "facility to use the processing dashboard, or open marketing "
                                                   "warehouse custody tools."),
                                    "hubWarehouseText", 13, 400, AppTheme::Css::slate600, card));
    column->addWidget(card);

    // Adds one full-width button to the column, in call order. The action is copied into the
    // handler and called without a check, so it must not be empty: an empty std::function throws
    // when called. Buttons that are not primary get the secondary look.
    const auto button = [&](const char *name, const QString &text, std::function<void()> action, bool primary) {
        auto *b = new QPushButton(text, content);
        b->setObjectName(QLatin1String(name));
        b->setCursor(Qt::PointingHandCursor);
        if (!primary)
            AppTheme::setRole(b, AppTheme::Role::secondaryButton);
        connect(b, &QPushButton::clicked, this, [action] { action(); });
        column->addWidget(b);
    };
    button("hubSwitchToMillOrHub", QStringLiteral("Switch to mill or hub"), [self] {
        if (self)
            self->switchFacility();
    }, true);
    button("hubReceiveGreen", QStringLiteral("Receive green at org warehouse"), [self] {
        if (self)
            self->openTarget(Target::incomingGreen, false);
    }, false);
    button("hubWarehouseRegistry", QStringLiteral("Marketing warehouse registry"), [self] {
        if (self)
            self->openTarget(Target::marketingWarehouses, false);
    }, false);

    QList<HubQuickAction> actions;
    if (s.canAccessGradeDispatch()) {
        HubQuickAction grade = hubvAction("gradeDispatch", "Grade\nDispatch", "inventory", AppTheme::Palette::green700, AppTheme::Palette::green100,
                                          s.processingHubGradeStockCount(), routeOf(Target::gradeDispatch));
        // The tile has a route, but it also gets its own tap action so that the page can be opened
        // with arguments and the hub refreshed afterwards. The facility is read at the time of the
        // tap, not when the page was built.
        grade.tapAction = [self] {
            if (!self)
                return;
            QVariantMap args;
            const QString id = self->m_state.activePrimaryFacilityId.trimmed();
            // A blank facility ID is left out, so the key is either missing or holds a real value:
            // " f12 " is sent as "f12". The name key is always present but carries an empty
            // QVariant.
            if (!id.isEmpty())
                args.insert(QStringLiteral("dispatching_facility_id"), id);
            args.insert(QStringLiteral("dispatching_facility_name"), QVariant());
            // The closing callback runs when the dispatch page is left, possibly much later, so it
            // checks again that the screen still exists. A dispatch may have changed the stock, so
            // both the counters and the applications are fetched anew.
            self->pushRoute(routeOf(Target::gradeDispatch), args, [self] {
                if (!self)
                    return;
                self->m_state.refreshProcessingHubCounts();
                self->reload();
            });
        };
        actions << grade;
    }
    column->addWidget(buildHubSectionCard(QStringLiteral("Processing pathways"),
                                          QStringLiteral("Dispatch stored green to approved exporter warehouses"), actions));
    column->addStretch(1);
    // The stretch gives the scrolled part all the height the bar leaves free. At 720 this is the
    // narrowest column of the hub's pages, which keeps the full-width buttons from growing too
    // long.
    pageColumn->addWidget(scrollingColumn(content, 720), 1);
    return page;
}
