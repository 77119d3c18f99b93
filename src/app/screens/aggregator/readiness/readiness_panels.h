#pragma once

#include "services/readiness/readiness_rules.h"
#include "theme/palette.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFrame>

#include <functional>
#include <optional>

class QPropertyAnimation;
class BusySpinner;

// The display components of the facility readiness screen. None keeps data of its own:
// the screen hands each its values through show*() on every change and the panels raise
// the callbacks they were given.

// A small painted on/off switch; a checkable button, so click() and toggled(bool) work.
class ReadinessSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ReadinessSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {44, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The whole-width area of a panel header; a press and release on it runs the callback.
class ReadinessTapArea : public QWidget
{
    Q_OBJECT
public:
    explicit ReadinessTapArea(QWidget *parent = nullptr);
    std::function<void()> onTap;
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The expandable card most readiness panels use: a header of a leading badge, the title
// over the subtitle and a trailing area; while expanded a divider and the body follow.
// Expanding and collapsing animate the card's height over 250 ms.
class ControlPanel : public QFrame
{
    Q_OBJECT
public:
    explicit ControlPanel(const QString &objectName, QWidget *parent = nullptr);

    void setLeading(const QString &icon, QRgb colour);
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    // Replaces the trailing widgets: an optional pill, then an optional icon.
    void setTrailing(const std::optional<ReadinessRules::Pill> &pill, const QString &icon = {}, QRgb iconColour = AppTheme::Palette::slate500);
    // The body is owned by the panel; it shows only while expanded.
    void setBody(QWidget *body);
    void setExpanded(bool expanded);
    void setOnTap(std::function<void()> onTap);

