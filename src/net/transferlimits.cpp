/*
 * Builds the two preset limit sets, which share the stall time-out and header cap from build
 * settings and differ only in the body cap given in megabytes.
 */
#include "transferlimits.h"

#include <buildsettings.h>

namespace {

TransferLimits withBodyLimit(qint64 megabytes)
{
    TransferLimits limits;
    limits.stallTimeout = std::chrono::seconds(BuildSettings::transferTimeoutSeconds);
    // Megabytes to bytes in qint64: 32 gives 33,554,432.
    limits.maxBodyBytes = megabytes * 1024 * 1024;
    limits.maxHeaderBytes = qint64(BuildSettings::headerSizeLimitKilobytes) * 1024;
    return limits;
}

}  // namespace

TransferLimits TransferLimits::forRecords()
{
    return withBodyLimit(BuildSettings::recordSizeLimitMegabytes);
}

TransferLimits TransferLimits::forFiles()
{
    return withBodyLimit(BuildSettings::fileSizeLimitMegabytes);
}
