/*
 * Ties one page load to a page-state stack and a list, so that a subclass supplies only read() and
 * buildBody(). reload() hands read() to the load, a success copies the value into m_rows, and the
 * end of a read renders and then emits reloaded(). A subclass calls start() from its own
 * constructor, as read() and buildBody() are still pure virtual while this one runs.
 */
#include "screens/exporter/exporter_list_page.h"

#include "screens/exporter/exporter_responsive_layout.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/page_load.h"
#include "widgets/page_state_stack.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>

ExporterListPage::ExporterListPage(const QString &objectName, const QString &prefix, const QString &barTitle,
                                   const QString &failureHeading, QWidget *parent)
    : QWidget(parent)
    , m_load(new PageLoad<QList<QVariantMap>>(this))
{
    setObjectName(objectName);
    m_frame = Kit::column(this, {0, 0, 0, 0}, 0);
    if (ExporterAppBar *bar = ExporterResponsiveLayout::workstationAppBar(this, barTitle))
        m_frame->addWidget(bar);
    m_pages = new PageStateStack(prefix, this);
    m_list = ExporterResponsiveLayout::constrainedListView(m_pages, {});
    m_pages->setContent(m_list);
    m_frame->addWidget(m_pages, 1);
    QPointer<ExporterListPage> self(this);
    PageLoadView view;
    view.failureHeading = failureHeading;
    view.retry = [self] {
        if (self)
            self->reload();
    };
    view.showLoaded = [this] { m_rows = m_load->value(); };
    view.finished = [this] {
        render();
        Q_EMIT reloaded();
    };
    // Rows on screen stay through a reload and its failure.
    view.keepsContent = [this] { return !m_rows.isEmpty(); };
    m_pages->follow(m_load, std::move(view));
    ExporterResponsiveLayout::reloadOnRefresh(m_list, this, [this] { reload(); });
}

bool ExporterListPage::isLoading() const
{
    // Unset counts as loading, so a page whose start() has not run yet does not pass for an empty
    // list.
    return m_load->status() == PageLoadBase::Status::unset || m_load->isRunning();
}

bool ExporterListPage::hasFailure() const
{
    return m_load->status() == PageLoadBase::Status::failed;
}

void ExporterListPage::start()
{
    render();
    reload();
}

void ExporterListPage::reload()
{
    m_load->start([this] { return read(); });
}

void ExporterListPage::setRows(QList<QVariantMap> rows)
{
    // A running read is not stopped: if it succeeds later, its value replaces these rows.
    m_rows = std::move(rows);
    render();
}

bool ExporterListPage::showsList() const
{
    // Without rows the busy page stands until a read ends, and the error view after a
    // failed one.
    return !m_rows.isEmpty() || m_load->status() == PageLoadBase::Status::succeeded;
}

void ExporterListPage::render()
{
    // Without rows, the stack's busy or error page keeps its place. With rows from an earlier
    // read, the list is rebuilt even after a failure.
    if (!showsList())
        return;
    m_pages->showContent();
    m_list->setChildren(buildBody());
}
