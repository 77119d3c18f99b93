/*
 * Two labels get the same text, wrapping and style sheet, one a QLabel and the other a
 * MeasuredLabel, and are asked for their height at four widths. Both then go through the same
 * change and are asked again. The plain label supplies the expected height, so no number depends
 * on the fonts of the machine. The changes come from the list at the end, each applied through
 * QLabel &.
 */
#include "support/test_environment.h"
#include "widgets/measured_label.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A label that keeps its heights must give, after any change, the height a plain label
// with the same settings gives: each case changes one thing after the heights were taken.
struct LabelChange
{
    const char *name;
    std::function<void(QLabel &)> change;
};

const QString kLongText = QStringLiteral("No farmer KYC submissions matching filters were found for this county today.");

class MeasuredLabelTest : public ::testing::TestWithParam<LabelChange>
{
};

TEST_P(MeasuredLabelTest, AfterAChangeItGivesThePlainLabelsHeight)
{
    QLabel plain(kLongText);
    MeasuredLabel measured(kLongText);
    // The cast gives both entries the type QLabel *; a braced list of two different pointer types
    // would not compile here.
    for (QLabel *label : {&plain, static_cast<QLabel *>(&measured)}) {
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("QLabel { font-size: 14px; }"));
        label->ensurePolished();
    }
    const int widths[] = {90, 160, 320, 900};
    for (int width : widths) {
        EXPECT_EQ(measured.heightForWidth(width), plain.heightForWidth(width)) << "before, at " << width;
        // The same width is asked for twice in a row, so a height given back from the first answer
        // is compared as well.
        EXPECT_EQ(measured.heightForWidth(width), plain.heightForWidth(width)) << "asked again, at " << width;
    }
    GetParam().change(plain);
    GetParam().change(measured);
    // Polishing applies a changed style sheet to the label, so both are measured in their final
    // state.
    plain.ensurePolished();
    measured.ensurePolished();
    for (int width : widths)
        EXPECT_EQ(measured.heightForWidth(width), plain.heightForWidth(width)) << GetParam().name << " at " << width;
    // Two labels that both answered -1, Qt's value for no height for width, would pass the
    // comparisons above.
    EXPECT_NE(measured.heightForWidth(90), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, MeasuredLabelTest,
    ::testing::Values(
        LabelChange{"text", [](QLabel &l) { l.setText(QStringLiteral("Short")); }},
        LabelChange{"longer_text", [](QLabel &l) { l.setText(kLongText + QLatin1Char(' ') + kLongText); }},
        LabelChange{"style_font_size", [](QLabel &l) { l.setStyleSheet(QStringLiteral("QLabel { font-size: 22px; }")); }},
        LabelChange{"font", [](QLabel &l) {
                        // font() gives a read-only reference, so a copy is changed and handed
                        // back.
                        QFont f = l.font();
                        f.setPixelSize(9);
                        l.setFont(f);
                    }},
        LabelChange{"contents_margins", [](QLabel &l) { l.setContentsMargins(30, 4, 30, 4); }},
        LabelChange{"margin", [](QLabel &l) { l.setMargin(12); }},
        LabelChange{"indent", [](QLabel &l) { l.setIndent(40); }},
        LabelChange{"no_wrap", [](QLabel &l) { l.setWordWrap(false); }},
        LabelChange{"rich_text", [](QLabel &l) {
                        l.setTextFormat(Qt::RichText);
                        l.setText(QStringLiteral("<b>No farmer</b> KYC submissions<br>matching filters."));
                    }}),
    [](const ::testing::TestParamInfo<LabelChange> &info) { return std::string(info.param.name); });

} // namespace
