#pragma once

#include <QtGui/QFont>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

// One page of the sign-in screen. A page is built once when its view opens; every
// later redraw runs its refreshers, which bring labels, inputs and enabled states in
// line with the screen's fields.
class AuthPage : public QWidget
{
    Q_OBJECT
public:
    AuthPage(const QString &objectName, QWidget *parent = nullptr);

    void onRefresh(std::function<void()> refresher);
    void refresh();
    // Runs once after the page is first shown (focus on opening).
    void onOpen(std::function<void()> action);

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::vector<std::function<void()>> m_refreshers;
    std::vector<std::function<void()>> m_openActions;
    bool m_opened = false;
};

// A button whose label is one line, centred, drawn smaller when the button is too narrow
// for it instead of wrapping or being cut.
class SingleLineLabelButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    // The font the label is drawn in at the button's present width.
    QFont labelFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect labelArea() const;
};

// Building blocks of the pages.
namespace AuthPageParts {

// A scrolling column with the given margins inside `page`; returns its layout.
QVBoxLayout *scrollColumn(QWidget *page, int left, int top, int right, int bottom, const QString &background);
// A top bar with a back arrow (object name "backButton") and, when `logo`, the brand
// logo centred. `onBack` may be empty: no arrow.
QPushButton *topBar(QVBoxLayout *into, QWidget *parent, std::function<void()> onBack, bool logo, bool dark = false);
QPushButton *filledButton(const QString &text, const QString &objectName, QWidget *parent, const QString &colour = {},
                          bool singleLineLabel = false);
QPushButton *outlinedButton(const QString &text, const QString &objectName, QWidget *parent, bool singleLineLabel = false);
// `font` made just small enough for `text` (a caption, "&&" for an ampersand) to fit in
// `width` px on one line; `font` itself when the text fits.
QFont buildSingleLineButtonLabel(const QString &text, const QFont &font, int width);
QPushButton *textButton(const QString &text, const QString &objectName, QWidget *parent);
QLabel *title(const QString &text, QWidget *parent, int pixelSize = 26);
QLabel *bodyText(const QString &text, QWidget *parent, bool centred = true);
// A code input: number keyboard, centred large spaced digits, at most `maxLength` characters.
QLineEdit *codeField(const QString &objectName, const QString &hint, QWidget *parent, int maxLength = 6);
// A plain labelled text input.
QLineEdit *textField(const QString &objectName, const QString &hint, QWidget *parent);
// A white panel with rounded top corners.
QWidget *sheetPanel(QWidget *parent, QVBoxLayout **content);
// A button whose label switches to a small spinner while `busy`.
void setButtonBusy(QPushButton *button, bool busy, const QString &label);

// The row under a code field, added to `into`: "Resend Code" (object name
// "resendCodeButton") at the start and the countdown ("resendCountdownLabel") at the end.
struct ResendRow {
    QPushButton *resend = nullptr;
    QLabel *countdown = nullptr;
};
ResendRow resendRow(QVBoxLayout *into, QWidget *page);
// The row while a new code can be asked for in `seconds`: the button usable at 0, else
// "Resend in Ns" beside it.
void showResendCountdown(const ResendRow &row, int seconds);

} // namespace AuthPageParts
