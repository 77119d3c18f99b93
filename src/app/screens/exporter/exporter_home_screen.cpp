/*
 * Hosts the dashboard body in one of two layouts: a narrow one under a green header, or a desktop
 * one without it. The shell creates the body once and moves it into a new list view whenever the
 * width crosses the desktop limit. The header is filled by refreshHeader, which reads AppState
 * again after each change, resize, rebuild or pull to refresh. The avatar leads to the lock
 * dialog, then to lockApp and the route "/". These two flows are coroutines, so they hold guarded
 * pointers in case the shell goes away while they wait.
 */
#include "screens/exporter/exporter_home_screen.h"
#include "services/auth/lock_texts.h"
#include "theme/palette.h"

#include "navigation/navigator.h"
#include "platform/clock.h"
#include "screens/exporter/exporter_dashboard_body.h"
#include "screens/exporter/exporter_page_opening.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "services/app_state.h"
#include "services/exporter/exporter_formats.h"
#include "services/exporter/exporter_workflow_refresh.h"
#include "theme/app_theme.h"
#include "widgets/exporter/header_alert_slot.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_answer_row.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QPointer>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

const QString kWave = QStringLiteral(" \U0001F44B");

// The header's green band with rounded lower corners.
class HomeHeaderBand : public QFrame
{
public:
    explicit HomeHeaderBand(QWidget *parent) : QFrame(parent)
    {
        setObjectName(QStringLiteral("exporterHomeHeader"));
        setFixedHeight(90);
        setAttribute(Qt::WA_StyledBackground, true);
        setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#exporterHomeHeader { border-bottom-left-radius: 24px;"
                                     " border-bottom-right-radius: 24px; background: qlineargradient(x1:0, y1:0, x2:1,"
                                     " y2:1, stop:0 %green800, stop:1 %green700); }")));
    }
};

// A 44 px round avatar with the initials and the connection dot; a click opens the lock
// dialog. Painted, so the application style sheet's button metrics do not reach it.
class HomeAvatarButton : public QAbstractButton
{
public:
    explicit HomeAvatarButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("exporterHomeAvatar"));
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Lock App"));
    }
    // The dot is painted rather than being a widget, so a new value needs a repaint to show.
    void setOnline(bool online)
    {
        m_online = online;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 140), 2));
        painter.setBrush(QColor(255, 255, 255, 56));
        painter.drawEllipse(QRectF(1, 1, 42, 42));
        QFont font = AppTheme::font(AppTheme::labelLarge());
        font.setPixelSize(15);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, 0, 44, 44), Qt::AlignCenter, text());
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(m_online ? QColor(AppTheme::Palette::green500) : QColor(AppTheme::Palette::red500));
        // The dot ends at 31 + 11 = 42 and its 2 px outline at 43, just inside the 44 px button.
        // The white outline sets it off from the circle behind.
        painter.drawEllipse(QRectF(31, 31, 11, 11));
    }

private:
    bool m_online = true;
};

} // namespace

ExporterDashboardShell::ExporterDashboardShell(AppState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("exporterDashboardShell"));
    m_layout = Kit::column(this, {0, 0, 0, 0}, 0);
    m_body = new ExporterDashboardBody(m_state);
    // The shell has not been laid out yet, so the parent is asked when there is one. This has to
    // precede rebuild, which picks the layout by m_desktop.
    m_desktop = DesktopModalHelper::isDesktop(parent ? parent : this);
    rebuild();
    connect(&m_state, &AppState::changed, this, &ExporterDashboardShell::refreshHeader);
}

QString ExporterDashboardShell::displayName(const AppState &state)
{
    return ExporterHomeText::displayName(state.sessionName);
}

QString ExporterDashboardShell::initials(const QString &name)
{
    return ExporterHomeText::initials(name);
}

void ExporterDashboardShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The name is cut to the header's new width once the header has taken it.
    QMetaObject::invokeMethod(this, [this] { refreshHeader(); }, Qt::QueuedConnection);
    const bool desktop = DesktopModalHelper::isDesktop(this);
    // The flag is updated at once and the rebuild queued, so further resizes on the same side of
    // the limit ask for no second one. Queuing also keeps widgets from being replaced in the
    // middle of a resize event.
    if (desktop != m_desktop) {
        m_desktop = desktop;
        QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    }
}

