#pragma once

#include <QtCore/QString>

#include <optional>

// Rules over a lot's processing checkpoint (the stage whose output weight is weighed:
// drying at a wet mill, milling at a dry mill).
class ProcessingCheckpoint
{
public:
    // "Milling output" for the stage "milling", "Drying output" for any other stage or none.
    static QString outputLabel(const std::optional<QString> &stage);
};