    bool isExpanded() const { return m_expanded; }
    QWidget *body() const { return m_body; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QLabel *pillLabel() const { return m_pill; }
    ReadinessTapArea *header() const { return m_header; }
    QPropertyAnimation *sizeAnimation() const { return m_animation; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int collapsedHeight() const;

    ReadinessTapArea *m_header = nullptr;
    QLabel *m_leading = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QHBoxLayout *m_trailing = nullptr;
    QLabel *m_pill = nullptr;
    QFrame *m_divider = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_column = nullptr;
    QPropertyAnimation *m_animation = nullptr;
    bool m_expanded = false;
};

// The score ring: an 80 px circle filled to the score with the whole percentage and
// "Ready" in its centre.
class ReadinessIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit ReadinessIndicator(QWidget *parent = nullptr);
    void setScore(double score);
    double score() const { return m_score; }
    QString percentText() const { return ReadinessRules::percentText(m_score); }
    // The word under the percentage; while it warns, the word and the ring are amber.
    void setCaption(const QString &caption, bool warning);
    QString caption() const { return m_caption; }
    bool warns() const { return m_captionWarns; }
    QSize sizeHint() const override { return {80, 80}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_score = 0;
    QString m_caption = QStringLiteral("Ready");
    bool m_captionWarns = false;
};

// One check of the hero card: a pill with a dot and the label, green when passed.
class ReadinessCheckChip : public QWidget
{
    Q_OBJECT
public:
    ReadinessCheckChip(const QString &label, QWidget *parent = nullptr);
    void setPassed(bool passed);
    bool passed() const { return m_passed; }
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    bool m_passed = false;
};

// The summary card at the top of the screen.
class ReadinessHeroCard : public QFrame
{
    Q_OBJECT
public:
    explicit ReadinessHeroCard(QWidget *parent = nullptr);
    // `formsReceive`: a coffee form can take coffee in (always so where the facility has no
    // coffee forms to set up).
    void showValues(const ReadinessRules::ReadinessChecks &checks, const QString &facilityName, bool dryMill,
                    bool formsReceive = true);

    ReadinessIndicator *indicator() const { return m_indicator; }
    ReadinessCheckChip *chip(const QString &label) const;
    QLabel *nameLabel() const { return m_name; }
    QLabel *eyebrowLabel() const { return m_eyebrow; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void elideName();

    QLabel *m_eyebrow = nullptr;
    QLabel *m_name = nullptr;
    QString m_fullName;
    ReadinessIndicator *m_indicator = nullptr;
    QList<ReadinessCheckChip *> m_chips;
};

// The calibrated scale: identifier and calibration expiry, and their save.
class ScalePanel : public ControlPanel
{
    Q_OBJECT
public:
    ScalePanel(std::function<void()> onToggle, std::function<void()> onPickExpiry, std::function<void()> onSave,
               QWidget *parent = nullptr);
    void showValues(bool identifierValid, bool calibrationValid, bool expanded);

    QLineEdit *scaleIdentifierField() const { return m_identifier; }
    QLineEdit *calibrationExpiryField() const { return m_expiry; }
    QToolButton *calendarButton() const { return m_calendar; }
    QPushButton *saveButton() const { return m_save; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_onPickExpiry;
    QLineEdit *m_identifier = nullptr;
    QLineEdit *m_expiry = nullptr;
    QToolButton *m_calendar = nullptr;
    QPushButton *m_save = nullptr;
};

// Receipt auto-print and the QR label printer flags.
class PrinterPanel : public ControlPanel
{
    Q_OBJECT
public:
    PrinterPanel(std::function<void()> onToggle, std::function<void(bool)> onLabelPrinterChanged,
                 std::function<void(bool)> onAutoPrintChanged, QWidget *parent = nullptr);
    void showValues(bool qrLabelPrinterReady, bool intakeReceiptAutoPrint, bool expanded);

    ReadinessSwitch *autoPrintSwitch() const { return m_autoPrint; }
    ReadinessSwitch *labelPrinterSwitch() const { return m_labelPrinter; }

private:
    ReadinessSwitch *m_autoPrint = nullptr;
    ReadinessSwitch *m_labelPrinter = nullptr;
};

// The facility's operating currency.
class OperatingCurrencyPanel : public ControlPanel
{
    Q_OBJECT
public:
    OperatingCurrencyPanel(std::function<void()> onToggle, std::function<void(const QString &)> onChanged,
                           std::function<void()> onSave, QWidget *parent = nullptr);
    // `code` is the one chosen in the panel; the subtitle says what amounts display as,
    // the facility's stored code (a refused save leaves it as it was).
    void showValues(const QString &code, const QString &storedCode, bool expanded, bool saving);

    QComboBox *codeChoice() const { return m_choice; }
    QPushButton *saveButton() const { return m_save; }

private:
    QComboBox *m_choice = nullptr;
    QPushButton *m_save = nullptr;
    BusySpinner *m_spinner = nullptr;
};

// The active intake quality policy; a tap edits it.
class QualityPolicyPanel : public ControlPanel
{
    Q_OBJECT
public:
    QualityPolicyPanel(std::function<void()> onEdit, QWidget *parent = nullptr);
    void showValues(const std::optional<QVariantMap> &policy);
};

// The automatic lotting rule; a tap edits it.
class AutoLottingPanel : public ControlPanel
{
    Q_OBJECT
public:
    AutoLottingPanel(std::function<void()> onEdit, QWidget *parent = nullptr);
    void showValues(const std::optional<QVariantMap> &rule);
};

// The coffee forms received at the facility and their intake policies.
class CoffeeFormsPanel : public ControlPanel
{
    Q_OBJECT
public:
    CoffeeFormsPanel(std::function<void(const QString &, bool)> onSetEnabled, std::function<void(const QString &)> onActivateDefault,
                     std::function<void(const QString &)> onActivateBuyerProfile, QWidget *parent = nullptr);
    void showValues(const QList<QVariantMap> &forms);

private:
    std::function<void(const QString &, bool)> m_onSetEnabled;
    std::function<void(const QString &)> m_onActivateDefault;
    std::function<void(const QString &)> m_onActivateBuyerProfile;
    QVBoxLayout *m_rows = nullptr;
};

// Received batches whose product form still needs an evidence-backed correction.
class LegacyCoffeeReviewPanel : public ControlPanel
{
    Q_OBJECT
public:
    LegacyCoffeeReviewPanel(std::function<void(const QVariantMap &)> onCorrect, QWidget *parent = nullptr);
    void showValues(const QList<QVariantMap> &batches);

private:
    std::function<void(const QVariantMap &)> m_onCorrect;
    QVBoxLayout *m_rows = nullptr;
};

// A bar showing how full a storage location is.
class ReadinessFillBar : public QWidget
{
    Q_OBJECT
public:
    explicit ReadinessFillBar(QWidget *parent = nullptr);
    void setFill(double fill);
    double fill() const { return m_fill; }
    QRgb colour() const { return ReadinessRules::storageFillColour(m_fill); }
    QSize sizeHint() const override { return {120, 6}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fill = 0;
};

// A white card with the fixed light outline of the bag type and storage panels.
class ReadinessOutlinedCard : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The facility's standard bag types.
class BagTypesPanel : public ReadinessOutlinedCard
{
    Q_OBJECT
public:
    BagTypesPanel(std::function<void()> onToggle, std::function<void(const QVariantMap &, bool)> onSetActive,
                  std::function<void(const QVariantMap &)> onEditWeight, std::function<void()> onAdd,
                  QWidget *parent = nullptr);
    void showValues(const QList<QVariantMap> &bagTypes, const std::optional<QString> &loadError, bool expanded);

    ReadinessTapArea *header() const { return m_header; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QLabel *pillLabel() const { return m_pill; }
    bool isExpanded() const { return m_expanded; }

private:
    std::function<void(const QVariantMap &, bool)> m_onSetActive;
    std::function<void(const QVariantMap &)> m_onEditWeight;
    std::function<void()> m_onAdd;
    ReadinessTapArea *m_header = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_pill = nullptr;
    QLabel *m_arrow = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyColumn = nullptr;
    bool m_expanded = false;
};

// The facility's active storage locations with their occupancy.
class StorageLocationsPanel : public ReadinessOutlinedCard
{
    Q_OBJECT
public:
    StorageLocationsPanel(std::function<void()> onAdd, std::function<void(const QVariantMap &)> onConfigure,
                          QWidget *parent = nullptr);
    void showValues(const QList<QVariantMap> &locations);

private:
    std::function<void(const QVariantMap &)> m_onConfigure;
    QVBoxLayout *m_rows = nullptr;
};

namespace ReadinessUi {

// A pill of a status colour on a 10 % tint of it.
QLabel *statusPill(const ReadinessRules::Pill &pill, QWidget *parent);
// Gives a pill made by statusPill another text and status, in place.
void setPill(QLabel *label, const ReadinessRules::Pill &pill);
// An icon in a circle tinted 10 % of its colour.
QLabel *badge(const QString &icon, QRgb colour, QWidget *parent, int size = 40);
void setBadge(QLabel *badge, const QString &icon, QRgb colour, int size = 40);
// The section heading: the title in small bold letters over a thin divider.
QWidget *sectionHeader(const QString &title, QWidget *parent);

} // namespace ReadinessUi