void ExporterDashboardShell::rebuild()
{
    // The body (and what it loaded) moves between the two layouts.
    m_body->setParent(nullptr);
    if (m_list) {
        m_layout->removeWidget(m_list);
        m_list->hide();
        // Deletion waits for the event loop, as the list may still be in the middle of its own
        // event. Taking it out of the layout and hiding it first makes it disappear at once.
        m_list->deleteLater();
        m_list = nullptr;
    }
    if (m_header) {
        m_layout->removeWidget(m_header);
        m_header->hide();
        m_header->deleteLater();
        m_header = nullptr;
        // These labels belong to the header and go with it. On desktop they stay null, which is
        // why refreshHeader tests m_header before it touches them.
        m_greeting = m_name = m_verified = m_pill = nullptr;
    }
    // The narrow layout fills its own white background; on desktop the shell paints none and shows
    // what lies behind it.
    setAutoFillBackground(!m_desktop);
    if (!m_desktop) {
        QPalette white = palette();
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);
        m_header = buildHeader();
        m_layout->addWidget(m_header);
    }
    m_list = ExporterResponsiveLayout::constrainedListView(this, {m_body});
    m_layout->addWidget(m_list, 1);
    QPointer<ExporterDashboardShell> self(this);
    connect(m_list, &ExporterListView::refreshRequested, this, [self] {
        if (self)
            self->pullToRefresh();
    });
    // Taking a widget from its parent hides it, so it has to be shown again in its new place.
    m_body->show();
    refreshHeader();
}

// Creates the widgets with empty texts; rebuild calls refreshHeader afterwards to fill them in.
QWidget *ExporterDashboardShell::buildHeader()
{
    auto *band = new HomeHeaderBand(this);
    auto *row = Kit::row(band, {18, 12, 18, 14}, 12);

    auto *avatar = new HomeAvatarButton(band);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(avatar, &QAbstractButton::clicked, this, [this] { showLockDialog(); });
    row->addWidget(avatar, 0, Qt::AlignVCenter);

    auto *lines = Kit::column(nullptr, 2);
    m_greeting = Kit::text(QString(), {12, 400, QColor(255, 255, 255, 210)}, band, Kit::TextLook::bodyLine);
    m_greeting->setObjectName(QStringLiteral("exporterHomeGreeting"));
    lines->addWidget(m_greeting);
    auto *nameRow = Kit::row(nullptr, 6);
    m_name = Kit::text(QString(), {16, 700, Qt::white}, band, Kit::TextLook::bodyLine);
    m_name->setObjectName(QStringLiteral("exporterHomeName"));
    // Ignoring the text's own width keeps a long name from widening the header. The real limit is
    // the maximum width that refreshHeader sets.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    nameRow->addWidget(m_name, 1);
    m_verified = Kit::iconLabel(QStringLiteral("verified"), 16, QColor(AppTheme::Palette::green200), band);
    m_verified->setObjectName(QStringLiteral("exporterHomeVerified"));
    nameRow->addWidget(m_verified);
    // The badge follows the name itself: the name is no wider than its text, and what is
    // left of the line stays after the badge.
    nameRow->addStretch(0);
    lines->addLayout(nameRow);
    row->addLayout(lines, 1);

    row->addWidget(HeaderAlertSlot::make(band), 0, Qt::AlignVCenter);
    m_pill = new QLabel(band);
    m_pill->setObjectName(QStringLiteral("exporterHomeOnlinePill"));
    row->addWidget(m_pill, 0, Qt::AlignVCenter);
    return band;
}

