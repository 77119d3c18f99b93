#include "screens/exporter/exporter_list_page.h"

#include "services/exporter/exporter_workflow_refresh.h"
#include "widgets/exporter/exporter_responsive_layout.h"
#include "widgets/page_state_stack.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>

ExporterListPage::ExporterListPage(const QString &objectName, const QString &prefix, const QString &barTitle,
                                   const QString &failureHeading, QWidget *parent)
    : QWidget(parent)
    , m_failureHeading(failureHeading)
{
    setObjectName(objectName);
    m_frame = new QVBoxLayout(this);
    m_frame->setContentsMargins(0, 0, 0, 0);
    m_frame->setSpacing(0);
    if (ExporterAppBar *bar = ExporterResponsiveLayout::workstationAppBar(this, barTitle))
        m_frame->addWidget(bar);
    m_pages = new PageStateStack(prefix, this);
    m_list = ExporterResponsiveLayout::constrainedListView(m_pages, {});
    m_pages->setContent(m_list);
    m_frame->addWidget(m_pages, 1);
    QPointer<ExporterListPage> self(this);
    connect(m_list, &ExporterListView::refreshRequested, this, [self] {
        if (self)
            self->reload();
    });
    connect(&ExporterWorkflowRefresh::instance(), &ExporterWorkflowRefresh::changed, this, [self] {
        if (self)
            self->reload();
    });
}

void ExporterListPage::start()
{
    render();
    reload();
}

QCoro::Task<> ExporterListPage::reload()
{
    QPointer<ExporterListPage> self(this);
    if (!hasRows()) {
        m_loading = true;
        m_failure = nullptr;
        render();
    }
    std::exception_ptr failure;
    std::function<void()> place;
    try {
        place = co_await read();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_loading = false;
    // Rows on screen stay; the failure shows only in place of an empty list.
    m_failure = failure;
    if (!failure && place)
        place();
    render();
    Q_EMIT reloaded();
}

bool ExporterListPage::showsList() const
{
    return !((m_loading || m_failure) && !hasRows());
}

void ExporterListPage::render()
{
    if (m_loading && !hasRows()) {
        m_pages->showLoading();
        return;
    }
    if (m_failure && !hasRows()) {
        QPointer<ExporterListPage> self(this);
        m_pages->showFailure(m_failureHeading, m_failure, [self] {
            if (self)
                self->reload();
        });
        return;
    }
    m_pages->showContent();
    m_list->setChildren(buildBody());
}
