#pragma once

#include "services/exporter/exporter_compliance_documents.h"
#include "widgets/animated_steps.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QVariantMap>
#include <QtWidgets/QFrame>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// Four numbered circles joined by three connectors: steps before the current one done
// (a check mark), the current one ringed, later ones neutral. Tapping an earlier step
// reports it (no tap while the handler is empty).
class RegistrationStepIndicator : public AnimatedSteps
{
    Q_OBJECT
public:
    explicit RegistrationStepIndicator(QWidget *parent = nullptr);

    void setTapHandler(std::function<void(int)> handler) { m_onTap = std::move(handler); }
    bool tappable() const { return bool(m_onTap); }
    // The centre of a step's circle (for tests and the tap handling).
    QPoint circleCentre(int step) const;
    QSize sizeHint() const override { return {480, 56}; }
    QSize minimumSizeHint() const override { return {240, 56}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void(int)> m_onTap;
};

// The card of one wizard step: icon, title, subtitle, then the step's contents.
QFrame *registrationSectionCard(const QString &title, const QString &subtitle, const QString &iconName,
                                const QList<QWidget *> &contents);

// "Calculated Storage: … Metric Tons (… kg)" under the capacity field, following every
// edit; hidden while the capacity is not a number above 0.
class WarehouseCapacityPreview : public QLabel
{
    Q_OBJECT
public:
    explicit WarehouseCapacityPreview(QLineEdit *capacity, QWidget *parent = nullptr);

private:
    void follow(const QString &text);
};

// A titled group of label-value pairs of the audit step.
QFrame *auditSummaryGroup(const QString &title, const QString &iconName, const QList<QPair<QString, QString>> &rows);

// The ring and the sentence of the documents step's readiness.
class DocumentReadiness : public QFrame
{
    Q_OBJECT
public:
    DocumentReadiness(int verified, int required, QWidget *parent = nullptr);
    int percent() const { return m_percent; }

private:
    int m_percent;
};

// One document type's card: the dashed empty slot with "Upload", or the staged row with
// its badge, file name, scan note and "Replace".
class DocumentCard : public QFrame
{
    Q_OBJECT
public:
    DocumentCard(const ExporterComplianceDocumentType &type, const std::optional<QVariantMap> &row, bool busy,
                 std::function<void(QString)> onUpload, QWidget *parent = nullptr);

    QString typeCode() const { return m_code; }
    QString badge() const { return m_badge; }
    QPushButton *actionButton() const { return m_action; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_code;
    QString m_badge;
    bool m_empty;
    QPushButton *m_action = nullptr;
};
