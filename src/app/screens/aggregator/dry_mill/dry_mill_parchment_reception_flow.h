#pragma once

#include "services/dry_mill/parchment_reception_form.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppState;

// The weighbridge form of one inbound parchment waybill: Seal Check, Weighbridge,
// Quality & Moisture against the facility's dry-parchment policy, Review & Accept. On a
// page of its own it pops that page after a recorded reception; embedded in the inward
// console it calls onReceived, then onClose.
class DryMillParchmentReceptionWizard : public QWidget
{
    Q_OBJECT
public:
    enum Step { sealCheck, weighbridge, qualityMoisture, reviewAccept };

    DryMillParchmentReceptionWizard(AppState &state, QVariantMap dispatch, bool embedded,
                                    std::function<void()> onClose = {}, std::function<void()> onReceived = {},
                                    QWidget *parent = nullptr);

    // A dispatch with another id starts the reception over; the same id keeps every input.
    void setDispatch(const QVariantMap &dispatch);

    Step step() const { return m_step; }
    bool isSubmitting() const { return m_submitting; }
    bool isPolicyLoading() const { return m_policyLoading; }
    const ParchmentReceptionForm &form() const { return m_form; }
    ParchmentReceptionForm &form() { return m_form; }

    // The action bar: Back, Next Step or Accept into Mill Stock.
    void goBack();
    void nextStep();
    QCoro::Task<> confirm();
    // Reloads the policy and the storage locations (the "Reload Policy" button).
    QCoro::Task<> bootstrap();

    // Shows the current step again from the form (after the form was edited from outside).
    void refresh();

private:
    void initFromDispatch(const QVariantMap &dispatch);
    void rebuildStep();
    QWidget *buildEmbeddedHeader();
    QWidget *buildSealStep();
    QWidget *buildWeighStep();
    QWidget *buildMoistureStep();
    QWidget *buildReviewStep();
    QWidget *buildLotLineWeighCard(const QVariantMap &line, const QString &lotId);
    QWidget *buildLotLineQualityCard(const QVariantMap &line, const QString &lotId);
    void updateVariance();
    void updateStepHeader();
    void updateActions();
    void close();
    void showFailure(const std::exception_ptr &error);

    AppState &m_state;
    bool m_embedded = false;
    std::function<void()> m_onClose;
    std::function<void()> m_onReceived;
    ParchmentReceptionForm m_form;
    Step m_step = sealCheck;
    bool m_submitting = false;
    bool m_policyLoading = true;
    bool m_validateShown = false;
    std::optional<QVariantMap> m_policy;
    QList<QVariantMap> m_storageLocations;

    QWidget *m_header = nullptr;
    QList<QLabel *> m_stepBars;
    QList<QLabel *> m_stepLabels;
    QScrollArea *m_scroll = nullptr;
    QPointer<QLabel> m_varianceLabel;
    QPointer<QLabel> m_varianceIcon;
    QPointer<QWidget> m_varianceBanner;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_accept = nullptr;
    QWidget *m_acceptSpinner = nullptr;
};

// Pushes the wizard for `dispatch` on a page of its own over `context` and completes when
// that page has closed (after a recorded reception or the back navigation).
QCoro::Task<> openDryMillParchmentReceptionWizard(QWidget *context, QVariantMap dispatch);
