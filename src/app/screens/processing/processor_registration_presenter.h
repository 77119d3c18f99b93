#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class AppState;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// The data side of the processor registration screen, which the processing floor's
// ProcessorRegistrationScreen hosts: the applications load that fills the facility
// details, the documents step (the compliance documents of the current application, the
// way back to the details, the renewal of an approved registration and the closing
// button) and the renewal itself. The host owns the layout of the details step and its
// five fields, which it binds here.
class ProcessorRegistrationPresenter : public QObject
{
    Q_OBJECT
public:
    // The host's five text fields of the facility details; any may be left unbound.
    struct Fields {
        QPointer<QLineEdit> legalName;
        QPointer<QPlainTextEdit> premisesAddress;
        QPointer<QLineEdit> regulatoryJurisdictionCode;
        QPointer<QLineEdit> declaredCapacityKg;
        QPointer<QLineEdit> licenceNumber;
    };

    ProcessorRegistrationPresenter(AppState &state, QWidget *host, bool embeddedInWorkstation);

    void bindFields(const Fields &fields) { m_fields = fields; }
    const Fields &fields() const { return m_fields; }

    const QList<QVariantMap> &applications() const { return m_applications; }
    // The first application row, the facility's current one.
    std::optional<QVariantMap> currentApplication() const;
    // 0 the facility details, 1 the documents.
    int step() const { return m_step; }
    void setStep(int step);
    // Set while the details are submitted (by the host) or a renewal runs.
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    const QString &countryCode() const { return m_countryCode; }
    void setCountryCode(const QString &code) { m_countryCode = code; }
    // Embedded in the workstation, or a window at least 768 wide.
    bool isWideLayout() const;

    // Loads the applications; while the host is still shown keeps them and, with at least
    // one, fills the fields that are still empty from the first, takes its country code
    // (else "KE") and moves from the details step to the documents step. A failed load
    // changes nothing and says nothing itself: loadError() keeps the failure (until the
    // next load succeeds) and loadFailed tells the host, which may show it.
    QCoro::Task<> load();
    std::exception_ptr loadError() const { return m_loadError; }
    // The documents step for the current application (or none): the host shows it as its
    // step 1.
    QWidget *buildDocumentsStep(const std::optional<QVariantMap> &current, bool wide, QWidget *parent);
    // Starts a renewal: busy meanwhile; green "Renewal started. ..." then a new load, or a
    // red snack bar with the failure.
    QCoro::Task<> startRenewal();

    // The page class of the compliance documents component the documents step embeds
    // (given "processorApplicationId").
    static constexpr const char *kComplianceDocumentsPage = "ComplianceDocuments";

Q_SIGNALS:
    void stepChanged(int step);
    void busyChanged(bool busy);
    void applicationsChanged();
    void loadFailed();

private:
    void applyLoadedRows(const QList<QVariantMap> &rows);

    AppState &m_state;
    QPointer<QWidget> m_host;
    bool m_embedded;
    Fields m_fields;
    QList<QVariantMap> m_applications;
    int m_step = 0;
    bool m_busy = false;
    QString m_countryCode = QStringLiteral("KE");
    std::exception_ptr m_loadError;
};
