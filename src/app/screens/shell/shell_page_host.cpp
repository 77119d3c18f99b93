/*
 * Shows one page, or a notice in its place while the page's gate holds. The decision and the
 * drawing are kept apart: decide() reads the application state and the gate fields of m_page, and
 * rebuild() turns the answer into a widget and swaps it into the layout. The constructor, a new
 * ShellPage and each AppState::changed signal lead to that pair, with m_shown remembering what
 * stands on screen so that an unchanged answer can leave the page alone. The three lock builders
 * differ in texts and buttons and share noticePage() for their look.
 */
#include "screens/shell/shell_page_host.h"

#include "navigation/navigator.h"
#include "navigation/page_registry.h"
#include "navigation/route_table.h"
#include "navigation/safe_navigation.h"
#include "navigation/unavailable_page.h"
#include "screens/shell/processing_access.h"
#include "screens/shell/shell_gates.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

// A centred notice: icon, heading, text and optional buttons.
struct NoticeButton
{
    QString text;
    QString objectName;
    std::function<void()> onPress;
    bool outlined = false; // the page's way back, outlined under its filled action
};

// With `captionAsBar` the caption is the page's app bar title, in a bar across its top
// (a route's own page); otherwise it stands over the notice (a page inside the shell). With
// `onBack` the bar starts with a back arrow that runs it.
QWidget *noticePage(const QString &objectName, const QString &caption, const QString &icon, const QColor &iconColor,
                    const QString &heading, const QString &text, const QList<NoticeButton> &buttons,
                    bool captionAsBar = false, const std::function<void()> &onBack = {})
{
    auto *page = new QWidget;
    page->setObjectName(objectName);
    // A plain child widget paints no background of its own; with the fill on, it paints the
    // palette's Window colour set below.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, AppTheme::color(AppTheme::Color::pageBackground));
    page->setPalette(palette);
    auto *pageColumn = Kit::column(page, {0, 0, 0, 0}, 0);
    if (captionAsBar) {
        QLabel *barTitle = nullptr;
        QPushButton *back = nullptr;
        const Kit::TopBar top = Kit::topBar(
            caption, page,
            {.objectName = QStringLiteral("kycTopBar"), .back = bool(onBack) ? Kit::BackButton::icon : Kit::BackButton::none});
        QFrame *bar = top.bar;
        barTitle = top.title;
        back = top.back;
        // The bar and its title are renamed after the page, so two notices can be told apart:
        // "agrovetLockPage" gives "agrovetLockPageAppBar" and "agrovetLockPageCaption".
        bar->setObjectName(objectName + QStringLiteral("AppBar"));
        // Without a back arrow the title keeps the page's side margin.
        if (!back)
            bar->layout()->setContentsMargins(20, 4, 20, 4);
        else
            QObject::connect(back, &QPushButton::clicked, page, onBack);
        barTitle->setObjectName(objectName + QStringLiteral("Caption"));
        pageColumn->addWidget(bar);
    }
    // The notice is a column of at most 440 px, centred: its texts wrap at the column's
    // width, not at the width of the widest button.
    auto *outer = Kit::row(nullptr, {32, 32, 32, 32});
    pageColumn->addLayout(outer, 1);
    auto *panel = new QWidget(page);
    panel->setMaximumWidth(440);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    outer->addStretch(1);
    // The stretch of 100 against 1 on each side lets the panel take nearly all the width until its
    // maximum stops it. With 936 px between the margins it ends at 440 and the two sides share the
    // remaining 496 or so.
    outer->addWidget(panel, 100, Qt::AlignVCenter);
    outer->addStretch(1);
    auto *column = Kit::column(panel, {0, 0, 0, 0}, 12);
    if (!caption.isEmpty() && !captionAsBar) {
        auto *top = new QLabel(caption, panel);
        top->setObjectName(objectName + QStringLiteral("Caption"));
        top->setAlignment(Qt::AlignCenter);
        AppTheme::setRole(top, AppTheme::Role::secondaryText);
        column->addWidget(top);
    }
    auto *glyph = new QLabel(panel);
    glyph->setAlignment(Qt::AlignCenter);
    glyph->setPixmap(ShellIcon::pixmap(icon, 44, iconColor));
    column->addWidget(glyph);
    auto *title = new QLabel(heading, panel);
    title->setObjectName(objectName + QStringLiteral("Heading"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    QFont font = AppTheme::font(AppTheme::titleLarge());
    font.setPixelSize(19);
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
    auto *body = new QLabel(text, panel);
    body->setObjectName(objectName + QStringLiteral("Text"));
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    AppTheme::setRole(body, AppTheme::Role::secondaryText);
    column->addWidget(body);
    for (const NoticeButton &spec : buttons) {
        auto *button = new QPushButton(spec.text, panel);
        button->setObjectName(spec.objectName);
        button->setMinimumWidth(220);
        if (spec.outlined)
            AppTheme::setRole(button, AppTheme::Role::secondaryButton);
        // The connection keeps its own copy of the function, so the list of buttons may be a local
        // of the caller. With the page as context, the connection ends when the page is deleted.
        QObject::connect(button, &QPushButton::clicked, page, spec.onPress);
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    return page;
}

// A route's lock page leaves the route to the page below it; when the route is the only
// one, the page stays where it is.
void addGoBack(QList<NoticeButton> &buttons, ShellPageHost *host)
{
    if (host->placement() == ShellPageHost::Placement::route)
        buttons.append({QStringLiteral("Go back"), QStringLiteral("gateGoBackButton"),
                        [host] { SafeNavigation::maybePop(host); }, true});
}

} // namespace

ShellPageHost::ShellPageHost(AppState &state, ShellPage page, QWidget *parent, Placement placement, QString title)
    : QWidget(parent), m_state(state), m_page(std::move(page)), m_title(std::move(title)), m_placement(placement)
{
    setObjectName(QStringLiteral("shellPageHost"));
    // The layout has to exist before the first rebuild(), which adds the content to it.
    m_layout = Kit::column(this, {0, 0, 0, 0});
    rebuild(decide());
    connect(&m_state, &AppState::changed, this, &ShellPageHost::evaluate);
}

// Translates the route's gate into the two gate fields that decide() reads. A processing gate is
// passed on by the route's name and looked up again there; an agrovet gate is passed on by its
// feature label. Any other kind leaves both fields empty.
ShellPageHost *ShellPageHost::forRoute(AppState &state, const RouteTable::RouteEntry &entry, const QVariantMap &values,
                                       QWidget *parent)
{
    ShellPage page{entry.page, values, {}, {}};
    if (entry.gate.kind == RouteTable::GateKind::processing)
        page.processingGateRoute = entry.name;
    else if (entry.gate.kind == RouteTable::GateKind::agrovetActivity)
        page.agrovetGateFeature = entry.gate.featureLabel;
    return new ShellPageHost(state, page, parent, Placement::route);
}

// The order matters: the agrovet gate is asked first, then the processing gate, and the registry
// last. A locked page therefore shows its lock even when the registry has no page for its class.
ShellPageHost::Shown ShellPageHost::decide() const
{
    // The feature label is also the switch of this gate: an empty label means the page has none.
    if (!m_page.agrovetGateFeature.isEmpty() && m_state.agrovetAccessState() != AgrovetAccessState::verified)
        return Shown::agrovetLock;
    if (!m_page.processingGateRoute.isEmpty()) {
        if (const RouteTable::Gate *gate = ProcessingAccess::gateOfRoute(m_page.processingGateRoute)) {
            switch (ProcessingAccess::decide(m_state, *gate)) {
            case ProcessingAccess::Outcome::approvalLock:
                return Shown::processingLock;
            case ProcessingAccess::Outcome::denied:
                return Shown::processingDenied;
            case ProcessingAccess::Outcome::open:
                break;
            }
        }
    }
    return PageRegistry::contains(m_page.pageClass) ? Shown::page : Shown::unavailable;
}

// Runs at every change of the application state, so it must not rebuild without need: a rebuild
// would throw away what the person has typed or scrolled to in the page.
void ShellPageHost::evaluate()
{
    const Shown next = decide();
    // Lock pages follow the texts of the state; the page itself keeps its state.
    if (next != m_shown || next == Shown::processingLock)
        rebuild(next);
}

// Among the contents only the unavailable page shows the title. For the others it is just stored,
// ready for a later rebuild.
void ShellPageHost::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    if (m_shown == Shown::unavailable)
        rebuild(m_shown);
}

void ShellPageHost::setPage(const ShellPage &page)
{
    if (page == m_page)
        return;
    // Compared with the old m_page, so this must come before the assignment below. Only the values
    // may differ for the page to count as the same screen; a different class or gate needs a new
    // decision.
    const bool sameScreen = page.pageClass == m_page.pageClass && page.processingGateRoute == m_page.processingGateRoute
        && page.agrovetGateFeature == m_page.agrovetGateFeature;
    // Stored before the values are handed over, so that a later rebuild, say after a lock has come
    // and gone, starts from the new values.
    m_page = page;
    if (sameScreen && m_shown == Shown::page && m_content) {
        // The lookup is by the normalized signature, in which a slot taking `const QVariantMap &`
        // also appears as QVariantMap. A page without the slot gives -1 and is built anew.
        const int slot = m_content->metaObject()->indexOfMethod("applyPageValues(QVariantMap)");
        if (slot >= 0) {
            QMetaObject::invokeMethod(m_content, "applyPageValues", Q_ARG(QVariantMap, page.values));
            return;
        }
    }
    rebuild(decide());
}

// Builds the new content before the old one is taken out, then swaps them. On the first call, from
// the constructor, there is no old content to remove.
void ShellPageHost::rebuild(Shown shown)
{
    m_shown = shown;
    QWidget *next = nullptr;
    switch (shown) {
    case Shown::page:
        next = PageRegistry::build(m_page.pageClass, m_page.values, this);
        if (!next) {
            // A registered page can still fail to build. Recording "unavailable" here makes the
            // next evaluate() see a difference from decide(), which still answers "page", and so
            // try the build again.
            m_shown = Shown::unavailable;
            next = new UnavailablePage(m_page.pageClass, m_page.pageClass, this, m_title);
        }
        break;
    case Shown::unavailable:
        next = new UnavailablePage(m_page.pageClass, m_page.pageClass, this, m_title);
        break;
    case Shown::processingLock:
        next = buildProcessingLock();
        break;
    case Shown::processingDenied:
        next = buildProcessingDenied();
        break;
    case Shown::agrovetLock:
        next = buildAgrovetLock();
        break;
    }
    if (m_content) {
        m_layout->removeWidget(m_content);
        // Deleted later rather than at once, because the rebuild may have been started by a button
        // inside this very content, whose click is still being handled.
        m_content->deleteLater();
    }
    m_content = next;
    m_content->setParent(this);
    m_layout->addWidget(m_content);
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_content->show();
}

QWidget *ShellPageHost::buildProcessingLock()
{
    const ProcessingAccess::LockTexts texts = ProcessingAccess::approvalLockTexts(m_state.processorApplicationStatus);
    QList<NoticeButton> buttons;
    // Facility staff who have workspace access but are not the manager get no registration button,
    // only the notice. With isFacilityManager false and hasFacilityStaffWorkspaceAccess true both
    // halves fail; any other pair shows the button.
    if (m_state.isFacilityManager || !m_state.hasFacilityStaffWorkspaceAccess) {
        // A locked route gives way to the processor registration; inside the shell (a tab
        // or a workstation view) the registration opens over it.
        buttons.append({texts.button, QStringLiteral("processingLockAction"), [this] {
                            const QString registration = QStringLiteral("/aggregator/processing");
                            if (m_placement == Placement::route) {
                                SafeNavigation::replaceWith(this, registration);
                            } else if (Navigator *navigator = SafeNavigation::navigatorOf(this)) {
                                // When no navigator is found for the host, the press does nothing.
                                navigator->pushNamed(registration);
                            }
                        }});
    }
    addGoBack(buttons, this);
    const QColor color = texts.icon == QLatin1String("hourglass") ? QColor(AppTheme::Palette::amber600) : QColor(AppTheme::Palette::slate400);
    // No back function is passed, so the title bar of a route has no arrow here; the "Go back"
    // button added above is the way out.
    return noticePage(QStringLiteral("processingLockPage"), QStringLiteral("Access restricted"), texts.icon, color,
                      texts.heading, texts.body, buttons, m_placement == Placement::route);
}

QWidget *ShellPageHost::buildProcessingDenied()
{
    const RouteTable::Gate *gate = ProcessingAccess::gateOfRoute(m_page.processingGateRoute);
    // The phrase is set into the middle of a sentence below, between "Ask your facility manager
    // for " and the full stop, so it has to read as the object of "for".
    const QString phrase = ProcessingAccess::accessPhrase(gate ? gate->access : QString());
    QList<NoticeButton> buttons;
    addGoBack(buttons, this);
    return noticePage(QStringLiteral("processingDeniedPage"), QStringLiteral("Access restricted"), QStringLiteral("lock"),
                      QColor(AppTheme::Palette::slate400), QStringLiteral("This workspace is not assigned to you."),
                      QStringLiteral("Ask your facility manager for ") + phrase + QStringLiteral("."), buttons,
                      m_placement == Placement::route);
}

// Unlike the two processing notices this one has its title bar inside the shell too, and it takes
// its way back from the bar's arrow instead of a "Go back" button.
QWidget *ShellPageHost::buildAgrovetLock()
{
    const QString feature = m_page.agrovetGateFeature;
    const QList<NoticeButton> buttons{{QStringLiteral("View registration status"), QStringLiteral("agrovetLockAction"),
                                       [this] { ShellGates::showAgrovetGate(this, m_state); }}};
    // Headed by a title bar with the feature's name; as a route's page its back arrow leaves
    // the route (when there is one below it).
    std::function<void()> onBack;
    // Inside the shell onBack stays empty, and noticePage() then leaves the arrow out.
    if (m_placement == Placement::route)
        onBack = [this] { SafeNavigation::maybePop(this); };
    return noticePage(QStringLiteral("agrovetLockPage"), feature, QStringLiteral("lock"), QColor(AppTheme::Palette::amber600),
                      feature + QStringLiteral(" is locked"),
                      QStringLiteral("A cooperative administrator must approve your Agrovet registration before you can use this feature."),
                      buttons, true, onBack);
}
