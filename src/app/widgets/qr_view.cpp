/*
 * Encodes a text once when it is set and keeps the resulting matrix, so a repaint only scales and
 * draws it. The setters store their value and ask for a repaint; paintEvent reads the matrix,
 * quiet zone and colour they left.
 */
#include "widgets/qr_view.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QPainter>

#include <cmath>

Q_LOGGING_CATEGORY(lcQrView, "kavendu.qrview")

QrView::QrView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("qrView"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QrView::QrView(const QString &text, QWidget *parent)
    : QrView(parent)
{
    setText(text);
}

void QrView::setText(const QString &text)
{
    m_text = text;
    try {
        m_matrix = QrEncoder::encode(text);
    } catch (const std::exception &e) {
        // An empty matrix replaces the old one, so the code of the earlier text does not stay on
        // screen under the new text.
        m_matrix = QrMatrix();
        qCWarning(lcQrView).noquote() << "[QrView]" << e.what();
    }
    update();
}

void QrView::setQuietZone(int modules)
{
    m_quietZone = qMax(0, modules);
    update();
}

void QrView::setDarkColor(const QColor &color)
{
    m_dark = color;
    update();
}

void QrView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int side = qMin(width(), height());
    const QRect square((width() - side) / 2, (height() - side) / 2, side, side);
    painter.fillRect(square, Qt::white);
    if (m_matrix.isEmpty())
        return;
    const int modules = m_matrix.size() + 2 * m_quietZone;
    // Whole pixels per module when there is room for at least one; else a fraction.
    const qreal dpr = devicePixelRatioF();
    // Counted in device pixels, then turned back into logical ones. A 25-module symbol with a
    // quiet zone of 2 in a 200 px square at ratio 1 gets floor(200 / 29) = 6 px a module, so it is
    // 150 px wide with 25 px left on each side.
    const qreal devicePerModule = std::floor(side * dpr / modules);
    const qreal module = devicePerModule >= 1 ? devicePerModule / dpr : qreal(side) / modules;
    const qreal symbol = module * m_matrix.size();
    const QRectF target(square.left() + (side - symbol) / 2, square.top() + (side - symbol) / 2, symbol, symbol);
    QrEncoder::paint(painter, target, m_matrix, m_dark);
}
