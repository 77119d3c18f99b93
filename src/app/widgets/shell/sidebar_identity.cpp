/*
 * Builds the sidebar's identity card and keeps it current. Application state and the loaded role
 * context are gathered into inputs, computed into texts and flags, and pushed by refresh() into
 * the tile, the labels and the status strip. Nothing computed is cached, so a state change needs
 * just another refresh(). Loads run as coroutines that may overlap or outlive the card; a
 * generation number and a guarded pointer decide which one may still write. The labels and the
 * strip exist in the expanded form alone, and refresh() relies on that.
 */
#include "widgets/shell/sidebar_identity.h"

#include "platform/clock.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/shell_icon.h"
#include "widgets/shell/shell_loaders.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>

Q_LOGGING_CATEGORY(lcShellIdentity, "kavendu.shell.identity")

namespace {

// These match #15803D and #B45309 in the strip's style sheet. The verification icon is a tinted
// pixmap, which a sheet cannot recolour, so both places must change together.
const QColor kIdentityGreen(0x15, 0x80, 0x3D);
const QColor kIdentityAmber(0xB4, 0x53, 0x09);

// Each role is judged by its own state, so one account can be verified in one role and pending in
// another. A value outside the enumeration counts as not verified.
bool roleVerified(const AppState &state, UserRole role)
{
    switch (role) {
    case UserRole::farmer:
        return state.farmerAccessState() == FarmerAccessState::verified;
    case UserRole::aggregator:
        return state.isAggregatorVerified();
    case UserRole::agrovet:
        return state.agrovetAccessState() == AgrovetAccessState::verified;
    case UserRole::exporter:
        return state.exporterAccessState() == ExporterAccessState::verified;
    }
    return false;
}

} // namespace

// ---- Monogram tile ----

MonogramTile::MonogramTile(const QString &text, int size, QWidget *parent) : QWidget(parent), m_text(text)
{
    setObjectName(QStringLiteral("monogramTile"));
    setFixedSize(size, size);
    // The timer carries no animation state: each tick just asks for a repaint, and paintEvent()
    // derives the arc's angle from the clock.
    m_spin = new QTimer(this);
    m_spin->setInterval(80);
    connect(m_spin, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void MonogramTile::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

// refresh() calls this on every application state change, often with the same value. Without the
// early return, start() would restart the running timer each time, and a quick series of changes
// could hold back its ticks.
void MonogramTile::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    if (loading)
        m_spin->start();
    else
        m_spin->stop();
    update();
}

void MonogramTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, QColor(0x16, 0xA3, 0x4A));
    fill.setColorAt(1, QColor(0x15, 0x80, 0x3D));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, box.width() * 0.28, box.width() * 0.28);
    if (m_loading) {
        // Sizes scale with the tile: at 44 px the spinner is about 18.5 px across, and the
        // monogram below uses int(15.84) = 15 px type.
        const double d = box.width() * 0.42;
        const QRectF arc(box.center().x() - d / 2, box.center().y() - d / 2, d, d);
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        // QPainter measures arcs in sixteenths of a degree, hence the factor 16. Dividing
        // milliseconds by 4 gives a full turn in 1440 ms, so an 80 ms tick advances the arc by
        // about 20 degrees. The span is three quarters of a circle.
        const int start = int((QDateTime::currentMSecsSinceEpoch() / 4) % 360) * 16;
        painter.drawArc(arc, start, 270 * 16);
        return;
    }
    QFont font = AppTheme::font(AppTheme::labelLarge());
    font.setPixelSize(int(box.height() * 0.36));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, m_text);
}

// ---- Status strip ----

