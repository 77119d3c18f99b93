#pragma once

#include <QtWidgets/QWidget>

// A page of a stacked widget (a QStackedWidget, or the pages of a QTabWidget) that asks for
// room only while it is the page shown. A stack is as large as the largest of its pages;
// built of such pages it is as large as the page it shows, so a short page (a file picker
// beside a longer paste form, a busy indicator in place of a list) leaves no blank under it.
// Outside a stack the page sizes itself as any widget does.
class StackPage : public QWidget
{
    Q_OBJECT
public:
    explicit StackPage(QWidget *parent = nullptr, bool sizedOnlyWhenShown = true);

    // Whether the page asks for room while another page of its stack is shown.
    void setSizedOnlyWhenShown(bool on);
    bool isShownPage() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;

private:
    void followStack();

    bool m_onlyWhenShown;
    QWidget *m_followed = nullptr;
};
