/*
 * Reads the worker limits from an INI file, with built-in defaults for absent keys.
 */
#include "worker/WorkerLimits.h"

#include <QSettings>

WorkerLimits WorkerLimits::configured(const QString& configFile, int cpuSeconds)
{
    const QSettings config(configFile, QSettings::IniFormat);
    WorkerLimits limits;
    // A value that is not a number reads as 0 and so becomes the floor: 256 megabytes, or 1 CPU
    // second.
    limits.memoryMegabytes =
        qMax(256, config.value(QStringLiteral("Workers/MemoryMegabytes"), limits.memoryMegabytes).toInt());
    limits.cpuSecondsPerRequest =
        qMax(1, config.value(QStringLiteral("Workers/CpuSecondsPerRequest"), cpuSeconds).toInt());
    return limits;
}
