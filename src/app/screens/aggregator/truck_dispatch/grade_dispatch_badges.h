#pragma once

#include <QtWidgets/QWidget>

#include <functional>

class QLabel;

// One step of the grade dispatch screen's two-step header: a round marker (the number, or
// a check once done; teal while active, green when done, grey otherwise) beside the title
// over the subtitle. The whole badge is tappable when it has a handler.
class StepBadge : public QWidget
{
    Q_OBJECT
public:
    StepBadge(int number, const QString &title, QWidget *parent = nullptr);

    void setState(const QString &subtitle, bool active, bool done);
    void setTapHandler(std::function<void()> handler) { m_onTap = std::move(handler); }
    bool isActive() const { return m_active; }
    bool isDone() const { return m_done; }
    QString subtitle() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *m_marker;
    QLabel *m_title;
    QLabel *m_subtitle;
    bool m_active = false;
    bool m_done = false;
    std::function<void()> m_onTap;
};

// One figure of the shipment summary: the icon, the value in bold over a small grey label.
class ManifestStat : public QWidget
{
    Q_OBJECT
public:
    ManifestStat(const QString &label, const QString &icon, QWidget *parent = nullptr);
    void setValue(const QString &value);
    QString value() const;

private:
    QLabel *m_value;
};
