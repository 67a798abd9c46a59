/*
 * Joins PDFs with qpdf into one book. Each appended file is parsed into its own QPDF, kept alive
 * in m_parts, and its pages are added to the book in order. write then serializes the book,
 * reading those parts' pages at that time.
 */
#include "render/BookJoin.h"

#include <QFile>
#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

BookJoin::BookJoin()
{
    m_book.emptyPDF();
}

BookJoin::~BookJoin() = default;

int BookJoin::append(const QString& pdf)
{
    try {
        const QByteArray name = QFile::encodeName(pdf);
        auto input = std::make_shared<ClosedFileInputSource>(name.constData());
        // Kept open while the pages are read and added, then released, so the file is reopened
        // only when it is read again.
        input->stayOpen(true);
        auto part = std::make_unique<QPDF>();
        part->processInputSource(input);
        const auto pages = QPDFPageDocumentHelper(*part).getAllPages();
        QPDFPageDocumentHelper book(m_book);
        for (const auto& page : pages)
            book.addPage(page, false);
        input->stayOpen(false);
        // A file with no page adds nothing to the count and answers -1; its QPDF is dropped.
        if (pages.empty())
            return -1;
        const int first = m_pageCount;
        m_pageCount += int(pages.size());
        m_parts.push_back(std::move(part));
        return first;
    } catch (const std::exception&) { // qpdf's: a PDF it cannot read
        return -1;
    }
}

void BookJoin::write(const QString& path)
{
    // QPDFWriter keeps the name's pointer until it has written.
    const QByteArray name = QFile::encodeName(path);
    QPDFWriter writer(m_book, name.constData());
    writer.write();
}
