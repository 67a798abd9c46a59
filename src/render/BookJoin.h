#pragma once

#include <QString>
#include <memory>
#include <qpdf/QPDF.hh>
#include <vector>

// The pages of rendered parts joined into one PDF in the order they are appended, as
// they come: appending while the rest is still rendering, the book is nearly joined
// when the last part arrives. Pages are copied when the book is written, so the parts'
// files stay until then; each is opened only while it is read, so that a book of
// thousands of parts does not hold a file descriptor for each.
class BookJoin {
public:
    BookJoin();
    ~BookJoin();

    // Appends every page of the PDF file; returns the book's page index of its first
    // page, or -1 when the file is no PDF qpdf can read or has no page.
    int append(const QString& pdf);
    int pageCount() const { return m_pageCount; }

    // The book, for its outline and information.
    QPDF& document() { return m_book; }
    // Writes the book. Throws std::exception (qpdf's) when it cannot.
    void write(const QString& path);

private:
    QPDF m_book;
    std::vector<std::unique_ptr<QPDF>> m_parts;
    int m_pageCount = 0;
};
