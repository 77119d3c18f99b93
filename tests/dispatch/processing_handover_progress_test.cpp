/*
 * Checks how ProcessingHandoverProgress turns a list of lots and the status recorded for each id
 * into a pending list, a partial note, a refusal and a success message. The object is built once
 * from the lots and then fed by recordIssued, so what it reports depends on the calls made so far.
 * Lots are plain maps made by one helper.
 */
#include "services/dispatch/processing_handover_progress.h"

#include <gtest/gtest.h>

namespace {

// A null id leaves the key out altogether, while "" stores an empty id; both forms are needed
// below.
QVariantMap handoverLot(const char *id)
{
    QVariantMap lot{{QStringLiteral("lot_code"), QStringLiteral("LOT")}};
    if (id)
        lot.insert(QStringLiteral("aggregate_lot_id"), QString::fromUtf8(id));
    return lot;
}

} // namespace

TEST(ProcessingHandoverProgress, MessagesByCounts)
{
    struct Case {
        int ready;
        int sent;
        const char *message;
    };
    const Case cases[] = {
        {1, 0, "This facility does not hull dry parchment. The lot is ready for mill dispatch."},
        {3, 0, "3 dry parchment lots are ready for mill dispatch."},
        {0, 1, "Lot sent to Processing for acceptance."},
        {0, 2, "2 lots sent to Processing for acceptance."},
        {1, 1, "1 lot(s) sent to processing. 1 dry parchment lot(s) are ready for mill dispatch."},
        {2, 1, "1 lot(s) sent to processing. 2 dry parchment lot(s) are ready for mill dispatch."},
    };
    for (const Case &c : cases) {
        QList<QVariantMap> lots;
        for (int i = 0; i < c.ready + c.sent; ++i)
            lots.append(handoverLot(QByteArray::number(i).constData()));
        ProcessingHandoverProgress progress(lots);
        // The first c.ready ids get the parchment status and the rest count as sent: for {2, 1},
        // ids 0 and 1 are ready and id 2 is sent.
        for (int i = 0; i < c.ready + c.sent; ++i)
            progress.recordIssued(QString::number(i), i < c.ready ? QStringLiteral("parchment_ready_for_dispatch")
                                                                  : QStringLiteral("pending_processing_acceptance"));
        EXPECT_EQ(progress.successMessage(), QString::fromUtf8(c.message));
    }
}

TEST(ProcessingHandoverProgress, ARetrySendsOnlyWhatHasNotGoneAndNoIdsIsRefused)
{
    ProcessingHandoverProgress progress({handoverLot("L1"), handoverLot(nullptr), handoverLot("L2"), handoverLot("L3")});
    EXPECT_EQ(progress.pending(), (QStringList{QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3")}));
    progress.recordIssued(QStringLiteral("L1"), QStringLiteral("pending"));
    // L2 refused: L1 stays issued, the note says so, a retry starts at L2.
    EXPECT_EQ(progress.pending(), (QStringList{QStringLiteral("L2"), QStringLiteral("L3")}));
    // Four lots went in, but the one without an id counts neither as pending nor in the total,
    // hence 3.
    EXPECT_EQ(progress.partialNote(), QStringLiteral("1 of 3 lots already went to Processing; a retry sends only the rest."));
    progress.recordIssued(QStringLiteral("L1"), QStringLiteral("pending")); // counted once
    progress.recordIssued(QStringLiteral("L2"), QStringLiteral("pending"));
    progress.recordIssued(QStringLiteral("L3"), QStringLiteral("parchment_ready_for_dispatch"));
    EXPECT_TRUE(progress.pending().isEmpty());
    EXPECT_FALSE(progress.emptyRefusal().has_value());
    EXPECT_EQ(progress.successMessage(),
              QStringLiteral("2 lot(s) sent to processing. 1 dry parchment lot(s) are ready for mill dispatch."));

    // A missing id and an empty one are treated alike: nothing is pending, and a refusal is given
    // instead.
    ProcessingHandoverProgress noIds({handoverLot(nullptr), handoverLot("")});
    EXPECT_TRUE(noIds.pending().isEmpty());
    ASSERT_TRUE(noIds.emptyRefusal().has_value());
    EXPECT_FALSE(noIds.anyIssued());
}
