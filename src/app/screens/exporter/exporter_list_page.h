#pragma once

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

class ExporterListView;
class PageStateStack;
class QVBoxLayout;

// The frame of the exporter's reloading lists (incoming deliveries, staging lots): the
// workstation's app bar, the page-state stack around the pull-to-refresh list, and one
// reload that runs at start, on every exporter workflow refresh tick and on pull to
// refresh. Rows already shown stay while a reload runs and when it fails; the busy page
// and the error view with Retry show only in place of an empty list.
class ExporterListPage : public QWidget
{
    Q_OBJECT
public:
    bool isLoading() const { return m_loading; }
    bool hasFailure() const { return bool(m_failure); }
    ExporterListView *listView() const { return m_list; }

    // Reads the rows again and shows them.
    QCoro::Task<> reload();

Q_SIGNALS:
    void reloaded();

protected:
    // `prefix` names the state pages; `barTitle` is the workstation app bar's title;
    // `failureHeading` says what could not be loaded.
    ExporterListPage(const QString &objectName, const QString &prefix, const QString &barTitle,
                     const QString &failureHeading, QWidget *parent);

    // The page's read: awaits its rows and returns what puts them in place. The returned
    // step runs only while the page still exists.
    virtual QCoro::Task<std::function<void()>> read() = 0;
    virtual bool hasRows() const = 0;
    // The list's children once rows (or none) are known.
    virtual QList<QWidget *> buildBody() = 0;
    // Shows the busy page, the error view or the list, as the load stands.
    virtual void render();
    // Starts the first load; called at the end of the page's constructor.
    void start();

    QVBoxLayout *frame() const { return m_frame; }
    // Whether the list (rather than the busy page or the error view) shows.
    bool showsList() const;

private:
    QString m_failureHeading;
    bool m_loading = true;
    std::exception_ptr m_failure;
    QVBoxLayout *m_frame = nullptr;
    PageStateStack *m_pages = nullptr;
    ExporterListView *m_list = nullptr;
};
