#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>

class AppState;
class BusySpinner;
class QSlider;

// The operator's four-step store registration (or, once a store is known, the edit of its
// details): manager profile, store and location with a GPS pin read from the device, the
// supported categories and default credit line, and the approval PIN with the terms.
// Submitting hands one payload to the registration operation.
class AgrovetOperatorRegistrationScreen : public QWidget
{
    Q_OBJECT
public:
    // The six categories a store can say it supports, in chip order.
    static const QStringList &storeCategories();

    explicit AgrovetOperatorRegistrationScreen(AppState &state, QWidget *parent = nullptr);
    ~AgrovetOperatorRegistrationScreen() override;

    int currentStep() const { return m_step; }
    bool isEditMode() const;
    bool isSubmitting() const { return m_submitting; }
    bool isPinCaptured() const { return m_pinCaptured; }
    QString gpsCoordinates() const { return m_coordinates; }
    QStringList selectedCategories() const { return m_categories; }
    double serviceRadiusKm() const { return m_radiusKm; }
    double defaultCreditLimit() const { return m_creditLimit; }

    void nextStep();
    void prevStep();
    QCoro::Task<> submitRegistration();
    // Reads one position fix from the device for the store's pin.
    QCoro::Task<> captureLocation();
    void toggleCategory(const QString &category);
    // The payload the form would submit now (without side effects).
    QVariantMap registrationPayload() const;

    static constexpr std::chrono::milliseconds kLocationLimit{15000};

private:
    void buildChrome();
    QWidget *buildManagerStep();
    QWidget *buildStoreStep();
    QWidget *buildCatalogStep();
    QWidget *buildPinStep();
    QLineEdit *addField(QWidget *page, class QVBoxLayout *column, const QString &label, const QString &hint,
                        const QString &name, QLabel **error);
    void fillFromState();
    bool validateStep(int step);
    void render();
    void renderCategories();
    void renderGps();
    void back();

    AppState &m_state;
    quint64 m_listener = 0;
    int m_step = 0;
    bool m_submitting = false;
    bool m_capturing = false;
    bool m_pinCaptured = false;
    QString m_coordinates = QStringLiteral("-1.286389, 36.817223");
    QStringList m_categories;
    double m_radiusKm = 15;
    double m_creditLimit = 25000;

    QLabel *m_title = nullptr;
    QLabel *m_stepCount = nullptr;
    QLabel *m_stepName = nullptr;
    QProgressBar *m_progress = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLineEdit *m_managerName = nullptr;
    QLineEdit *m_mobile = nullptr;
    QLineEdit *m_nationalId = nullptr;
    QLineEdit *m_storeName = nullptr;
    QLineEdit *m_town = nullptr;
    QLineEdit *m_landmark = nullptr;
    QLineEdit *m_hours = nullptr;
    QLineEdit *m_pin = nullptr;
    QLineEdit *m_pinConfirm = nullptr;
    QList<QLabel *> m_errors;
    QLabel *m_managerNameError = nullptr;
    QLabel *m_mobileError = nullptr;
    QLabel *m_nationalIdError = nullptr;
    QLabel *m_storeNameError = nullptr;
    QLabel *m_townError = nullptr;
    QLabel *m_hoursError = nullptr;
    QLabel *m_pinError = nullptr;
    QLabel *m_pinConfirmError = nullptr;
    QLabel *m_gpsTitle = nullptr;
    QLabel *m_gpsCoordinates = nullptr;
    QPushButton *m_capture = nullptr;
    QLabel *m_radiusLabel = nullptr;
    QSlider *m_radius = nullptr;
    QList<QPushButton *> m_categoryChips;
    QLabel *m_creditLabel = nullptr;
    QSlider *m_credit = nullptr;
    QCheckBox *m_terms = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_main = nullptr;
    BusySpinner *m_mainSpinner = nullptr;
};
