/*
 * Reads at most the first eight bytes and checks them against the zip, compound-file and RTF
 * signatures; a file that cannot be opened counts as not a Word file.
 */
#include "frame/WordFiles.h"

#include <QFile>

bool isWordFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(8);
    return head.startsWith("PK\x03\x04") || head.startsWith("\xD0\xCF\x11\xE0") || head.startsWith("{\\rtf");
}
