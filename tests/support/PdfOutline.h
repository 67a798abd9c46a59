#pragma once

#include <QString>
#include <QStringList>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <vector>

// "A(a1 B(b1))" with, for a briefing, "@page" (1-based) of its destination.
inline QString outlineShape(const std::vector<QPDFOutlineObjectHelper>& items, QPDF& pdf)
{
    QStringList parts;
    for (auto item : items) {
        QString part = QString::fromStdString(item.getTitle());
        const auto kids = item.getKids();
        if (!kids.empty()) {
            part += u'(' + outlineShape(kids, pdf) + u')';
        } else {
            const auto pages = pdf.getAllPages();
            const auto target = item.getDestPage();
            for (size_t i = 0; i < pages.size(); ++i)
                if (pages[i].getObjGen() == target.getObjGen())
                    part += u'@' + QString::number(i + 1);
        }
        parts << part;
    }
    return parts.join(u' ');
}

// The outline of a PDF file, as outlineShape gives it.
inline QString outlineOfFile(const QString& path)
{
    QPDF pdf;
    pdf.processFile(path.toLocal8Bit().constData());
    return outlineShape(QPDFOutlineDocumentHelper(pdf).getTopLevelOutlines(), pdf);
}
