#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class ResponsiveModal;

// "Process <lot code>": the retired record of a processing yield made directly on a lot.
// The lot card's menu no longer offers it (lots go to the processing floor instead); what
// it records is refused by AppState::recordAggregateLotProcessing, and the dialog stays open
// with that refusal. Its photos are uploaded as the lot's processing evidence.
class RecordProcessingDialog : public QWidget
{
    Q_OBJECT
public:
    RecordProcessingDialog(AppState &state, const QVariantMap &lot, ResponsiveModal *modal);

    QCoro::Task<> uploadPhotos();
    QCoro::Task<> recordYield();
    // The storage paths of the photos uploaded from this dialog.
    const QStringList &photos() const { return m_photos; }

private:
    void renderPhotoButton();

    AppState &m_state;
    QVariantMap m_lot;
    QPointer<ResponsiveModal> m_modal;
    QStringList m_photos;
    QComboBox *m_processType;
    QLineEdit *m_input;
    QLineEdit *m_output;
    QLineEdit *m_loss;
    QPlainTextEdit *m_notes;
    QPushButton *m_photoButton;
};
