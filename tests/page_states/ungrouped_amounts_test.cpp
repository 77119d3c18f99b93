// The page reading check for amounts of money written without digit grouping.
#include "support/test_environment.h"
#include "support/visual_checks.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A page holding one label with `text`, read by the check.
QStringList faultsOfLabel(const QString &text)
{
    // The label is a child of the page and goes with it on return; the faults come back as strings
    // of their own, so callers may keep them.
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    column->addWidget(new QLabel(text, &page));
    page.resize(600, 200);
    page.show();
    QCoreApplication::processEvents();
    return VisualChecks::ungroupedAmounts(&page);
}

// Each row says whether its text must yield any fault at all. The digit count alone does not
// decide: "KES 1000K" has four digits in a row and passes for its compact suffix, while "UGX
// 82500/kg" is still a fault.
TEST(UngroupedAmounts, ACurrencyCodeBeforeFourDigitsInARowIsAFault)
{
    const struct {
        const char *text;
        bool fault;
    } cases[] = {
        {"KES 3400", true},
        {"Credit Due KES 3400 today", true},
        {"USD 12500.00", true},
        {"-KES 12500.50", true},
        {"KES -5000", true},
        {"Total: KES \u00A025000", true},
        {"The remaining balance of KES 1000.00.", true},
        {"Exception limit of KES 12501 is active for 2026.", true},
        {"UGX 82500/kg", true},
        // Grouped, short or compact amounts read well.
        {"KES 3,400", false},
        {"KES 60,000", false},
        {"USD 12,500.00", false},
        {"-KES 1,234.50", false},
        {"KES \u00A01,234.50", false},
        {"KES 999", false},
        {"KES 420.50", false},
        {"KES 1000K", false},
        {"KES 1.3M", false},
        {"KES 60k", false},
        // Four digits that are no amount of money.
        {"Season 2026", false},
        {"Lot LKES 12345", false},
        {"12500 kg", false},
        {"Order ORD-1234", false},
    };
    for (const auto &c : cases) {
        const QStringList faults = faultsOfLabel(QString::fromUtf8(c.text));
        EXPECT_EQ(!faults.isEmpty(), c.fault) << c.text << ": " << faults.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(UngroupedAmounts, ButtonsCombosAndItemViewsAreReadToo)
{
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    column->addWidget(new QPushButton(QStringLiteral("Confirm Credit Checkout (KES 4500.00)"), &page));
    auto *combo = new QComboBox(&page);
    // A combo box takes its first item as the current one, so KES 15000 is not the text it
    // displays: the check has to read the items to find it.
    combo->addItems({QStringLiteral("Urea · unpaid KES 1,200"), QStringLiteral("DAP · unpaid KES 15000")});
    column->addWidget(combo);
    auto *view = new QListView(&page);
    // A view does not take ownership of its model, so the view is made the model's parent and
    // deletes it.
    auto *model = new QStandardItemModel(view);
    model->appendRow(new QStandardItem(QStringLiteral("Kamau · KES 2,500.00")));
    model->appendRow(new QStandardItem(QStringLiteral("Otieno · KES 72000.00")));
    view->setModel(model);
    column->addWidget(view);
    page.resize(600, 400);
    page.show();
    QCoreApplication::processEvents();

    const QStringList faults = VisualChecks::ungroupedAmounts(&page);
    // Of five amounts on the page the two grouped ones must stay out. Any other count stops the
    // test here, since at(2) below needs three entries. They are expected in the order the widgets
    // were added, each quoting just the code and the number, without the bracket or words around
    // it.
    ASSERT_EQ(faults.size(), 3) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(faults.at(0).contains(QStringLiteral("\"KES 4500.00\""))) << faults.at(0).toStdString();
    EXPECT_TRUE(faults.at(1).contains(QStringLiteral("\"KES 15000\""))) << faults.at(1).toStdString();
    EXPECT_TRUE(faults.at(2).contains(QStringLiteral("\"KES 72000.00\""))) << faults.at(2).toStdString();
    // The reading of a whole page reports them with the other faults.
    const QStringList reading = VisualChecks::readingFaults(&page);
    for (const QString &fault : faults)
        EXPECT_TRUE(reading.contains(fault)) << fault.toStdString();
}

} // namespace
