#include "admin_fixture.h"

#include "screens/admin/admin_review_components.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

// An info row shows "Not Provided" in the muted grey, without a copy button, only for a
// value that is absent or blank; every other value, the words "Not Provided" included, is
// shown trimmed in the value colour and may be copied.
TEST(ReviewComponents, AnInfoRowSaysNotProvidedOnlyForABlankValue)
{
    const struct {
        QVariant value;
        const char *shown;
        bool blank;
    } cases[] = {
        {QVariant(), "Not Provided", true},
        {QVariant(QStringLiteral("   ")), "Not Provided", true},
        {QVariant(0), "0", false},
        {QVariant(QStringLiteral("Not Provided")), "Not Provided", false},
        {QVariant(QStringLiteral(" KE-01 ")), "KE-01", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        QWidget host;
        QWidget *row = buildReviewInfoItem(QStringLiteral("Permit"), c.value, &host, true);
        auto *value = row->findChild<QLabel *>(QStringLiteral("reviewInfoValue"));
        ASSERT_TRUE(value);
        EXPECT_EQ(value->text(), QString::fromUtf8(c.shown));
        const QString muted = QColor::fromRgba(ReviewUi::kMuted).name();
        EXPECT_EQ(value->styleSheet().contains(muted), c.blank) << value->styleSheet().toStdString();
        EXPECT_EQ(row->findChild<QToolButton *>(QStringLiteral("reviewInfoCopy")) == nullptr, c.blank);
    }
}

// The document viewer is a dialog at every width, closed by a press beside it.
TEST(ReviewComponents, TheDocumentViewerIsADialogOnANarrowWindowToo)
{
    for (const int width : {390, 1280}) {
        SCOPED_TRACE(width);
        QWidget window;
        window.resize(width, 760);
        auto *layout = new QVBoxLayout(&window);
        auto *page = new QWidget(&window);
        layout->addWidget(page);
        window.show();
        auto viewer = openDocumentViewerDialog(page, QStringLiteral("Business permit"), QString());
        ResponsiveModal *modal = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (modal = window.findChild<ResponsiveModal *>()); }, 3000));
        EXPECT_TRUE(modal->findChild<QFrame *>(QStringLiteral("modalDialogCard")));
        EXPECT_FALSE(modal->findChild<QFrame *>(QStringLiteral("modalSheetCard")));
        auto *none = modal->findChild<QLabel *>(QStringLiteral("viewerNoDocument"));
        ASSERT_TRUE(none);
        EXPECT_EQ(none->text(), QStringLiteral("No document uploaded for this requirement."));
        QPointer<ResponsiveModal> guard(modal);
        modal->pressBarrier();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !guard; }, 3000));
    }
}