DesktopSidebarStatusStrip::DesktopSidebarStatusStrip(bool verified, bool online, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("sidebarStatusStrip"));
    // One sheet for the strip and its parts, set once; the flags switch a property.
    setStyleSheet(QStringLiteral(
        "#sidebarStatusStrip { background: #F8FAFC; border: 1px solid #E2E8F0; border-radius: 10px; }"
        " QFrame#statusDivider { background: #E2E8F0; border: none; }"
        " QLabel#statusVerification[good=\"true\"], QLabel#statusConnection[good=\"true\"] { color: #15803D; }"
        " QLabel#statusVerification[good=\"false\"], QLabel#statusConnection[good=\"false\"] { color: #B45309; }"
        " QLabel#statusDot[good=\"true\"] { background: #15803D; border-radius: 4px; }"
        " QLabel#statusDot[good=\"false\"] { background: #B45309; border-radius: 4px; }"));
    auto *row = Kit::row(this, {10, 6, 10, 6}, 6);
    m_verifiedIcon = new QLabel(this);
    m_verifiedText = new QLabel(this);
    m_verifiedText->setObjectName(QStringLiteral("statusVerification"));
    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("statusDivider"));
    divider->setFixedSize(1, 14);
    m_dot = new QLabel(this);
    m_dot->setObjectName(QStringLiteral("statusDot"));
    m_dot->setFixedSize(8, 8);
    m_connectionText = new QLabel(this);
    m_connectionText->setObjectName(QStringLiteral("statusConnection"));
    for (QLabel *label : {m_verifiedText, m_connectionText}) {
        QFont font = label->font();
        font.setPixelSize(12);
        font.setBold(true);
        label->setFont(font);
    }
    row->addWidget(m_verifiedIcon);
    row->addWidget(m_verifiedText);
    row->addStretch(1);
    row->addWidget(divider);
    row->addStretch(1);
    row->addWidget(m_dot);
    row->addWidget(m_connectionText);
    // Must come last: setFlags() writes to the labels created above without checking them for
    // null.
    setFlags(verified, online);
}

void DesktopSidebarStatusStrip::setFlags(bool verified, bool online)
{
    const QColor verifiedColor = verified ? kIdentityGreen : kIdentityAmber;
    m_verifiedIcon->setPixmap(
        ShellIcon::pixmap(verified ? QStringLiteral("verified") : QStringLiteral("hourglass"), 14, verifiedColor));
    m_verifiedText->setText(verified ? QStringLiteral("Verified") : QStringLiteral("Pending"));
    markGood(m_verifiedText, verified);
    markGood(m_dot, online);
    m_connectionText->setText(online ? QStringLiteral("Online") : QStringLiteral("Offline"));
    markGood(m_connectionText, online);
}

// Qt matches property selectors when a widget is polished, so changing "good" alone would leave
// the old colour; the unpolish and polish pair makes the sheet apply again. An unset property is
// an invalid variant, which differs from false, so the first call styles the part whichever flag
// it brings.
void DesktopSidebarStatusStrip::markGood(QWidget *part, bool good)
{
    const QVariant value(good);
    if (part->property("good") == value)
        return;
    part->setProperty("good", value);
    part->style()->unpolish(part);
    part->style()->polish(part);
    part->update();
}

QString DesktopSidebarStatusStrip::verificationText() const
{
    return m_verifiedText->text();
}

QString DesktopSidebarStatusStrip::connectionText() const
{
    return m_connectionText->text();
}

// ---- Card inputs ----

namespace SidebarIdentityCard {

// Copies the fields of all roles, whichever role is asked for; compute() then reads those that
// belong to in.role. Verification alone is resolved here, because it needs the state object
// itself.
SidebarIdentityInputs inputsFor(const AppState &state, UserRole role, const std::optional<QVariantMap> &context)
{
    SidebarIdentityInputs in;
    in.role = role;
    in.sessionName = state.sessionName;
    in.profileCoopName = state.coopName;
    in.profileFullName = state.fullName;
    in.profileCounty = state.county;
    in.profileCoopMemberNo = state.coopMemberNo;
    in.operatorStoreName = state.operatorStoreName;
    in.operatorStoreLocation = state.operatorStoreLocation;
    in.operatorStorePhone = state.operatorStorePhone;
    in.context = context;
    in.verified = roleVerified(state, role);
    return in;
}

} // namespace SidebarIdentityCard

// ---- Identity card ----

