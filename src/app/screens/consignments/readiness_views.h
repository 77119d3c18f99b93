#pragma once

#include "services/consignments/consignment_readiness.h"
#include "services/consignments/consignment_records.h"

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>

#include <array>
#include <functional>
#include <optional>

class AppState;
class QBoxLayout;
class QLineEdit;
class QPushButton;

// The read-only views of the shipping readiness screen. Each is built again from what the
// screen hands in whenever the screen redraws and keeps no state of its own; actions go
// back to the screen through the callbacks it hands in.

// One text of the readiness screen that outlives its views: the fields on screen edit it,
// and everything that listens hears every change of its text.
class ReadinessText : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    const QString &text() const { return m_text; }
    // Emits changed() only when the text differs.
    void setText(const QString &text);

Q_SIGNALS:
    void changed(const QString &text);

private:
    QString m_text;
};

// The label, icon, title and subtitle of each of the four steps.
struct ReadinessStepMeta
{
    QString label;
    QString icon;
    QString title;
    QString subtitle;

    static constexpr int kCount = 4;
    static const ReadinessStepMeta &of(int step);
};

// A card with the step's title and subtitle over the step's content.
class ReadinessSectionCard : public QFrame
{
public:
    ReadinessSectionCard(const QString &title, const QString &subtitle, QWidget *content, QWidget *parent = nullptr);
};

// One step of the indicator: a circular mark over its label. "state" is "done",
// "current" or "upcoming".
class ReadinessStepNode : public QWidget
{
public:
    enum class State { done, current, upcoming };
    // `before`: the node's state at the last redraw, if it was shown; a change animates.
    ReadinessStepNode(int step, State state, std::optional<State> before = std::nullopt, QWidget *parent = nullptr);
    State state() const { return m_state; }

private:
    State m_state;
};

// The four steps side by side with a connector before every node but the first; a
// connector's "active" property is true (green) when the current step is at or past
// the node after it.
class ReadinessStepIndicator : public QFrame
{
public:
    // `previousStep`: the step shown at the last redraw, if any; the nodes that changed
    // move to their new look over 220 ms.
    explicit ReadinessStepIndicator(int currentStep, std::optional<int> previousStep = std::nullopt,
                                    QWidget *parent = nullptr);
};

// The banners above (or instead of) the steps.
class ReturnedBanner : public QFrame
{
public:
    explicit ReturnedBanner(const QString &reason, QWidget *parent = nullptr);
};
class ApprovedBanner : public QFrame
{
public:
    explicit ApprovedBanner(QWidget *parent = nullptr);
};
class CompletedBanner : public QFrame
{
public:
    explicit CompletedBanner(QWidget *parent = nullptr);
};

// A bold label in a 110 px column beside its value; an empty value shows "—".
class ReadinessReviewRow : public QWidget
{
public:
    ReadinessReviewRow(const QString &label, const QString &value, QWidget *parent = nullptr);
};

// The small upper-case heading of one section of the contract panel.
class ContractSectionTitle : public QLabel
{
public:
    explicit ContractSectionTitle(const QString &text, QWidget *parent = nullptr);
};

// A pill: "Draft", "Ready", else the status's label of the consignment list ("Returned",
// "Approved"; an unknown status in words). Green, but amber for a contract returned for
// revision, as the banner above it says.
class ContractStatusChip : public QLabel
{
public:
    explicit ContractStatusChip(const QString &status, QWidget *parent = nullptr);
    static QString labelOf(const QString &status);
};

// The sales contract terms of a consignment, read-only.
class ContractReviewPanel : public QFrame
{
public:
    explicit ContractReviewPanel(const ConsignmentRecord &consignment, QWidget *parent = nullptr);
    // The permitted weight variance always with one decimal: 2 gives "2.0%".
    static QString varianceText(const QVariant &value);
};

// Step 0: the contract panel (or its loading card) and, when handed in, "Edit contract".
class ContractStep : public QWidget
{
public:
    ContractStep(const std::optional<ConsignmentRecord> &consignment, std::function<void()> editContract,
                 QWidget *parent = nullptr);
    // The section card of step 0: its subtitle says it is loading while there is none.
    static ReadinessSectionCard *card(const std::optional<ConsignmentRecord> &consignment,
                                      std::function<void()> editContract, QWidget *parent = nullptr);
};

// An outlined text field on one readiness text: label over it, green leading icon, hint
// and, when given, a button at its end.
class ReadinessField : public QWidget
{
public:
    ReadinessField(ReadinessText *text, const QString &objectName, const QString &label, const QString &icon,
                   const QString &hint, QWidget *parent = nullptr);
    QLineEdit *edit() const { return m_edit; }

protected:
    QLineEdit *m_edit = nullptr;
};

// Step 1: the five shipping fields.
class ShippingStep : public QWidget
{
public:
    ShippingStep(const std::array<ReadinessText *, 5> &fields, QWidget *parent = nullptr);
};

// What the documents step shows for the files of the four types.
struct ReadinessDocumentFiles
{
    QMap<ExportDocumentType, QString> pending;        // local paths
    QMap<ExportDocumentType, QVariantMap> registered; // saved entries
};

// One document type's reference field with its attach button and the attached file.
class DocumentReferenceField : public ReadinessField
{
public:
    DocumentReferenceField(ExportDocumentType type, ReadinessText *reference, const ReadinessDocumentFiles &files,
                           std::function<void(ExportDocumentType)> pick, QWidget *parent = nullptr);
};

// Step 2: the four reference fields in the fixed type order.
class DocumentsStep : public QWidget
{
public:
    DocumentsStep(const std::array<ReadinessText *, 4> &references, const ReadinessDocumentFiles &files,
                  std::function<void(ExportDocumentType)> pick, QWidget *parent = nullptr);
    // The name a registered attachment shows: its `original_filename`, else the last
    // segment of its `storage_path`, else none.
    static std::optional<QString> existingFilename(const QVariantMap &attachment);
    // A pending file, or a registered attachment that has a name to show.
    static bool isAttached(ExportDocumentType type, const ReadinessDocumentFiles &files);
};

// Pre-shipment inspection and QC history for the consignment, below the documents card.
class DocumentStepQcToolbar : public QWidget
{
public:
    DocumentStepQcToolbar(AppState &state, const QString &consignmentId, bool submitting, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();
    QBoxLayout *m_buttons = nullptr;
};

// Step 3: what will be submitted.
class ReadinessConfirmStep : public QFrame
{
public:
    ReadinessConfirmStep(const std::optional<ConsignmentRecord> &consignment, const std::array<ReadinessText *, 9> &texts,
                         QWidget *parent = nullptr);
};
