#include "common/Names.h"

QString trimName(const QString& name)
{
    qsizetype first = 0;
    qsizetype last = name.size();
    while (first < last && name.at(first).unicode() <= u' ')
        ++first;
    while (last > first && name.at(last - 1).unicode() <= u' ')
        --last;
    return name.mid(first, last - first);
}