DesktopSidebarIdentity::DesktopSidebarIdentity(AppState &state, UserRole role, bool expanded, QWidget *parent)
    : QFrame(parent), m_state(state), m_role(role), m_expanded(expanded)
{
    setObjectName(QStringLiteral("desktopSidebarIdentity"));
    // The form is fixed at construction. In the collapsed form the greeting, title, detail and
    // strip pointers stay null, so code that touches them must check m_expanded first.
    if (m_expanded) {
        setStyleSheet(QStringLiteral(
            "#desktopSidebarIdentity { background: #F0FDF4; border: 1px solid #DCFCE7; border-radius: 16px; }"
            " QLabel#identityGreeting { color: #64748B; }"
            " QLabel#identityTitle { color: #0F172A; }"
            " QLabel#identityDetail { color: #475569; }"));
        auto *column = Kit::column(this, {12, 12, 12, 12}, 10);
        auto *top = Kit::row(nullptr, 10);
        m_monogram = new MonogramTile(QString(), 44, this);
        top->addWidget(m_monogram, 0, Qt::AlignTop);
        auto *lines = Kit::column(nullptr, 2);
        m_greeting = new QLabel(this);
        m_greeting->setObjectName(QStringLiteral("identityGreeting"));
        QFont greetingFont = m_greeting->font();
        greetingFont.setPixelSize(12);
        m_greeting->setFont(greetingFont);
        m_title = new QLabel(this);
        m_title->setObjectName(QStringLiteral("identityTitle"));
        m_title->setWordWrap(true);
        QFont titleFont = AppTheme::font(AppTheme::labelLarge());
        titleFont.setPixelSize(14);
        titleFont.setBold(true);
        m_title->setFont(titleFont);
        lines->addWidget(m_greeting);
        lines->addWidget(m_title);
        top->addLayout(lines, 1);
        column->addLayout(top);
        // Verified starts as false here; the refresh at the end of the constructor sets the real
        // flag.
        m_strip = new DesktopSidebarStatusStrip(false, m_state.isBackendOnline(), this);
        column->addWidget(m_strip);
        m_detail = new QLabel(this);
        m_detail->setObjectName(QStringLiteral("identityDetail"));
        m_detail->setWordWrap(true);
        QFont detailFont = m_detail->font();
        detailFont.setPixelSize(12);
        m_detail->setFont(detailFont);
        column->addWidget(m_detail);
    } else {
        auto *column = Kit::column(this, {0, 4, 0, 4});
        m_monogram = new MonogramTile(QString(), 44, this);
        column->addWidget(m_monogram, 0, Qt::AlignHCenter);
    }
    connect(&m_state, &AppState::changed, this, &DesktopSidebarIdentity::refresh);
    connect(&ExporterWorkflowRefresh::instance(), &ExporterWorkflowRefresh::changed, this, [this] {
        if (m_role == UserRole::exporter)
            startLoad();
    });
    // The coroutine starts running inside this call, up to its first suspension, and refreshes the
    // card itself, so all widgets must exist by now. For a farmer nothing is awaited: the load
    // finishes and contextLoaded() is emitted before a caller can connect to it.
    startLoad();
    refresh();
}

DesktopSidebarIdentity::~DesktopSidebarIdentity() = default;

void DesktopSidebarIdentity::setRole(UserRole role)
{
    if (role == m_role)
        return;
    m_role = role;
    startLoad();
    refresh();
}

SidebarIdentityContent DesktopSidebarIdentity::content() const
{
    return SidebarIdentityContent::compute(SidebarIdentityCard::inputsFor(m_state, m_role, m_context));
}

// The hour is read when the text is built and no timer watches it, so a card left open past noon
// keeps "Good morning" until the next refresh.
QString DesktopSidebarIdentity::greetingText() const
{
    return SidebarIdentityText::greeting(Clock::current().now().time().hour(), m_state.sessionName);
}

QString DesktopSidebarIdentity::titleText() const
{
    return content().title;
}

QString DesktopSidebarIdentity::detailText() const
{
    return content().detail;
}

