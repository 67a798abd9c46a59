#pragma once

#include <QString>

// The limits a worker process sets itself before it reads a document: how much memory
// it may map and how much CPU time one request may take. Config.ini can change them
// ([Workers] MemoryMegabytes, CpuSecondsPerRequest); tests and odd machines do.
struct WorkerLimits {
    int memoryMegabytes = 2048;
    int cpuSecondsPerRequest = 0;

    // The configured limits, cpuSeconds being this worker's default per request.
    static WorkerLimits configured(const QString& configFile, int cpuSeconds);
};
