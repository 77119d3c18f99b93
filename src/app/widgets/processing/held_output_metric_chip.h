#pragma once

#include <QtCore/QString>
#include <QtGui/QFont>

class QPainter;
class QRect;
class QSize;

// The small chip of a held output card: an icon and a one-line label on a light grey
// capsule. Cards are painted by their delegate, so the chip measures and paints itself.
class HeldOutputMetricChip
{
public:
    HeldOutputMetricChip(QString icon, QString label) : m_icon(std::move(icon)), m_label(std::move(label)) {}

    const QString &icon() const { return m_icon; }
    const QString &label() const { return m_label; }
    static QFont font(const QFont &base);
    QSize size(const QFont &base) const;
    // The label is cut with an ellipsis when `rect` is narrower than size().
    void paint(QPainter &painter, const QRect &rect, const QFont &base) const;

    static constexpr int kHeight = 26;

private:
    QString m_icon;
    QString m_label;
};
