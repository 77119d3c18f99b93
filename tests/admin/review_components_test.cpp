#include "admin_fixture.h"

#include "screens/admin/admin_review_components.h"
#include "widgets/pill_label.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QPointer>
#include <QtGui/QFontInfo>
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
        // The muted grey and the dark value colour the rows are drawn in.
        EXPECT_TRUE(value->styleSheet().contains(c.blank ? QStringLiteral("#94a3b8") : QStringLiteral("#0f172a")))
            << value->styleSheet().toStdString();
        EXPECT_EQ(row->findChild<QToolButton *>(QStringLiteral("reviewInfoCopy")) == nullptr, c.blank);
    }
}

// A status badge is drawn in its state's ground and words, as given, whatever their contrast.
TEST(ReviewComponents, AStatusBadgeKeepsItsStatesColours)
{
    const struct {
        const char *status;
        QRgb background;
        QRgb text;
    } cases[] = {
        {"verified", 0xFFDCFCE7, 0xFF166534},
        {"submitted", 0xFFFFECB3, 0xFFFF6F00},
        {"changes_requested", 0xFFFFE0B2, 0xFFE65100},
        {"suspended", 0xFFFFCDD2, 0xFFC62828},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        QWidget host;
        auto *badge = qobject_cast<PillLabel *>(buildReviewStatusBadge(QString::fromLatin1(c.status), &host));
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->text(), QString::fromLatin1(c.status).toUpper());
        EXPECT_EQ(badge->fill().rgba(), c.background);
        EXPECT_EQ(badge->textColor().rgba(), c.text);
    }
}

// A document's path in the fallback card is drawn in a fixed-pitch type, as drawn (the
// application's own family does not take its place).
TEST(ReviewComponents, TheFallbackCardShowsThePathInAFixedPitchType)
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    layout->addWidget(buildDocumentFallbackView(QStringLiteral("Business permit"), QStringLiteral("EX-3/permit-2026.pdf"), &host));
    host.show();
    auto *path = host.findChild<QLabel *>(QStringLiteral("fallbackPath"));
    ASSERT_TRUE(path);
    path->ensurePolished();
    EXPECT_TRUE(QFontInfo(path->font()).fixedPitch()) << QFontInfo(path->font()).family().toStdString();
    EXPECT_EQ(path->palette().color(path->foregroundRole()), QColor(0xCBD5E1));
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
