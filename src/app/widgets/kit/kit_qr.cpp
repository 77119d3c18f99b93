/*
 * Adds an optional action to QrView through a subclass that overrides the mouse release; callers
 * see a plain QrView of fixed size.
 */
#include "widgets/kit/kit_qr.h"

#include "widgets/qr_view.h"

namespace {

// A QR view that reports a press.
class KitTappableQr : public QrView
{
public:
    KitTappableQr(const QString &text, std::function<void()> onTap, QWidget *parent)
        : QrView(text, parent)
        , m_onTap(std::move(onTap))
    {
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QrView::mouseReleaseEvent(event);
        // Calling an empty std::function would throw, so a view without an action stops after the
        // base class's handling.
        if (m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

namespace Kit {

QrView *qrCode(const QString &text, int size, QWidget *parent, std::function<void()> onTap)
{
    auto *view = new KitTappableQr(text, std::move(onTap), parent);
    view->setFixedSize(size, size);
    return view;
}

} // namespace Kit
