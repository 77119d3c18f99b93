#include "support/test_environment.h"
#include "support/visual_checks.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Qt drops corner radii that add up to more than a box's height or width and draws the
// corners square: the check names such a box, and only such a box.
TEST(SquaredCorners, NamesABoxTooSmallForItsRadiusAndNoOther)
{
    const struct {
        const char *sheet;
        QSize size;
        bool square;
    } cases[] = {
        {"QPushButton { border-radius: 18px; background: #334155; }", {120, 35}, true},
        {"QPushButton { border-radius: 18px; background: #334155; }", {120, 36}, false},
        {"QPushButton#chip { border-radius: 10px; }", {36, 18}, true},
        {"border-radius: 10px; background: #DCFCE7;", {80, 20}, false},
        {"border-radius: 20px; background: transparent;", {36, 36}, true},
        // Another widget's rule, a state's rule or a box with margins is not this box's look.
        {"QLabel { border-radius: 18px; }", {120, 20}, false},
        {"QPushButton:hover { border-radius: 18px; }", {120, 20}, false},
        {"QPushButton { border-radius: 18px; margin: 4px; }", {120, 20}, false},
        {"QPushButton#other { border-radius: 18px; }", {120, 20}, false},
    };
    for (const auto &c : cases) {
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *box = new QPushButton(QStringLiteral("Chip"), &host);
        box->setObjectName(QStringLiteral("chip"));
        box->setStyleSheet(QString::fromLatin1(c.sheet));
        layout->addWidget(box);
        host.show();
        QCoreApplication::sendPostedEvents();
        box->setFixedSize(c.size);
        box->resize(c.size);
        QCoreApplication::processEvents();
        ASSERT_EQ(box->size(), c.size) << c.sheet;
        const QStringList faults = VisualChecks::squaredCorners(&host);
        EXPECT_EQ(faults.size(), c.square ? 1 : 0) << c.sheet << " " << faults.join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
