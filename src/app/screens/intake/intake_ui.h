#pragma once

#include <QtCore/QString>
#include "theme/palette.h"
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtGui/QPixmap>
#include <QtGui/qrgb.h>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QVariantAnimation;

// The building blocks the cooperative intake, reception desk and receive-produce screens
// share: labelled fields with their error line, drop-downs, check rows, quick chips,
// tinted notes and the numbered step indicator.
namespace IntakeUi {

inline constexpr QRgb kGreen = AppTheme::Palette::green700;
inline constexpr QRgb kLightGreen = AppTheme::Palette::green100;
inline constexpr QRgb kAmber = AppTheme::Palette::amber700;
inline constexpr QRgb kLightAmber = AppTheme::Palette::amber100;
inline constexpr QRgb kRed = AppTheme::Palette::red600;
inline constexpr QRgb kLightRed = AppTheme::Palette::red100;
inline constexpr QRgb kBlue = AppTheme::Palette::blue600;
inline constexpr QRgb kLightBlue = AppTheme::Palette::blue100;
inline constexpr QRgb kGrey = AppTheme::Palette::slate500;
inline constexpr QRgb kLightGrey = AppTheme::Palette::slate100;
inline constexpr QRgb kDark = AppTheme::Palette::slate900;

// A text field with its label above and its error line below (hidden until set).
struct Field {
    QWidget *box = nullptr;
    QLabel *label = nullptr;
    QLineEdit *edit = nullptr;
    QLabel *error = nullptr;
};
// `editor` replaces the plain line edit (a WedgeEntryField); it is reparented.
Field textField(QWidget *parent, const QString &objectName, const QString &labelText, const QString &hint = {},
                const QString &icon = {}, QLineEdit *editor = nullptr);
// Shows (or, with an empty text, hides) the field's error.
void setFieldError(const Field &field, const QString &message);

// A text field of `lines` lines with its label above and its error line below.
struct Lines {
    QWidget *box = nullptr;
    QLabel *label = nullptr;
    QPlainTextEdit *edit = nullptr;
    QLabel *error = nullptr;
};
Lines linesField(QWidget *parent, const QString &objectName, const QString &labelText, int lines,
                 const QString &icon = {});
void setFieldError(const Lines &field, const QString &message);
// Puts `text` in the field unless it holds it already (the cursor stays where it is then).
void setLinesText(const Lines &field, const QString &text);

// A drop-down with its label above, an optional help line and an error line below.
struct Choice {
    QWidget *box = nullptr;
    QLabel *label = nullptr;
    QComboBox *combo = nullptr;
    QLabel *help = nullptr;
    QLabel *error = nullptr;
};
// `icon` stands at the start of the drop-down, as a text field's does.
Choice choiceField(QWidget *parent, const QString &objectName, const QString &labelText, const QString &helpText = {},
                   const QString &icon = {});
void setChoiceError(const Choice &choice, const QString &message);
// Replaces the entries (value, label) without signalling; selects `current` when listed,
// else nothing. Entries whose value is in `disabled` cannot be chosen.
void setChoiceItems(QComboBox *combo, const QList<QPair<QString, QString>> &items, const QString &current,
                    const QStringList &disabled = {});
QString choiceValue(const QComboBox *combo);

// A check box with a bold title and a grey line under it.
QCheckBox *checkRow(QWidget *parent, const QString &objectName, const QString &title, const QString &subtitle,
                    QWidget **row = nullptr);

// A row of quick-pick chips; `picked` gets the chip's label.
QWidget *chipRow(QWidget *parent, const QString &objectName, const QStringList &labels,
                 const std::function<void(const QString &)> &picked);

// A tinted box of wrapped text.
QFrame *note(QWidget *parent, const QString &objectName, QRgb foreground, QRgb background, QLabel **text = nullptr);
void setNoteColours(QFrame *note, QLabel *text, QRgb foreground, QRgb background);

QLabel *label(const QString &text, int pixelSize, int weight, QRgb colour, QWidget *parent);
// The bold title and the grey subtitle over a step page.
QWidget *stepTitle(QWidget *parent, const QString &title, const QString &subtitle, QLabel **titleLabel = nullptr,
                   QLabel **subtitleLabel = nullptr);
// An icon and a title in capitals.
QWidget *sectionHeader(QWidget *parent, const QString &title, const QString &icon);
// A white card with a light border.
QFrame *card(QWidget *parent, const QString &objectName = {});
QPushButton *primaryButton(const QString &text, QWidget *parent, const QString &objectName);
QPushButton *outlinedButton(const QString &text, QWidget *parent, const QString &objectName);

// Whether the desktop asks for animated changes (the platform's UI effects setting): the
// step pages and indicators move only then, and switch at once otherwise.
bool motionWanted();

// Numbered steps with connectors: done steps green with a check, the current one green
// with its number, later ones pale. Below `compactWidth` only the current label shows.
// Circles and connectors change colour over 250 ms.
class StepIndicator : public QWidget
{
    Q_OBJECT
public:
    StepIndicator(QStringList labels, int compactWidth, QWidget *parent = nullptr);
    void setCurrent(int step);
    int current() const { return m_current; }
    // The labels shown at the present width.
    QStringList shownLabels() const;
    QSize sizeHint() const override;
    // The colour change of the last step change (stopped when none runs).
    QVariantAnimation *colourChange() const { return m_change; }
    // The colour the connector after step `index` shows at this moment.
    QColor connectorColour(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_labels;
    int m_compactWidth;
    int m_current = 0;
    int m_previous = 0;
    QVariantAnimation *m_change;
};

// The pages of a wizard, one shown at a time. A change of page takes 300 ms: the new page
// fades in while sliding into place from 8 % of its width on the right, the old one fades
// out sliding 8 % to the left; the slide eases in and out, the fade is linear. The current
// page changes at once: only pictures of the two pages move, over the real one.
class StepPages : public QStackedWidget
{
    Q_OBJECT
public:
    explicit StepPages(QWidget *parent = nullptr);
    void showStep(int index);
    // The motion of the last change (stopped when none runs).
    QVariantAnimation *transition() const { return m_transition; }
    // Where the pictures stand at this moment: the new page's offset from its place (a
    // share of the width, positive to the right) and opacity; the old page's likewise.
    qreal enteringOffset() const;
    qreal enteringOpacity() const;
    qreal leavingOffset() const;

private:
    class Pictures;
    QVariantAnimation *m_transition;
    Pictures *m_pictures;
};

} // namespace IntakeUi
