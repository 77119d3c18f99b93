#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>

#include <chrono>

class QPushButton;
class QVBoxLayout;
class QVariantAnimation;

// The small building blocks every exporter screen draws with: tones, cards, pills,
// label-value rows, empty states, a spinner and tinted snack bars.
namespace ExporterTone {
inline const QColor green{0x15, 0x80, 0x3D};
inline const QColor greenFill{0xDC, 0xFC, 0xE7};
inline const QColor amber{0xB4, 0x53, 0x09};
inline const QColor amberFill{0xFE, 0xF3, 0xC7};
inline const QColor red{0xB9, 0x1C, 0x1C};
inline const QColor redFill{0xFE, 0xE2, 0xE2};
inline const QColor blue{0x1D, 0x4E, 0xD8};
inline const QColor blueFill{0xDB, 0xEA, 0xFE};
inline const QColor slate{0x47, 0x55, 0x69};
inline const QColor slateFill{0xF1, 0xF5, 0xF9};
inline const QColor ink{0x0F, 0x17, 0x2A};
inline const QColor muted{0x64, 0x74, 0x8B};
inline const QColor border{0xE2, 0xE8, 0xF0};
} // namespace ExporterTone

namespace ExporterUi {

QString cssColor(const QColor &color);

// A label with a pixel size, weight and colour; word-wrapped unless `wrap` is off.
QLabel *text(const QString &content, int pixelSize, QWidget *parent = nullptr, bool bold = false,
             const QColor &color = ExporterTone::ink, bool wrap = true);
// A glyph of the shell's icon set as a label.
QLabel *icon(const QString &name, int size, const QColor &color, QWidget *parent = nullptr);
// A rounded white card with a thin border; its layout is a column with `spacing`.
QFrame *card(QWidget *parent = nullptr, int spacing = 10, QMargins margins = QMargins(16, 16, 16, 16));
QVBoxLayout *column(QWidget *card);
// A section card: title, explanatory sentence, then the caller's content.
QFrame *sectionCard(const QString &title, const QString &subtitle, QWidget *parent = nullptr);
// A fully rounded pill of bold text.
QLabel *pill(const QString &content, const QColor &foreground, const QColor &fill, QWidget *parent = nullptr,
             int pixelSize = 11);
// A "label  value" row; the value may be tinted.
QWidget *detailRow(const QString &label, const QString &value, QWidget *parent = nullptr,
                   const QColor &valueColor = ExporterTone::ink);
// An icon, a title, a message and optionally a button, centred.
QWidget *emptyState(const QString &iconName, const QString &title, const QString &message, QWidget *parent = nullptr);
// A centred paragraph (a failed load's text, an empty list's sentence).
QLabel *centred(const QString &content, QWidget *parent = nullptr);
// Buttons in the application's looks.
QPushButton *primaryButton(const QString &caption, QWidget *parent = nullptr);
QPushButton *secondaryButton(const QString &caption, QWidget *parent = nullptr);
QPushButton *textButton(const QString &caption, QWidget *parent = nullptr);

} // namespace ExporterUi

// A turning arc while something loads.
class ExporterSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit ExporterSpinner(int size = 28, QWidget *parent = nullptr, const QColor &color = ExporterTone::green);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
    QColor m_color;
    qreal m_angle = 0;
    QVariantAnimation *m_rotation;
};

// The exporter screens' snack bars: AppSnackBar's toned bars (green success, red error,
// amber warning, dark plain), named "exporterSnackBar" for tests.
namespace ExporterSnackBar {
enum class Tone { plain, success, error, warning };
// Each returns the bar shown (none when the context is gone).
QWidget *show(QWidget *context, const QString &message, Tone tone = Tone::plain,
              std::chrono::milliseconds duration = std::chrono::milliseconds(4000));
inline QWidget *error(QWidget *context, const QString &message) { return show(context, message, Tone::error); }
inline QWidget *success(QWidget *context, const QString &message) { return show(context, message, Tone::success); }
inline QWidget *warning(QWidget *context, const QString &message) { return show(context, message, Tone::warning); }
} // namespace ExporterSnackBar
