#pragma once

#include "services/consignments/consignment_readiness.h"
#include "services/consignments/consignment_records.h"
#include "services/consignments/consignment_review.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppState;
class ElidedLabel;
class ExporterAppBar;
class ExporterListView;
namespace Kit {
class Spinner;
} // namespace Kit
namespace ConsignmentWidgets { class TapCard; }

// The delivered face: the whole export journey read back from the backend, with the
// public product passport. It loads once when it is built; a failed load shows only
// "Details unavailable" with the failure's text.
class DeliveredView : public QWidget
{
    Q_OBJECT
public:
    DeliveredView(AppState &state, ConsignmentRecord record, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }

Q_SIGNALS:
    void loaded();

private:
    QCoro::Task<> start();
    void render();
    QList<QWidget *> buildSections() const;

    AppState &m_state;
    ConsignmentRecord m_record;
    ExporterListView *m_list = nullptr;
    bool m_loading = true;
    std::optional<ConsignmentReviewBundle> m_review;
    QVariantMap m_passport;
    QString m_error;
};

// Finishes one consignment: records its shipment (any status but "shipped" and
// "delivered"), records the buyer's receipt ("shipped"), or shows the delivered view.
// After a save it closes with {exporter_consignment_id, status}. A retried save links the
// file already stored for an unchanged attachment instead of storing it again.
class ExporterConsignmentFulfilmentScreen : public QWidget
{
    Q_OBJECT
public:
    enum class Face { shipment, delivery, delivered };

    ExporterConsignmentFulfilmentScreen(AppState &state, ConsignmentRecord record, QWidget *parent = nullptr);

    Face face() const { return m_face; }
    bool isBusy() const { return m_busy; }
    bool buyerConfirmed() const { return m_buyerConfirmed; }
    QString attachment() const { return m_attachment; }

    QCoro::Task<> save();
    QCoro::Task<> pick();
    // Tapping a method tile: sets the method, empties the reference and drops the file.
    void chooseMethod(bool buyerConfirmed);
    void clearAttachment();

private:
    QWidget *buildHeaderCard() const;
    QWidget *buildLogisticsSummary() const;
    QWidget *buildEntryCard();
    QWidget *buildFooter();
    QWidget *buildMethodTile(bool buyerConfirmedTile);
    void refreshEntry();
    void setBusy(bool busy);

    AppState &m_state;
    ConsignmentRecord m_record;
    QString m_id;
    Face m_face = Face::shipment;
    QString m_attachment;
    bool m_buyerConfirmed = true;
    bool m_busy = false;
    // Shared with a running save, which may outlive the page.

    QLineEdit *m_reference = nullptr;
    QWidget *m_referenceBox = nullptr;
    QWidget *m_buyerNote = nullptr;
    QPushButton *m_attachButton = nullptr;
    QWidget *m_attachmentReady = nullptr;
    ElidedLabel *m_attachmentName = nullptr;
    QToolButton *m_attachmentClear = nullptr;
    QList<ConsignmentWidgets::TapCard *> m_tiles;
    QPointer<ExporterAppBar> m_appBar;
    QPushButton *m_back = nullptr;
    QPushButton *m_primary = nullptr;
    Kit::Spinner *m_primarySpinner = nullptr;
};
