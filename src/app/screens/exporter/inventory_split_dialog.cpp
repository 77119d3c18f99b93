/*
 * Asks the operator how much of one inventory line to split off and returns the two typed texts,
 * unparsed. The coroutine packs the line and its limits into a capture, turns that into a body
 * builder for the modal, and waits for the modal's answer. The Split button writes the field texts
 * into a record held by shared pointer, which is how they outlive the widgets. Neither text is
 * checked against the limits here, so the caller receives what was typed, blank text included.
 */
#include "screens/exporter/inventory_split_dialog.h"

#include "services/exporter/exporter_values.h"
#include "widgets/exporter/exporter_lot_headers.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_answer_row.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <memory>

// The fields' texts travel out of the dialog through this record, filled when "Split" is
// pressed (the dialog's widgets are gone once it has closed).
struct InventorySplitCapture
{
    ExporterInventoryLineRecord line;
    ExporterInventoryRules::SplitLimits limits;
    // Shared by pointer because the capture is copied into the builder: the click handler fills
    // the same record that the coroutine reads afterwards. As a plain member, the coroutine's own
    // copy would stay empty.
    std::shared_ptr<InventorySplitEntry> entry = std::make_shared<InventorySplitEntry>();
};

static ResponsiveModal::BodyBuilder inventorySplitBody(const InventorySplitCapture &capture)
{
    return [capture](ResponsiveModal *modal) -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("inventorySplitDialog"));
        auto *column = Kit::column(body, {20, 4, 20, 20}, 12);
        column->addWidget(new ExporterInventoryLotHeader(capture.line, true, body));
        const QString maximum = ExporterValues::realText(capture.limits.maxWeightKg);
        column->addWidget(Kit::text(
            QStringLiteral("Move part of this line to a new FIFO child lot (max ") + maximum + QStringLiteral(" kg)."),
            {13, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, body, Kit::TextLook::body));
        column->addWidget(Kit::text(QStringLiteral("Split weight (kg)"),
                                    {12, 700, QColor::fromRgba(AppTheme::Palette::slate600)}, body,
                                    Kit::TextLook::body));
        auto *weight = new QLineEdit(body);
        weight->setObjectName(QStringLiteral("splitWeightField"));
        // The maximum is just a hint in the field: with a limit of 500 kg and nothing typed, the
        // result holds an empty text, not 500.
        weight->setPlaceholderText(maximum);
        weight->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        column->addWidget(weight);
        column->addWidget(Kit::text(QStringLiteral("Split bags"),
                                    {12, 700, QColor::fromRgba(AppTheme::Palette::slate600)}, body,
                                    Kit::TextLook::body));
        auto *bags = new QLineEdit(body);
        bags->setObjectName(QStringLiteral("splitBagsField"));
        bags->setPlaceholderText(QString::number(capture.limits.bagCount));
        bags->setInputMethodHints(Qt::ImhDigitsOnly);
        column->addWidget(bags);
        // Once a figure is typed, a press beside the dialog no longer throws it away.
        for (QLineEdit *field : {weight, bags})
            QObject::connect(field, &QLineEdit::textChanged, modal, [modal] { modal->setDismissible(false); });
        QPushButton *cancel = Kit::secondaryButton(QStringLiteral("Cancel"), body);
        cancel->setObjectName(QStringLiteral("splitCancel"));
        QPushButton *split = Kit::primaryButton(QStringLiteral("Split"), body);
        split->setObjectName(QStringLiteral("splitConfirm"));
        const std::shared_ptr<InventorySplitEntry> entry = capture.entry;
        // What was typed is kept before the answer closes the dialog.
        QObject::connect(split, &QPushButton::clicked, modal, [entry, weight, bags] {
            entry->weightText = weight->text();
            entry->bagsText = bags->text();
        });
        // Added after the handler above, since Qt runs a signal's slots in the order they were
        // connected: whatever the answer row attaches to Split finds the texts already stored.
        Kit::addAnswerRow(column, modal, cancel, split);
        return body;
    };
}

// The line and limits come by value, as a coroutine's reference parameters could dangle once it is
// suspended in the wait below.
QCoro::Task<std::optional<InventorySplitEntry>> showInventorySplitDialog(QWidget *context, ExporterInventoryLineRecord line,
                                                                         ExporterInventoryRules::SplitLimits limits)
{
    InventorySplitCapture capture;
    capture.line = line;
    capture.limits = limits;
    const ResponsiveModalOptions options =
        DesktopModalHelper::fittedOptions(QStringLiteral("Split inventory line"), QStringLiteral("layers"), 480);
    const ResponsiveModal::BodyBuilder body = inventorySplitBody(capture);
    QCoro::Task<std::optional<QVariant>> task = DesktopModalHelper::showResponsiveModal(context, body, options);
    const std::optional<QVariant> result = co_await task;
    // A missing answer and a false one both end as nullopt, so a caller can't mistake them for a
    // split with blank fields.
    if (!result || !result->toBool())
        co_return std::nullopt;
    co_return std::optional<InventorySplitEntry>(*capture.entry);
}
