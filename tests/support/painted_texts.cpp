/*
 * Runs an item delegate against a paint device without pixels and returns the strings it drew.
 * ofItem() fills a style option from the view and opens a QPainter on a TextRecordingDevice; the
 * painter sends its drawing to that device's TextRecordingEngine, which stores each text item.
 * Text that reaches the engine as a path or a pixmap leaves no entry.
 */
#include "support/painted_texts.h"

#include <QtGui/QPaintDevice>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemDelegate>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QStyleOptionViewItem>

#include <algorithm>

namespace {

// A paint engine that keeps the texts drawn on it and draws nothing.
class TextRecordingEngine : public QPaintEngine
{
public:
    // QPainter stays inactive when this gives false, and nothing would be recorded.
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    // The base class draws either polygon through the other: both are taken here.
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath &) override {}
    void drawTextItem(const QPointF &, const QTextItem &item) override { texts.append(item.text()); }
    Type type() const override { return QPaintEngine::User; }

    QStringList texts;
};

class TextRecordingDevice : public QPaintDevice
{
public:
    explicit TextRecordingDevice(const QSize &size) : m_size(size) {}
    ~TextRecordingDevice() override = default;
    // Const in the base class yet handing out a writable engine, which is why m_engine is mutable.
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QStringList texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        // At 96 dpi a pixel is 25.4 / 96 mm, written as 254 / 960 to stay in integers: 960 px give
        // 254 mm.
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return 0;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    QSize m_size;
    mutable TextRecordingEngine m_engine;
};

} // namespace

namespace PaintedTexts {

QStringList ofItem(QAbstractItemView *view, const QModelIndex &index)
{
    if (!view || !index.isValid() || !view->itemDelegateForIndex(index))
        return {};
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.font = view->font();
    option.widget = view;
    // Set even if the viewport is disabled; no selected state is added, so the item is painted as
    // an unselected one.
    option.state |= QStyle::State_Enabled;
    // QRect::right() is left + width - 1, hence the + 1: an item at x 300, 200 wide, has right()
    // 499 and needs 500 px, even in a 400 px viewport.
    TextRecordingDevice device(QSize(std::max(view->viewport()->width(), option.rect.right() + 1),
                                     std::max(view->viewport()->height(), option.rect.bottom() + 1)));
    {
        QPainter painter(&device);
        view->itemDelegateForIndex(index)->paint(&painter, option, index);
    }
    return device.texts();
}

} // namespace PaintedTexts
