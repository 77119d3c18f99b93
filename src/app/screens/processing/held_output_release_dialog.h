#pragma once

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class AppState;
class QPlainTextEdit;
class QPushButton;
class ResponsiveModal;

// What one release attempt holds while its dialog is open and after: the typed notes and
// evidence references and the storage paths of the photos uploaded so far.
struct HeldReleaseAttempt {
    QString notes;
    QString references;
    QStringList photoPaths;
};

// The body of the release dialog of one held output: heading, grade and location, the
// explanation, the two optional text fields, the photo button (with the count attached)
// and "Cancel" / "Release for dispatch". Photos are uploaded one after another as trace
// evidence of the grade output; a failed upload skips the rest and keeps those uploaded.
class HeldOutputReleaseDialog : public QWidget
{
    Q_OBJECT
public:
    HeldOutputReleaseDialog(AppState &state, const QVariantMap &record, std::shared_ptr<HeldReleaseAttempt> attempt,
                            ResponsiveModal *modal);

    QCoro::Task<> attachPhotos();
    bool isUploading() const { return m_uploading; }

Q_SIGNALS:
    // The photo attachment ended (all uploaded, one failed, or nothing picked).
    void photosAttached();

private:
    void updatePhotoButton();

    AppState &m_state;
    QVariantMap m_record;
    std::shared_ptr<HeldReleaseAttempt> m_attempt;
    QPointer<ResponsiveModal> m_modal;
    QPlainTextEdit *m_notes = nullptr;
    QPlainTextEdit *m_references = nullptr;
    QPushButton *m_photos = nullptr;
    bool m_uploading = false;
};
