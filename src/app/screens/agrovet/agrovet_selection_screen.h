#pragma once

#include "services/models/agrovet_records.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

// Where a farmer picks the agrovet to buy from: the available credit, the category chips,
// the cooperative's partner stores for the category and the registered stores of the local
// store, nearest first. A store opens its catalogue through FarmerAgrovetNavigation.
class AgrovetSelectionScreen : public QWidget
{
    Q_OBJECT
public:
    // `routeArgument` is the argument of the route that shows the screen (a category text).
    AgrovetSelectionScreen(AppState &state, const QVariant &routeArgument, bool embedded, QWidget *parent = nullptr);
    ~AgrovetSelectionScreen() override;

    QString selectedCategory() const { return m_selectedCategory; }
    bool isLoading() const { return m_loading; }
    const QList<AgrovetStore> &stores() const { return m_stores; }
    const QList<QVariantMap> &partners() const { return m_partners; }
    const QHash<QString, QString> &partnershipTable() const { return m_partnerships; }

    QCoro::Task<> loadStoresForCategory(QString category);
    // Opens a store: a missing partnership id comes from the partnership table.
    void navigateToStoreCatalog(const AgrovetStore &store, std::optional<QString> partnershipId = std::nullopt,
                                QStringList eligibleCategories = {});
    void callAgrovetStore(const AgrovetStore &store);

private:
    void render();
    void renderCredit();
    QWidget *buildHeroAgrovetCard(const AgrovetStore &store, QWidget *parent);
    QWidget *buildStoreCard(const AgrovetStore &store, QWidget *parent);
    QWidget *buildPartnerRow(const QVariantMap &row, QWidget *parent);

    AppState &m_state;
    bool m_embedded = false;
    QString m_selectedCategory;
    bool m_loading = true;
    QList<AgrovetStore> m_stores;
    QList<QVariantMap> m_partners;
    QHash<QString, QString> m_partnerships;
    quint64 m_listener = 0;

    QStackedWidget *m_pages = nullptr;
    QVBoxLayout *m_body = nullptr;
    QLabel *m_credit = nullptr;
};
