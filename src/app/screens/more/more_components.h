#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QFrame>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

// Symbols of the More screen: the application's SVG icons (AppIcon).
namespace MoreIcon {
QPixmap pixmap(const QString &name, int size, const QColor &color);
QLabel *label(const QString &name, int size, const QColor &color, QWidget *parent = nullptr);
} // namespace MoreIcon

namespace MoreColors {
inline const QColor green{0x15, 0x80, 0x3D};
inline const QColor paleGreen{0xDC, 0xFC, 0xE7};
inline const QColor grey{0x64, 0x74, 0x8B};
inline const QColor amber{0xD9, 0x77, 0x06};
inline const QColor paleAmber{0xFE, 0xF3, 0xC7};
inline const QColor red{0xDC, 0x26, 0x26};
inline const QColor blue{0x25, 0x63, 0xEB};
inline const QColor text{0x0F, 0x17, 0x2A};
} // namespace MoreColors

// A white card with the soft shadow holding the rows of one section.
class MoreSectionCard : public QFrame
{
    Q_OBJECT
public:
    explicit MoreSectionCard(QWidget *parent = nullptr);
    QVBoxLayout *rows() const { return m_rows; }
    // Adds a row, with a divider before it when rows are already there.
    void addRow(QWidget *row, bool divider = true);

private:
    QVBoxLayout *m_rows;
};

// An icon in a pale green badge, a bold title and an optional part at the right.
class MoreSectionHeader : public QWidget
{
    Q_OBJECT
public:
    MoreSectionHeader(const QString &icon, const QString &title, QWidget *trailing = nullptr, QWidget *parent = nullptr);
};

// A read-only row: icon, label and a value aligned right on one line.
class InfoTile : public QWidget
{
    Q_OBJECT
public:
    InfoTile(const QString &icon, const QString &label, const QString &value, std::optional<QColor> valueColor = {},
             bool isLast = false, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QString value() const { return m_value; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QString m_label;
    QString m_value;
    QString m_shownValue; // the value's words; its symbols are pictures beside them
    QLabel *m_valueLabel;
};

// A tappable row: icon, label, a part at the right (value, switch, chip) and a chevron.
class SettingsTile : public QFrame
{
    Q_OBJECT
public:
    SettingsTile(const QString &icon, const QString &label, QWidget *trailing, bool chevron, bool isLast = false,
                 QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QWidget *trailing() const { return m_trailing; }
    // What a tap does.
    void tap();

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_label;
    QWidget *m_trailing;
};

// A rounded chip with a text (and an optional leading symbol).
QLabel *moreChip(const QString &text, const QColor &foreground, const QColor &background, QWidget *parent = nullptr);
// The same chip for a text that begins with an emoji, drawn as its picture.
QWidget *morePictureChip(const QString &text, const QColor &foreground, const QColor &background,
                         QWidget *parent = nullptr);
// Value text whose emoji (a flag) are drawn as pictures.
QWidget *morePictureValue(const QString &text, const QColor &color, QWidget *parent = nullptr);
// Grey or coloured value text for the right of a row.
QLabel *moreValueText(const QString &text, const QColor &color, QWidget *parent = nullptr);
// A wrapping text named `name` in the style sheet `style`.
QLabel *moreWrappedText(const QString &text, const char *name, const QString &style, QWidget *parent);

// A small on/off switch painted in the theme's green.
class MoreSwitch : public QWidget
{
    Q_OBJECT
public:
    explicit MoreSwitch(bool on, QWidget *parent = nullptr);
    bool isOn() const { return m_on; }
    void setOn(bool on)
    {
        m_on = on;
        update();
    }
    QSize sizeHint() const override { return {44, 24}; }

Q_SIGNALS:
    void toggled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_on;
};
