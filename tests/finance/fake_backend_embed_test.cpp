// Many-to-one embeds of the fake backend, which the finance reads rely on.
#include "finance_fixture.h"
#include "platform/backend/postgrest_query.h"

#include <gtest/gtest.h>

namespace {

using FinanceTest::obj;

// Four deduction lines cover the ways a key column can point at a store: two find one, the third
// names a store that doesn't exist and the fourth has no key. The tests read them with different
// selects and compare which rows survive and what the embed holds.
class FakeEmbedTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        FakeTable &stores = m_backend.table(QStringLiteral("agrovets"));
        stores.setKey({QStringLiteral("store_id")});
        stores.insert(obj(R"({"store_id": "s1", "name": "Amani Agro", "location": "Nyeri", "phone": "0700"})"));
        stores.insert(obj(R"({"store_id": "s2", "name": "Zuri Inputs", "location": "Embu"})"));
        FakeTable &links = m_backend.table(QStringLiteral("settlement_credit_deduction_lines"));
        links.insert(obj(R"({"id": 1, "agrovet_store_id": "s1"})"));
        links.insert(obj(R"({"id": 2, "agrovet_store_id": "s2"})"));
        links.insert(obj(R"({"id": 3, "agrovet_store_id": "gone"})"));
        links.insert(obj(R"({"id": 4})"));
        // Declares the link and the column that carries it, which makes the embed a single object
        // instead of a list.
        m_backend.relateManyToOne(QStringLiteral("settlement_credit_deduction_lines"), QStringLiteral("agrovets"),
                                  QStringLiteral("agrovet_store_id"));
    }
    QJsonArray read(const QString &select, const QList<QPair<QString, QString>> &filters = {})
    {
        PostgrestQuery query = client().from(QStringLiteral("settlement_credit_deduction_lines"));
        query.select(select).order(QStringLiteral("id"));
        for (const auto &[column, value] : filters)
            query.filter(column, QStringLiteral("eq"), value);
        return runTask(query.rows());
    }
};

TEST_F(FakeEmbedTest, ObjectThroughTheKeyColumnWithItsColumns)
{
    const QJsonArray rows = read(QStringLiteral("*,agrovets(name,location)"));
    ASSERT_EQ(rows.size(), 4);
    // The whole object is compared, so a column that wasn't selected, such as phone, would fail
    // here.
    EXPECT_EQ(rows.at(0).toObject().value(QStringLiteral("agrovets")).toObject(),
              obj(R"({"name": "Amani Agro", "location": "Nyeri"})"));
    EXPECT_TRUE(rows.at(2).toObject().value(QStringLiteral("agrovets")).isNull()) << "no such store";
    EXPECT_TRUE(rows.at(3).toObject().value(QStringLiteral("agrovets")).isNull()) << "no key";
    EXPECT_EQ(read(QStringLiteral("*,agrovets(*)")).at(0).toObject().value(QStringLiteral("agrovets")).toObject().value(
                  QStringLiteral("phone")),
              QJsonValue(QStringLiteral("0700")));
}

TEST_F(FakeEmbedTest, InnerDropsRowsAndEmbeddedFiltersApply)
{
    QJsonArray rows = read(QStringLiteral("id,agrovets!inner(name)"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(1).toObject().value(QStringLiteral("id")).toInt(), 2);

    rows = read(QStringLiteral("*,agrovets!inner(name)"), {{QStringLiteral("agrovets.name"), QStringLiteral("Zuri Inputs")}});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).toObject().value(QStringLiteral("id")).toInt(), 2);

    // Without !inner a filtered-out store only empties the embed.
    rows = read(QStringLiteral("*,agrovets(name)"), {{QStringLiteral("agrovets.name"), QStringLiteral("Zuri Inputs")}});
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows.at(0).toObject().value(QStringLiteral("agrovets")).isNull());
    EXPECT_EQ(rows.at(1).toObject().value(QStringLiteral("agrovets")).toObject(), obj(R"({"name": "Zuri Inputs"})"));
}

// No many-to-one link is declared for these two tables. The lines point back at the order through
// order_id, so the order must carry both in an array.
TEST_F(FakeEmbedTest, OneToManyEmbedsStayLists)
{
    m_backend.table(QStringLiteral("orders")).insert(obj(R"({"id": 7})"));
    m_backend.table(QStringLiteral("lines")).insert(obj(R"({"id": 1, "order_id": 7})"));
    m_backend.table(QStringLiteral("lines")).insert(obj(R"({"id": 2, "order_id": 7})"));
    PostgrestQuery query = client().from(QStringLiteral("orders"));
    query.select(QStringLiteral("*,lines(*)"));
    const QJsonArray rows = runTask(query.rows());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).toObject().value(QStringLiteral("lines")).toArray().size(), 2);
}

} // namespace
