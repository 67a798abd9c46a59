#pragma once

#include <QList>
#include <QString>

// The pages of the user guide as plain text, and which of them hold a query's words.
// Reads the folder's HTML files once, when made; knows nothing of windows.
class GuideSearch {
public:
    struct Page {
        QString file;  // the file name within the guide's folder
        QString title; // the page's <title>, or its file name
        QString text;  // what a reader sees, tags and markup removed
    };
    struct Hit {
        QString file;
        QString title;
        int count = 0;   // how often the words occur on the page
        QString excerpt; // a few words around the first occurrence
    };

    explicit GuideSearch(const QString& folder);

    const QList<Page>& pages() const { return m_pages; }
    // The pages holding every word of query (words apart by spaces, case ignored), the
    // page with most occurrences first. Empty for an empty query.
    QList<Hit> find(const QString& query) const;

    // What a reader sees of an HTML text: no tags, scripts or styles; entities decoded;
    // white space folded.
    static QString plainText(const QString& html);
    static QString titleOf(const QString& html);
    // The words of a query as the search uses them.
    static QStringList wordsOf(const QString& query);

private:
    QList<Page> m_pages;
};
