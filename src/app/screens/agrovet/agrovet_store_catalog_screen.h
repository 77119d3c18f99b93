#pragma once

#include "services/agrovet/agrovet_catalog_cart.h"
#include "services/models/agrovet_records.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class CartQuantityControl;
class AgrovetCheckoutSheet;

// The farmer's view of one agrovet store: the credit card (store credit or cooperative
// credit at a partnership), the category chips, the store's products with their prices,
// the cart filled with quantity steppers and the bar that opens the checkout sheet. With a
// partnership id the purchase is a policy checkout at the cooperative's credit prices,
// limited to the categories the partnership finances. The cart lives only here.
class AgrovetStoreCatalogScreen : public QWidget
{
    Q_OBJECT
public:
    struct Arguments {
        AgrovetStore store;
        QString initialCategory;
        std::optional<QString> partnershipId;
        QStringList eligibleCategories;
        bool embedded = false;
    };

    AgrovetStoreCatalogScreen(AppState &state, Arguments arguments, QWidget *parent = nullptr);
    ~AgrovetStoreCatalogScreen() override;

    // From a page's values ("store", "initialCategory" or "category", "partnershipId",
    // "eligibleCategories", "embedded"); none without a readable store.
    static std::optional<Arguments> argumentsFrom(const QVariantMap &values);

    bool isPolicyCheckout() const { return m_cart.isPolicyCheckout(); }
    bool isLoading() const { return m_isLoading; }
    const AgrovetCatalogCart &cart() const { return m_cart; }
    QString activeCategory() const { return m_activeCategory; }
    const Arguments &arguments() const { return m_arguments; }
    AppState &appState() const { return m_state; }
    // The credit this purchase may use.
    Money availableCredit() const;

    void setActiveCategory(const QString &label);
    void setCartQuantity(const QString &productId, qint64 quantity);
    void updateCart(const QString &productId);
    void showCartCheckoutModal();
    AgrovetCheckoutSheet *checkoutSheet() const;
    // What a successful checkout does after the sheet closed: empty the cart, show the
    // success notice and move on to the credit ledger.
    void finishCheckout();

    // The product load (started by the constructor).
    QCoro::Task<> loadStoreProducts();

private:
    void buildChrome();
    void render();
    void renderHeader();
    void renderChips();
    void renderProducts();
    void renderCartBar();
    void renderRowAction(const QString &productId);
    QWidget *buildProductRow(const AgrovetProduct &product, QWidget *parent);

    AppState &m_state;
    Arguments m_arguments;
    AgrovetCatalogCart m_cart;
    bool m_isLoading = true;
    QString m_activeCategory;
    quint64 m_listener = 0;

    QStackedWidget *m_pages = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_creditHeading = nullptr;
    QLabel *m_creditAmount = nullptr;
    QLabel *m_creditNote = nullptr;
    QList<QPushButton *> m_chips;
    QLabel *m_catalogTitle = nullptr;
    QVBoxLayout *m_productColumn = nullptr;
    QHash<QString, QPointer<QWidget>> m_rowActions;
    QHash<QString, QPointer<CartQuantityControl>> m_rowControls;
    QWidget *m_cartBar = nullptr;
    QLabel *m_cartTotal = nullptr;
    QLabel *m_cartCount = nullptr;
    QPushButton *m_viewCart = nullptr;
    QPointer<AgrovetCheckoutSheet> m_sheet;
};
