#include "screens/admin/review_document_list.h"

#include "screens/admin/review_document_actions.h"
#include "services/admin/review_rules.h"
#include "widgets/app_error_state_view.h"
#include "widgets/page_load.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

ReviewDocumentList::ReviewDocumentList(QWidget *context, Setup setup)
    : QObject(context)
    , m_context(context)
    , m_setup(std::move(setup))
    , m_load(new PageLoad<QList<QVariantMap>>(this))
{
    connect(m_load, &PageLoadBase::started, this, &ReviewDocumentList::changed);
    connect(m_load, &PageLoadBase::finished, this, [this] {
        m_documents = m_load->status() == PageLoadBase::Status::failed ? QList<QVariantMap>() : m_load->value();
        m_reviewing.clear();
        Q_EMIT changed();
    });
}

bool ReviewDocumentList::isLoaded() const
{
    return m_load->status() == PageLoadBase::Status::succeeded || m_load->status() == PageLoadBase::Status::failed;
}

void ReviewDocumentList::load()
{
    m_load->start(m_setup.load);
}

QCoro::Task<> ReviewDocumentList::review(int row, bool verified)
{
    if (row < 0 || row >= m_documents.size() || m_reviewing.contains(row))
        co_return;
    QPointer<ReviewDocumentList> self(this);
    const QString documentId = ReviewRules::textOr(m_documents.at(row), QStringLiteral("document_id"), QString());
    m_reviewing.insert(row);
    Q_EMIT changed();
    const bool recorded = co_await ReviewDocuments::awaitVerdict(m_context, m_setup.review(documentId, verified));
    if (!self)
        co_return;
    m_reviewing.remove(row);
    if (recorded && row < m_documents.size())
        m_documents[row].insert(QStringLiteral("review_status"), verified ? QStringLiteral("verified") : QStringLiteral("rejected"));
    Q_EMIT changed();
}

void ReviewDocumentList::fill(QWidget *area)
{
    if (m_load->status() == PageLoadBase::Status::failed) {
        ReviewDocuments::clearArea(area);
        QPointer<ReviewDocumentList> self(this);
        auto *view = AppErrorStateView::forLoad(QStringLiteral("Could not load the compliance documents."), m_load->error(),
                                                [self] {
                                                    if (self)
                                                        self->load();
                                                },
                                                area);
        area->layout()->addWidget(view);
        return;
    }
    ReviewDocuments::fillArea(area, isLoaded(), int(m_documents.size()), m_setup.emptyText, m_setup.emptyName,
                              [this](int row, QWidget *parent) -> QWidget * {
                                  auto *tile = new ReviewDocumentTile(
                                      ReviewDocuments::tileContent(m_documents.at(row), m_setup.preferFileName), parent);
                                  tile->setProperty("documentRow", row);
                                  tile->setVerdictBusy(m_reviewing.contains(row));
                                  connect(tile->openButton(), &QPushButton::clicked, this,
                                          [this, row] { m_setup.open(m_documents.value(row)); });
                                  connect(tile->linkButton(), &QToolButton::clicked, this,
                                          [this, row] { m_setup.copyLink(m_documents.value(row)); });
                                  connect(tile->rejectButton(), &QPushButton::clicked, this, [this, row] { review(row, false); });
                                  connect(tile->verifyButton(), &QPushButton::clicked, this, [this, row] { review(row, true); });
                                  return tile;
                              });
}