QString DesktopSidebarIdentity::monogramText() const
{
    const SidebarIdentityContent shown = content();
    return SidebarIdentityText::monogram(shown.title, shown.fallbackMonogram);
}

void DesktopSidebarIdentity::refresh()
{
    const SidebarIdentityContent shown = content();
    m_monogram->setText(SidebarIdentityText::monogram(shown.title, shown.fallbackMonogram));
    m_monogram->setLoading(m_loading);
    m_monogram->setToolTip(shown.title);
    if (!m_expanded)
        return;
    m_greeting->setText(greetingText());
    m_title->setText(shown.title);
    m_strip->setFlags(shown.verified, m_state.isBackendOnline());
    m_detail->setText(shown.detail);
    m_detail->setVisible(!shown.detail.isEmpty());
}

void DesktopSidebarIdentity::startLoad()
{
    // Taking a new number retires any load still waiting. If load 1 is suspended when load 2
    // starts, m_generation is 2; load 1 then resumes, compares its 1 with 2 and returns without
    // touching the card.
    const int generation = ++m_generation;
    loadContext(generation);
}

// The card may be destroyed during any co_await. After one, members are reached through self, and
// only once current() has confirmed that the card exists and this load is the newest. A new await
// needs the same check behind it, in the catch blocks as well, since an exception can also arrive
// after a suspension.
QCoro::Task<> DesktopSidebarIdentity::loadContext(int generation)
{
    QPointer<DesktopSidebarIdentity> self(this);
    AppState &state = m_state;
    const UserRole role = m_role;
    m_loading = true;
    refresh();
    // A load that a newer one replaced leaves the state alone.
    auto current = [self, generation] { return self && self->m_generation == generation; };
    try {
        std::optional<QVariantMap> context;
        switch (role) {
        case UserRole::exporter: {
            // An empty slot leaves this list empty, which ends like an exporter without
            // applications: no context, and a title taken from the session name or the fixed text.
            QList<QVariantMap> applications;
            if (auto &loader = ShellLoaders::exporterApplications())
                applications = co_await loader(state);
            if (!current())
                co_return;
            if (!applications.isEmpty())
                context = applications.first();
            break;
        }
        case UserRole::agrovet:
            // The store lives in the application state, not in the context, so this role leaves
            // the context empty and the final refresh picks the store up. A name of blanks counts
            // as missing and triggers the load.
            if (state.operatorStoreName.trimmed().isEmpty())
                co_await state.loadOperatorStore();
            if (!current())
                co_return;
            break;
        case UserRole::aggregator:
            // Without verified access or a facility staff workspace the dashboard is not
            // requested, and the card falls back to the session name.
            if (state.aggregatorAccessState() == AggregatorAccessState::verified || state.hasFacilityStaffWorkspaceAccess) {
                if (auto &loader = ShellLoaders::collectionHubDashboard()) {
                    try {
                        QVariantMap record = co_await loader(state);
                        if (!current())
                            co_return;
                        context = std::move(record);
                    } catch (const std::exception &error) {
                        if (!current())
                            co_return;
                        // A failed dashboard load is handled here, apart from the outer handler:
                        // it is logged as information, and the load goes on to store an empty
                        // context.
                        qCInfo(lcShellIdentity).noquote()
                            << QStringLiteral("[SidebarIdentity] Facility dashboard unavailable: ") + QString::fromUtf8(error.what());
                    }
                }
            }
            break;
        case UserRole::farmer:
            break;
        }
        // Each branch that awaited has checked current() by this point, so self can be used
        // directly.
        self->m_context = std::move(context);
    } catch (const std::exception &error) {
        if (!current())
            co_return;
        qCWarning(lcShellIdentity).noquote()
            << QStringLiteral("[SidebarIdentity] Role context load failed: ") + QString::fromUtf8(error.what());
    }
    if (!current())
        co_return;
    // Reached after a failed load too, so the spinner stops and contextLoaded() means finished,
    // not succeeded. A replaced load returns before this and leaves the flag set for the newer
    // one.
    self->m_loading = false;
    self->refresh();
    Q_EMIT self->contextLoaded();
}
