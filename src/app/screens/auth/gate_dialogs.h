#pragma once

#include "services/access_states.h"

#include <QtCore/QVariant>
#include <QtWidgets/QFrame>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppState;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

// How a gate modal's card sits over its window.
struct GateModalOptions
{
    int maxCardWidth = 420;
    // A tap outside the card closes it without a value; result dialogs that must be
    // answered turn this off.
    bool barrierDismissible = true;
    // The card is at most this share of the window's height (0: its own height); its
    // content scrolls itself.
    double maxHeightFraction = 0;
};

// A small modal card over its window; a tap outside the card closes it without a value.
class GateModal : public QWidget
{
    Q_OBJECT
public:
    using CardBuilder = std::function<QFrame *(GateModal *modal)>;
    GateModal(QWidget *window, const CardBuilder &card, GateModalOptions options = {});

    void closeWith(const QVariant &value);
    void dismiss();
    QFrame *card() const { return m_card; }
    // The answers of a yes-or-no card added to `row`: `no` then `yes`, closing with false
    // and with true.
    void addAnswerButtons(QHBoxLayout *row, QPushButton *no, QPushButton *yes);
    // The same in a row of their own at the foot of `column`, at its right end.
    void addAnswerRow(QVBoxLayout *column, QPushButton *no, QPushButton *yes);

    // Opens the modal over `context`'s window and waits for the value it closes with.
    static QCoro::Task<std::optional<QVariant>> ask(QWidget *context, CardBuilder card, GateModalOptions options = {});

Q_SIGNALS:
    void finished(const std::optional<QVariant> &value);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    QFrame *m_card = nullptr;
    GateModalOptions m_options;
    bool m_done = false;
};

// The dialog that holds a farmer back until the KYC onboarding profile is submitted.
class KycGateDialog : public QFrame
{
    Q_OBJECT
public:
    KycGateDialog(const QString &featureName, GateModal *modal);
    QString featureName() const { return m_feature; }
    static QString bodyText(const QString &featureName);

private:
    QString m_feature;
};

// The aggregator facility registration gate, worded by the access state.
class AggregatorRegistrationGateDialog : public QFrame
{
    Q_OBJECT
public:
    AggregatorRegistrationGateDialog(AggregatorAccessState accessState, GateModal *modal);
    AggregatorAccessState accessState() const { return m_state; }

    struct Content {
        QString title;
        QString text;
        bool underReviewIcon; // hourglass in amber; otherwise a green lock
        bool offersRegistration;
    };
    static Content contentFor(AggregatorAccessState state);

private:
    AggregatorAccessState m_state;
};

// What the agrovet gate says for an access state.
struct AgrovetGateContent {
    QString title;
    QString text;
    QString registerLabel; // empty: only "Close"
};
AgrovetGateContent agrovetGateContentFor(AgrovetAccessState state);

// true for "Verify KYC" (then "/kyc_onboarding" opens), false for "Maybe Later",
// nothing when dismissed by a tap outside.
QCoro::Task<std::optional<bool>> showKycGateDialog(QWidget *context, QString featureName);
QCoro::Task<> showAggregatorGateDialog(QWidget *context, AppState &state);
QCoro::Task<> showAgrovetGateDialog(QWidget *context, AppState &state);
