/*
 * Runs the load cycle behind a page of backend rows and draws its waiting and failed states.
 * reload() numbers the load, enters the loading phase and renders at once; load() then awaits
 * fetchRows(), stores either the rows or the failure, and renders again. Subclasses supply
 * fetchRows() and render(), and can build the latter from clearBody() and renderLoadState().
 * Because both hooks are pure virtual here, the constructor starts no load: reload() has to wait
 * until the subclass is constructed.
 */
#include "screens/facility_admin/staff_rows_page.h"

#include "l10n/user_error_text.h"
#include "navigation/page_flow.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/busy_spinner.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit.h"
#include "widgets/pull_to_refresh.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

StaffRowsPage::StaffRowsPage(AppState &state, const QString &objectName, const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(objectName);
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    m_topBar = PageFlow::topBar(this, title);
    column->addWidget(m_topBar);
    auto *content = new QWidget(this);
    m_body = Kit::column(content, {20, 16, 20, 20}, 12);
    m_scroll = Kit::verticalScroller(content, this, QStringLiteral("policyScrollViewport"));
    m_scroll->setObjectName(objectName + QStringLiteral("Scroll"));
    column->addWidget(m_scroll, 1);
}

void StaffRowsPage::enablePullToRefresh()
{
    // The test keeps a repeated call from attaching a second pull handler to the same scroller.
    if (!PullToRefresh::of(m_scroll))
        PullToRefresh::attachInstant(m_scroll, [this] { reload(); });
}

void StaffRowsPage::reload()
{
    // A new number outdates every load still under way: if load 1 is waiting when load 2 starts,
    // reply 1 finds m_generation at 2 and is dropped.
    const int generation = ++m_generation;
    m_phase = Phase::loading;
    render();
    load(generation);
}

QCoro::Task<> StaffRowsPage::load(int generation)
{
    QPointer<StaffRowsPage> self(this);
    QList<QVariantMap> rows;
    std::exception_ptr failure = co_await Awaited::failureOf(fetchRows(), rows);
    // The page can be destroyed during the await, so self is tested before m_generation or any
    // other member is read.
    if (!self || generation != m_generation)
        co_return;
    if (failure) {
        m_failure = failureText(failure);
        // Kept beside the text because renderLoadState() needs it at drawing time, when the
        // exception is gone.
        m_retryMends = UserErrorText::classifyLoad(failure, QString::fromLatin1(metaObject()->className())).action()
            == ErrorAction::retry;
        m_phase = Phase::failed;
    } else {
        m_rows = rows;
        m_phase = Phase::loaded;
    }
    render();
}

QString StaffRowsPage::failureText(const std::exception_ptr &failure) const
{
    // A failed read says what went wrong in the classification's words; a backend's own
    // sentence stays, its identifiers and lower-case internals never reach the page.
    return UserErrorText::loadMessage(failure, QString::fromLatin1(metaObject()->className()));
}

QWidget *StaffRowsPage::clearBody()
{
    Kit::clearLayout(m_body);
    return m_body->parentWidget();
}

bool StaffRowsPage::renderLoadState(const LoadStateNames &names)
{
    // Only appends to the column, so the column must already be empty or the spinner or error
    // lands below earlier widgets.
    QWidget *content = m_body->parentWidget();
    if (m_phase == Phase::loading) {
        auto *spinner = new BusySpinner(32, QColor::fromRgba(AppTheme::Palette::green700), content);
        spinner->setObjectName(names.spinner);
        // Equal stretches above and below hold the spinner at mid-height.
        m_body->addStretch(1);
        m_body->addWidget(spinner, 0, Qt::AlignHCenter);
        m_body->addStretch(1);
        return true;
    }
    if (m_phase != Phase::failed)
        return false;
    m_body->addStretch(1);
    auto *icon = new QLabel(content);
    icon->setPixmap(AppIcon::pixmap(QStringLiteral("error"), 40, QColor::fromRgba(AppTheme::Color::dangerText)));
    m_body->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel *text = Kit::text(names.failurePrefix + m_failure, {14, 500, AppTheme::Palette::slate600}, content, Kit::TextLook::plain);
    text->setObjectName(names.error);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    m_body->addWidget(text);
    // An empty retry name leaves the button out even when reading again could mend the failure.
    if (!names.retry.isEmpty() && m_retryMends) {
        auto *retry = new QPushButton(buttonCaption(QStringLiteral("Retry")), content);
        retry->setObjectName(names.retry);
        connect(retry, &QPushButton::clicked, this, [this] { reload(); });
        m_body->addWidget(retry, 0, Qt::AlignHCenter);
    }
    m_body->addStretch(1);
    return true;
}
