#pragma once

#include <QtCore/QMetaType>

// The mode of the reception workstation: scanning a batch label or dry-mill waybill, or a
// walk-in intake (the default).
enum class ReceiveProduceMode { scan, walkin };

Q_DECLARE_METATYPE(ReceiveProduceMode)
