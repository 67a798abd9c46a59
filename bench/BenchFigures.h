#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <algorithm>

// What every bench prints beside its figures: the machine's load, and medians of rounds.

// The load averages over 1, 5 and 15 minutes, as /proc/loadavg has them.
inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(u' ', 0, 2);
}

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}
