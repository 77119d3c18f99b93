#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;

// Records what arrived with a truck: the weight on arrival, the seal's state, notes and
// evidence (typed references and uploaded photos). Opened by the verification scanner for
// a dispatch awaiting receipt at the operator's facility.
//
// Completes when the dialog has closed: none when cancelled or dismissed, true when the
// receipt was recorded as disputed, false when it was recorded with any other status.
QCoro::Task<std::optional<bool>> showDestinationDispatchReceiptDialog(QWidget *context, QVariantMap dispatch,
                                                                      AppState &state);

// The dialog's content. "Confirm" and the photo button are disabled, with the inputs,
// while their call runs.
class DestinationDispatchReceiptForm : public QWidget
{
    Q_OBJECT
public:
    DestinationDispatchReceiptForm(AppState &state, QVariantMap dispatch, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    QSize sizeHint() const override;
    const QStringList &uploadedEvidence() const { return m_uploaded; }

    QCoro::Task<> confirm();
    QCoro::Task<> uploadPhotos();

Q_SIGNALS:
    // The receipt was recorded; `disputed` tells whether the reply's status says so.
    void recorded(bool disputed);
    void cancelled();

private:
    void setBusy(bool busy);
    void renderPhotoButton();

    AppState &m_state;
    QVariantMap m_dispatch;
    QStringList m_uploaded;
    bool m_busy = false;
    QLineEdit *m_weight = nullptr;
    QComboBox *m_seal = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QPlainTextEdit *m_references = nullptr;
    QPushButton *m_photo = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
    QScrollArea *m_scroll = nullptr;
};
