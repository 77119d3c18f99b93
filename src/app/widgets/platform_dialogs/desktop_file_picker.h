#pragma once

#include "platform/files/file_picker.h"

// The file pickers as Qt file dialogs, opened without a nested event loop. The dialogs
// are named "platformFileDialog" so tests can answer them.
class DesktopFilePicker final : public FilePicker
{
public:
    QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) override;
    QCoro::Task<QStringList> pickImages(QString title, int maxDimension) override;
    QCoro::Task<std::optional<QString>> pickSaveFile(FileSaveRequest request) override;
};
