#pragma once

#include "services/dispatch/dispatch_records.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class ReceiptStepIndicator;

// A measured-quantity field of the receipt: a number above zero (an empty or unreadable
// text counts as zero); the bag count must also be a whole number.
class ReceiptField : public QWidget
{
    Q_OBJECT
public:
    ReceiptField(QLineEdit *edit, const QString &label, const QString &icon, bool wholeNumbers, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    // Runs the check and shows or clears the message; true when it passes.
    bool validate();
    QString message() const;
    static std::optional<QString> check(const QString &text, bool wholeNumbers);

private:
    QLineEdit *m_edit;
    bool m_whole;
    QLabel *m_message = nullptr;
};

// The three-step warehouse receipt of one truck waybill (Delivery, Measure, Confirm). It
// closes with the dispatch id as text once the receipt is recorded, and with nothing when
// left before. Every retry from the same screen sends the same client operation id.
class ReceiveDispatchScreen : public QWidget
{
    Q_OBJECT
public:
    ReceiveDispatchScreen(AppState &state, DispatchRecord dispatch, QWidget *parent = nullptr);
    ~ReceiveDispatchScreen() override;

    enum Step { delivery = 0, measure = 1, confirmation = 2 };
    int step() const { return m_step; }
    bool sealIntact() const { return m_sealIntact; }
    bool isSubmitting() const { return m_submitting; }
    const QList<DispatchLineRecord> &lines() const { return m_lines; }
    // Made at the first confirm and kept for the life of the screen.
    QString clientOperationId();

    void nextStep();
    bool validateStep();
    void previousStep();
    void setSealIntact(bool intact);
    QCoro::Task<> confirm();

    static QList<DispatchLineRecord> linesOf(const DispatchRecord &dispatch);

Q_SIGNALS:
    void confirmFinished();

private:
    void buildSteps();
    QWidget *buildDeliveryStep();
    QWidget *buildMeasureStep();
    void rebuildConfirmStep();
    void refresh();
    QCoro::Task<> showResultDialog(bool quarantined);

    AppState &m_state;
    DispatchRecord m_dispatch;
    QList<DispatchLineRecord> m_lines;
    QMap<QString, QLineEdit *> m_weights;
    QMap<QString, QLineEdit *> m_bags;
    QList<ReceiptField *> m_fields;
    int m_step = delivery;
    bool m_sealIntact = true;
    bool m_submitting = false;
    std::optional<QString> m_clientOperationId;

    ReceiptStepIndicator *m_indicator = nullptr;
    QWidget *m_pages[3] = {nullptr, nullptr, nullptr};
    QCheckBox *m_seal = nullptr;
    QLabel *m_sealTitle = nullptr;
    QLabel *m_sealSubtitle = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_primary = nullptr;
};

// Three equal segments "1. Delivery", "2. Measure", "3. Confirm"; each up to the current
// step is filled.
class ReceiptStepIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit ReceiptStepIndicator(QWidget *parent = nullptr);
    void setStep(int step);
    int step() const { return m_step; }

private:
    QList<QLabel *> m_segments;
    int m_step = -1;
};
