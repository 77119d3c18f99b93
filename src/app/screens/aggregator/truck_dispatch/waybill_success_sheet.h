#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QPushButton;
class QrView;
class ResponsiveModal;

// What one issued grade truck shows on its result.
struct WaybillSuccessFacts {
    QString waybillNumber;
    QString qrToken; // "" when the reply had none: the QR code then carries the waybill number
    QString originFacilityName;
    QString destinationFacilityName;
    QString truckNumber;
    QString driverName;
    QString driverPhone;
    QString sealNumber;
    double totalWeightKg = 0;
    qint64 totalBags = 0;
    QDateTime dispatchTime;
    // Copies of the dispatched stock rows with loaded_weight_kg and loaded_bag_count.
    QList<QVariantMap> lines;
    std::optional<QString> masterManifestNumber;
    std::optional<qint64> sequence;
    bool canAddAnotherTruck = false;
};

// "Consignment Waybill Manifest": the issued waybill of one grade truck with its number
// (copied on request), the route, the dispatch QR code, transport and seal, the
// manifested cargo, the waybill PDF and, within a master manifest, the way on to the
// next truck. It lives inside a ResponsiveModal: a dialog on windows from 800 px, a
// bottom sheet below.
class WaybillSuccessSheet : public QWidget
{
    Q_OBJECT
public:
    WaybillSuccessSheet(WaybillSuccessFacts facts, ResponsiveModal *modal);

    const WaybillSuccessFacts &facts() const { return m_facts; }
    // The text the QR code carries, the same on screen and in the PDF.
    QString qrText() const;
    QrView *qrView() const { return m_qr; }
    QPushButton *pdfButton() const { return m_pdf; }
    QPushButton *anotherTruckButton() const { return m_another; }
    QPushButton *doneButton() const { return m_done; }

    // Shares the waybill PDF; a failure is shown and the sheet stays open.
    QCoro::Task<> shareWaybill();

    // Opens the sheet over `context` and waits for it: "another_truck", else none.
    // A dialog from 800 px, or at any width on the desktop workstation; a sheet otherwise.
    static QCoro::Task<std::optional<QString>> show(QWidget *context, WaybillSuccessFacts facts, bool onWorkstation = false);

    // The texts of one cargo line: grade pill, lot code, weight and the bag note ("" for none).
    static QStringList lineTexts(const QVariantMap &line);
    // "Master manifest MST-1 · Truck 2"; "" without a master manifest number.
    static QString manifestLine(const std::optional<QString> &number, const std::optional<qint64> &sequence);

private:
    WaybillSuccessFacts m_facts;
    QPointer<ResponsiveModal> m_modal;
    QrView *m_qr = nullptr;
    QPushButton *m_pdf = nullptr;
    QPushButton *m_another = nullptr;
    QPushButton *m_done = nullptr;
};
