#pragma once

#include <QtCore/QString>
#include <QtWidgets/QPushButton>

class BusySpinner;
class QResizeEvent;

namespace Kit {

// A push button that shows a small spinner instead of its caption while busy.
class BusyButton : public QPushButton
{
    Q_OBJECT
public:
    BusyButton(const QString &text, QWidget *parent = nullptr);
    void setBusy(bool busy);
    void setCaption(const QString &caption);
    bool isBusy() const { return m_busy; }
    // The caption as set (also while the spinner shows).
    const QString &caption() const { return m_caption; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_caption;
    bool m_busy = false;
    BusySpinner *m_spinner = nullptr;
};

} // namespace Kit
