/*
 * Loads the documents of one application and keeps several views of them in step. load starts the
 * fetch, whose start and finish both lead to the changed signal, and changed renders each living
 * view from the load's status and m_documents. A verdict from a tile button goes through review,
 * which edits the stored row and emits changed again, so no reload is needed. The actual calls are
 * the functions of the Setup given at construction.
 */
#include "screens/admin/review_document_list.h"

#include "screens/admin/review_document_actions.h"
#include "services/admin/review_rules.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/page_load.h"
#include "widgets/page_state_stack.h"
#include "widgets/stack_page.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

ReviewDocumentList::ReviewDocumentList(QWidget *context, Setup setup)
    : QObject(context)
    , m_setup(std::move(setup))
    , m_load(new PageLoad<QList<QVariantMap>>(this))
{
    connect(m_load, &PageLoadBase::started, this, &ReviewDocumentList::changed);
    connect(m_load, &PageLoadBase::finished, this, [this] {
        // A failed load also drops the rows of an earlier one. The rows are stored before changed
        // is emitted because the views fill their tiles from m_documents.
        m_documents = m_load->status() == PageLoadBase::Status::failed ? QList<QVariantMap>() : m_load->value();
        Q_EMIT changed();
    });
    // Every view shows the list as it stands.
    connect(this, &ReviewDocumentList::changed, this, [this] {
        // A QPointer turns null when its view is deleted; those entries are dropped here before
        // anything is drawn.
        m_views.removeAll(nullptr);
        for (const QPointer<PageStateStack> &view : std::as_const(m_views))
            render(view);
    });
}

bool ReviewDocumentList::isLoaded() const
{
    // A failed load counts as loaded: this tells whether the load has ended, not whether there are
    // rows.
    return m_load->status() == PageLoadBase::Status::succeeded || m_load->status() == PageLoadBase::Status::failed;
}

void ReviewDocumentList::load()
{
    m_load->start(m_setup.load);
}

QCoro::Task<> ReviewDocumentList::review(int row, bool verified)
{
    // Each press sends its own verdict; the last answer to arrive sets the status.
    if (row < 0 || row >= m_documents.size())
        co_return;
    QPointer<ReviewDocumentList> self(this);
    const QString documentId = ReviewRules::textOr(m_documents.at(row), QStringLiteral("document_id"), QString());
    const bool recorded = co_await ReviewDocuments::awaitVerdict(m_setup.review(documentId, verified));
    // During the wait the list may be deleted, or a reload may leave fewer rows, so both are
    // tested before the row is touched. A verdict that failed leaves the status and the views as
    // they were.
    if (!self || !recorded || row >= m_documents.size())
        co_return;
    m_documents[row].insert(QStringLiteral("review_status"), verified ? QStringLiteral("verified") : QStringLiteral("rejected"));
    Q_EMIT changed();
}

PageStateStack *ReviewDocumentList::addView(const QString &objectName, QWidget *parent)
{
    auto *view = new PageStateStack(objectName, parent, PageStateStack::Sizing::shownPage);
    view->setObjectName(objectName);
    // The view sits in a card, whose padding is the error view's margin.
    view->failureColumn()->setContentsMargins(0, 0, 0, 0);
    auto *tiles = new StackPage(view);
    tiles->setObjectName(objectName + QStringLiteral("Tiles"));
    Kit::column(tiles, {0, 0, 0, 0}, 10);
    view->setContent(tiles);
    m_views.append(view);
    // Draws the present state at once, so a view added after the load has ended does not wait for
    // the next change.
    render(view);
    return view;
}

void ReviewDocumentList::render(PageStateStack *view)
{
    switch (m_load->status()) {
    case PageLoadBase::Status::unset:
    case PageLoadBase::Status::running:
        view->showLoading();
        return;
    case PageLoadBase::Status::failed: {
        // The retry runs at some later press, when this list may be gone, hence the guarded
        // pointer.
        QPointer<ReviewDocumentList> self(this);
        view->showFailure(QStringLiteral("Could not load the compliance documents."), m_load->error(), [self] {
            if (self)
                self->load();
        });
        return;
    }
    case PageLoadBase::Status::succeeded:
        fillTiles(view->content());
        view->showContent();
        return;
    }
}

void ReviewDocumentList::fillTiles(QWidget *column)
{
    ReviewDocuments::fillArea(column, int(m_documents.size()), m_setup.emptyText, m_setup.emptyName,
                              [this](int row, QWidget *parent) -> QWidget * {
                                  auto *tile = new ReviewDocumentTile(
                                      ReviewDocuments::tileContent(m_documents.at(row), m_setup.preferFileName), parent);
                                  tile->setProperty("documentRow", row);
                                  // The buttons hold the row number and look the document up when
                                  // clicked, so they pass on its present data; value gives an
                                  // empty map if the row is out of range by then.
                                  connect(tile->openButton(), &QPushButton::clicked, this,
                                          [this, row] { m_setup.open(m_documents.value(row)); });
                                  connect(tile->linkButton(), &QToolButton::clicked, this,
                                          [this, row] { m_setup.copyLink(m_documents.value(row)); });
                                  connect(tile->rejectButton(), &QPushButton::clicked, this, [this, row] { review(row, false); });
                                  connect(tile->verifyButton(), &QPushButton::clicked, this, [this, row] { review(row, true); });
                                  return tile;
                              });
}
