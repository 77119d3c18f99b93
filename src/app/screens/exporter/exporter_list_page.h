#pragma once

#include <QtCore/QList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

template <typename T>
class PageLoad;
class ExporterListView;
class PageStateStack;
class QVBoxLayout;

// The frame of the exporter's reloading lists (incoming deliveries, staging lots): the
// workstation's app bar, the page-state stack around the pull-to-refresh list, and one
// page load that runs at start, on every exporter workflow refresh tick and on pull to
// refresh. Rows already shown stay while a reload runs and when it fails; the busy page
// and the error view with Retry show only in place of an empty list. Only the latest
// read counts: one that a later reload replaced changes nothing.
class ExporterListPage : public QWidget
{
    Q_OBJECT
public:
    // Until the first read ends, and while any read runs.
    bool isLoading() const;
    // The latest read failed.
    bool hasFailure() const;
    ExporterListView *listView() const { return m_list; }
    // The rows of the last read that succeeded (or as the page changed them since).
    const QList<QVariantMap> &rows() const { return m_rows; }

    // Reads the rows again and shows them.
    void reload();

Q_SIGNALS:
    // A read ended, with rows or with a failure.
    void reloaded();

protected:
    // `prefix` names the state pages; `barTitle` is the workstation app bar's title;
    // `failureHeading` says what could not be loaded.
    ExporterListPage(const QString &objectName, const QString &prefix, const QString &barTitle,
                     const QString &failureHeading, QWidget *parent);

    // The page's read. It touches the page only before its first wait (the page may be gone
    // when the rows arrive).
    virtual QCoro::Task<QList<QVariantMap>> read() = 0;
    // The list's children once rows (or none) are known.
    virtual QList<QWidget *> buildBody() = 0;
    // Shows the list as the rows stand, unless the busy page or the error view stands in
    // its place.
    virtual void render();
    // Starts the first read; called at the end of the page's constructor.
    void start();
    // Replaces the rows on screen at once (a received dispatch leaves before the reload).
    void setRows(QList<QVariantMap> rows);

    QVBoxLayout *frame() const { return m_frame; }
    // Whether the list (rather than the busy page or the error view) shows.
    bool showsList() const;

private:
    PageLoad<QList<QVariantMap>> *m_load = nullptr;
    QList<QVariantMap> m_rows;
    QVBoxLayout *m_frame = nullptr;
    PageStateStack *m_pages = nullptr;
    ExporterListView *m_list = nullptr;
};
