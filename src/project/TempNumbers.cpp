/*
 * Hands out distinct random numbers from 0 to 100000, redrawing any already taken, until release
 * frees one; one set serves the whole process.
 */
#include "project/TempNumbers.h"

#include <QRandomGenerator>
#include <QSet>

namespace {

QSet<int>& taken()
{
    static QSet<int> numbers;
    return numbers;
}

} // namespace

namespace TempNumbers {

int take()
{
    int number = 0;
    do {
        number = QRandomGenerator::global()->bounded(100001);
    } while (taken().contains(number));
    taken().insert(number);
    return number;
}

void release(int number)
{
    taken().remove(number);
}

} // namespace TempNumbers
