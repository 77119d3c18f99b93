/*
 * Swaps a button's text for a spinner and back. The real caption lives in m_caption, since the
 * button's own text is empty while busy. Busy does not change whether the button is enabled.
 */
#include "widgets/kit/kit_busy_button.h"

#include "theme/palette.h"
#include "widgets/busy_spinner.h"
#include "widgets/button_caption.h"

#include <QtGui/QColor>

namespace Kit {

namespace {

constexpr int kBusySpinnerSize = 18;

} // namespace

BusyButton::BusyButton(const QString &text, QWidget *parent)
    : QPushButton(buttonCaption(text), parent)
    , m_caption(text)
{
}

void BusyButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (busy) {
        if (!m_spinner)
            m_spinner = new BusySpinner(kBusySpinnerSize, QColor::fromRgba(AppTheme::Palette::slate500), this);
        setText(QString());
        // No layout holds the spinner, so it is centred by hand: on a 118 by 44 button it goes to
        // (50, 13).
        m_spinner->move((width() - kBusySpinnerSize) / 2, (height() - kBusySpinnerSize) / 2);
        m_spinner->show();
    } else {
        if (m_spinner)
            m_spinner->hide();
        setText(buttonCaption(m_caption));
    }
}

void BusyButton::setCaption(const QString &caption)
{
    // While busy only the stored caption changes; setBusy(false) puts it on the button.
    m_caption = caption;
    if (!m_busy)
        setText(buttonCaption(caption));
}

void BusyButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    if (m_spinner)
        m_spinner->move((width() - kBusySpinnerSize) / 2, (height() - kBusySpinnerSize) / 2);
}

} // namespace Kit
