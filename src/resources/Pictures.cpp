/*
 * Turns picture indexes into icons loaded from SVG files in the Qt resources under :/pictures. An
 * index with no file gives a null QIcon, not an icon for a missing file.
 */
#include "resources/Pictures.h"

#include <QHash>

namespace Pictures {

QIcon icon(int index)
{
    // Built once, on the first call; indexes 7 and 11 to 13 have no entry, so they give a null
    // icon.
    static const QHash<int, QString> files = {
        {0, QStringLiteral("00-new")},
        {1, QStringLiteral("01-open")},
        {2, QStringLiteral("02-preview")},
        {3, QStringLiteral("03-print")},
        {4, QStringLiteral("04-cascade")},
        {5, QStringLiteral("05-tile-horizontal")},
        {6, QStringLiteral("06-tile-vertical")},
        {8, QStringLiteral("08-exit")},
        {9, QStringLiteral("09-overview")},
        {10, QStringLiteral("10-find")},
        {14, QStringLiteral("14-auto-generate")},
        {15, QStringLiteral("15-new-briefing")},
        {16, QStringLiteral("16-new-folder")},
    };
    const auto file = files.constFind(index);
    // For example, index 3 loads :/pictures/03-print.svg.
    return file == files.constEnd() ? QIcon() : QIcon(QStringLiteral(":/pictures/%1.svg").arg(*file));
}

QIcon node(int index)
{
    static const QList<int> known = {0, 1, 4, 5, 6};
    // Only these five indexes have files; for example, 4 loads :/pictures/node-4.svg, and 2 gives
    // a null icon.
    return known.contains(index) ? QIcon(QStringLiteral(":/pictures/node-%1.svg").arg(index)) : QIcon();
}

QIcon program()
{
    return QIcon(QStringLiteral(":/pictures/program.svg"));
}

} // namespace Pictures
