#pragma once

#include "services/agrovet/add_product_form.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class PictureSquare;
class ResponsiveModal;

// The operator's three-step product form: basic information with a photo or preset icon,
// stock and prices with the live margin, and SKU, batch and expiry (with the barcode
// scanner). With a product map it edits that product, else it adds one. Prices keep
// their decimals both ways.
class AddProductSheet : public QWidget
{
    Q_OBJECT
public:
    // Opens the sheet over `context`'s window: a dialog at most 560 px wide on wide
    // windows, a bottom sheet otherwise.
    static AddProductSheet *open(QWidget *context, AppState &state, const std::optional<QVariantMap> &product);

    AddProductSheet(AppState &state, std::optional<QVariantMap> product, ResponsiveModal *modal);

    bool isEditMode() const { return m_product.has_value(); }
    int currentStep() const { return m_step; }
    bool isSaving() const { return m_saving; }
    QString category() const { return m_category; }
    QString unitPack() const { return m_unit; }
    QString brandTag() const { return m_brand; }
    QString imageAddress() const { return m_imageAddress; }
    QString presetIcon() const { return m_presetIcon; }
    ResponsiveModal *modal() const;

    void nextStep();
    void previousStep();
    void goToStep(int step);
    QCoro::Task<> saveProduct();
    QCoro::Task<> pickImage(bool camera);
    void showPresetIconSelector();
    void choosePresetIcon(const QString &key);
    void openBarcodeScanner();
    // What a scan does: the code becomes the SKU and a matching demonstration record
    // fills the form.
    void applyScan(const QString &code, const std::optional<AddProductForm::TestRecord> &record);
    QCoro::Task<> pickExpiryDate();
    void applyCategoryFromRaw(const QVariant &raw);

    Money calculatedProfitAmount() const;
    double calculatedProfitMargin() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildBasicStep();
    QWidget *buildPriceStep();
    QWidget *buildSkuStep();
    QLineEdit *addField(QWidget *page, class QVBoxLayout *column, const QString &label, const QString &hint,
                        const QString &name);
    void fillFromProduct();
    bool validateStep(int step);
    void render();
    void renderPreview();
    void renderMargin();
    void showFieldError(QLabel *error, bool show, const QString &text);

    AppState &m_state;
    std::optional<QVariantMap> m_product;
    QPointer<ResponsiveModal> m_modal;
    int m_step = 0;
    bool m_saving = false;
    QString m_unit = QStringLiteral("unit");
    QString m_brand = QStringLiteral("Generic");
    QString m_imageAddress;
    QString m_presetIcon = QStringLiteral("eco");
    QString m_category = QStringLiteral("Fertilizers");

    QList<QToolButton *> m_stepIndicators;
    QStackedWidget *m_pages = nullptr;
    PictureSquare *m_preview = nullptr;
    QComboBox *m_categoryBox = nullptr;
    QComboBox *m_unitBox = nullptr;
    QComboBox *m_brandBox = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_vendor = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLineEdit *m_buying = nullptr;
    QLineEdit *m_selling = nullptr;
    QLineEdit *m_stock = nullptr;
    QLineEdit *m_threshold = nullptr;
    QLineEdit *m_sku = nullptr;
    QLineEdit *m_batch = nullptr;
    QLineEdit *m_expiry = nullptr;
    // The expiry as it is stored ("2027-12-31"); the field shows it in the medium style.
    QString m_expiryValue;
    QLabel *m_nameError = nullptr;
    QLabel *m_sellingError = nullptr;
    QLabel *m_stockError = nullptr;
    QLabel *m_thresholdError = nullptr;
    QFrame *m_marginCard = nullptr;
    QLabel *m_marginIcon = nullptr;
    QLabel *m_marginText = nullptr;
    QLabel *m_marginNote = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_main = nullptr;
};
