#include "domain/processing_checkpoint.h"

QString ProcessingCheckpoint::outputLabel(const std::optional<QString> &stage)
{
    if (stage && *stage == QLatin1String("milling"))
        return QStringLiteral("Milling output");
    return QStringLiteral("Drying output");
}
