/*
 * Runs poppler's pdffonts and pdfinfo on a file and parses their text output into a list of font
 * names without duplicates and a page count.
 */
#include "support/PdfFacts.h"

#include <QProcess>
#include <QRegularExpression>

QStringList pdfFonts(const QString& pdf)
{
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {pdf});
    // Waits at most 30 seconds. On failure the list holds a single line with the tool's error, so
    // a test that compares font names shows why it failed.
    if (!fonts.waitForFinished() || fonts.exitCode() != 0)
        return {QStringLiteral("pdffonts failed: ") + QString::fromLocal8Bit(fonts.readAllStandardError())};
    QStringList names;
    const QStringList lines = QString::fromUtf8(fonts.readAllStandardOutput()).split(u'\n');
    // The first two lines are the table's header and its row of dashes.
    for (const QString& line : lines.mid(2)) {
        QString name = line.section(u' ', 0, 0);
        // For example "ABCDEF+SimSun" becomes "SimSun".
        name.remove(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+")));
        // The empty check drops blank lines, such as the one after the final newline.
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}

int pdfPageCount(const QString& pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    if (!info.waitForFinished() || info.exitCode() != 0)
        return -1;
    // MultilineOption lets ^ match at every line start. For example "Pages:          3" gives 3.
    const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pages.match(QString::fromUtf8(info.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}
