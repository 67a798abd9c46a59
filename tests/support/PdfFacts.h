#pragma once

#include <QStringList>

// What poppler's tools tell of a PDF file.

// The fonts it embeds (pdffonts), by their names without the subset prefix ("ABCDEF+"),
// in the order first used.
QStringList pdfFonts(const QString& pdf);
// Its number of pages (pdfinfo); -1 when it cannot be read.
int pdfPageCount(const QString& pdf);
