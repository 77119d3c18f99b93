#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QVariantMap>
#include <QtWidgets/QFrame>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class ResponsiveModal;
namespace Kit {
class Spinner;
} // namespace Kit

// The subject of a warehouse quality event: exactly one of the three ids is given.
struct QualityEventSubject
{
    std::optional<QString> consignmentId;
    std::optional<QString> inventoryLotId;
    std::optional<QString> stagingLotId;
};

// Records one warehouse quality event: a dialog of at most 520 px on a wide window (the
// form without its own header), a bottom sheet with the form's header otherwise. Yields
// true when an event was recorded, false when the form was closed without saving.
QCoro::Task<bool> showExporterQualityEventSheet(QWidget *context, AppState &state,
                                                                QualityEventSubject subject,
                                                                std::optional<QString> suggestedEventType = std::nullopt);
// The events recorded for the subject, newest first; ends when the history is closed.
QCoro::Task<> showExporterQualityHistory(QWidget *context, AppState &state, QString title, QualityEventSubject subject);

// The form of one quality event.
class ExporterQualityEventSheet : public QWidget
{
    Q_OBJECT
public:
    ExporterQualityEventSheet(AppState &state, QualityEventSubject subject, std::optional<QString> suggestedEventType,
                              bool showHeader, ResponsiveModal *modal, QWidget *parent = nullptr);

    QString eventType() const { return m_eventType; }
    bool isSaving() const { return m_saving; }
    QCoro::Task<> submit();

private:
    void refresh();

    AppState &m_state;
    QualityEventSubject m_subject;
    ResponsiveModal *m_modal;
    QString m_eventType;
    bool m_saving = false;
    QComboBox *m_type = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QPushButton *m_save = nullptr;
    Kit::Spinner *m_saveSpinner = nullptr;
};

// The list of a subject's events with its load, failure, empty and list states.
class ExporterQualityHistoryBody : public QWidget
{
    Q_OBJECT
public:
    ExporterQualityHistoryBody(AppState &state, QualityEventSubject subject, QWidget *parent = nullptr);

    QCoro::Task<> refresh();
    bool isLoading() const { return m_loading; }

Q_SIGNALS:
    void loaded();

private:
    void render();

    AppState &m_state;
    QualityEventSubject m_subject;
    bool m_loading = true;
    QString m_error;
    QList<QVariantMap> m_events;
    int m_generation = 0;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
};

// One recorded event: its icon tile in the event's tone, label ("Latest" on the first),
// time, operator, notes and the attachment mark.
class QualityEventCard : public QFrame
{
    Q_OBJECT
public:
    QualityEventCard(const QVariantMap &event, bool latest, QWidget *parent = nullptr);
    static QString iconForType(const QString &eventType);
    // "d MMM y · HH:mm" in local time, "—" without a readable time.
    static QString timeText(const QVariant &recordedAt);
};