void ExporterDashboardShell::refreshHeader()
{
    // There is no header on desktop, so state changes and resizes end here.
    if (!m_header)
        return;
    const QString name = displayName(m_state);
    // HomeAvatarButton has no Q_OBJECT macro, so qobject_cast cannot name it. The static cast
    // rests on buildHeader giving this object name to a HomeAvatarButton.
    auto *avatar = static_cast<HomeAvatarButton *>(m_header->findChild<QAbstractButton *>(QStringLiteral("exporterHomeAvatar")));
    avatar->setText(initials(name));
    const bool online = m_state.isBackendOnline();
    avatar->setOnline(online);
    avatar->setProperty("online", online);
    m_greeting->setText(ExporterHomeText::greeting(Clock::current().now().time().hour()));
    const QString line = name + kWave;
    QFont font = m_name->font();
    // 12.5 px has no whole pixel size: points at 96 dpi carry the fraction.
    font.setPointSizeF(ExporterHomeText::nameFontSize(name) * 72.0 / 96.0);
    m_name->setFont(font);
    // Without an emoji font the wave would show as an empty box: then the name stands alone.
    const bool hasWave = QFontMetrics(font).inFontUcs4(0x1F44B);
    const QString shown = hasWave ? line : name;
    const bool verified = m_state.exporterAccessState() == ExporterAccessState::verified;
    // The greeting spans the column the name stands in; the badge takes its share of it.
    const int column = m_greeting->width() > 0 ? m_greeting->width() : m_name->width();
    // The 6 is the spacing of the name row. In a column of 200 px, a badge 16 px wide leaves 200 -
    // 22 = 178 for the name.
    const int room = column - (verified ? m_verified->sizeHint().width() + 6 : 0);
    // The floor of 60 px keeps part of the name readable when the room is tiny or negative, as it
    // can be before the first layout.
    m_name->setText(QFontMetrics(font).elidedText(shown, Qt::ElideRight, qMax(60, room)));
    // Capping the label at its text lets the badge stand right after the name; the 2 spare pixels
    // absorb rounding in the measurement.
    m_name->setMaximumWidth(QFontMetrics(font).horizontalAdvance(m_name->text()) + 2);
    // Keeps the uncut name with the wave, even where the label shows it shortened or without the
    // emoji.
    m_name->setProperty("fullText", line);
    m_name->setProperty("fontPixelSize", ExporterHomeText::nameFontSize(name));
    m_name->setToolTip(line);
    m_verified->setVisible(verified);
    m_pill->setText(QStringLiteral("\u25CF ") + (online ? QStringLiteral("Online") : QStringLiteral("Offline")));
    // The sheet call runs first and resolves the palette names; arg then fills the numbered places
    // with the background and the pill's metrics.
    m_pill->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %white; background: %1; font-size: 11px; font-weight: 700; %2"))
                              .arg(online ? QStringLiteral("rgba(5,46,22,0.35)") : QStringLiteral("rgba(239,68,68,0.55)"),
                                   AppTheme::Pill::label(11, 3, 10)));
}

// After the wait the shell may be gone, so the code uses the local state pointer and tests self
// before touching the header.
QCoro::Task<> ExporterDashboardShell::pullToRefresh()
{
    QPointer<ExporterDashboardShell> self(this);
    AppState *state = &m_state;
    // A failed reload is swallowed, so the workflow refresh below still runs and the pull ends
    // without an error message.
    try {
        co_await state->reloadExporterEnrollments();
    } catch (...) {
    }
    ExporterWorkflowRefresh::instance().refresh();
    if (self)
        self->refreshHeader();
}

// Builds the question and its two buttons. The answer row ties them to the modal, whose result
// showLockDialog reads as a bool.
QWidget *ExporterDashboardShell::buildLockDialogBody(ResponsiveModal *modal, const QString &text)
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("exporterLockDialog"));
    auto *column = Kit::column(body, {20, 4, 20, 20}, 16);
    column->addWidget(
        Kit::text(text, {14, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, body, Kit::TextLook::body));
    QPushButton *cancel = Kit::secondaryButton(QStringLiteral("Cancel"), body);
    cancel->setObjectName(QStringLiteral("exporterLockCancel"));
    QPushButton *lock = Kit::primaryButton(QStringLiteral("Lock App"), body);
    lock->setObjectName(QStringLiteral("exporterLockConfirm"));
    Kit::addAnswerRow(column, modal, cancel, lock);
    return body;
}

QCoro::Task<> ExporterDashboardShell::showLockDialog()
{
    QPointer<ExporterDashboardShell> self(this);
    AppState *state = &m_state;
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("Lock App"), QStringLiteral("lock"), 420);
    // A dialog at any width; its Cancel is the way out.
    options.alwaysDialog = true;
    options.closeButton = false;
    // The builder captures the finished text and not the shell, so it can run without touching
    // this.
    const std::optional<QVariant> choice = co_await DesktopModalHelper::showResponsiveModal(
        this,
        [text = LockTexts::lockAppReturn(m_state.isBiometricCheckAvailable())](ResponsiveModal *modal) {
            return buildLockDialogBody(modal, text);
        },
        options);
    // Closing the dialog without an answer gives no value and counts as Cancel.
    const bool lock = choice && choice->toBool();
    if (!lock || !self)
        co_return;
    // Looked up before the app is locked, while the shell is known to be alive; afterwards the
    // guarded pointer tells whether the navigator still exists.
    Navigator *navigator = ExporterPageOpening::rootNavigator(self);
    QPointer<Navigator> root(navigator);
    co_await state->lockApp();
    // A home screen that went away meanwhile does not navigate.
    if (!self || !root)
        co_return;
    root->resetTo(QStringLiteral("/"));
}

// The screen passes itself as the shell's parent, so it is the widget that the shell's first
// desktop test looks at.
ExporterHomeScreen::ExporterHomeScreen(AppState &state, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("exporterHomeScreen"));
    auto *layout = Kit::column(this, {0, 0, 0, 0});
    m_shell = new ExporterDashboardShell(state, this);
    layout->addWidget(m_shell);
}
