#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

// What the registration wizard shows once the application is submitted: the reference,
// a status card and four fixed review milestones, and "Back to Exporter Workspace".
class ExporterApplicationTrackingScreen : public QWidget
{
    Q_OBJECT
public:
    ExporterApplicationTrackingScreen(bool existingProfileUpdated, std::optional<QString> draftId,
                                      std::function<void()> onDone, QWidget *parent = nullptr);

    QString reference() const { return m_reference; }

private:
    QString m_reference;
};

// One milestone: a done node (green circle with a check), the active one (amber ring
// with a small turning indicator) or a pending one (neutral circle with a dot), and the
// connector below every node but the last.
class TimelineNode : public QWidget
{
    Q_OBJECT
public:
    TimelineNode(const QString &title, const QString &subtitle, bool done, bool active, bool last,
                 QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_done;
    bool m_active;
    bool m_last;
};
