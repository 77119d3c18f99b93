/*
 * Looks up the active scanner in PlatformRegistry and keeps the one "no camera" sentence that
 * CameraUnavailableError also carries as its text.
 */
#include "platform/scanning/code_scanner.h"

#include "platform/platform_registry.h"

CameraUnavailableError::CameraUnavailableError()
    : std::runtime_error(CodeScanner::noCameraMessage().toStdString())
{
}

CodeScanner &CodeScanner::current()
{
    return PlatformRegistry::get<CodeScanner>();
}

QString CodeScanner::noCameraMessage()
{
    return QStringLiteral("No camera was found on this computer.");
}
