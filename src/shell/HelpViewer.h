#pragma once

#include "shell/GuideSearch.h"

#include <QList>
#include <QTextCursor>
#include <QUrl>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QTextBrowser;

// The user guide in a window of the program's own: its pages with their pictures,
// links between them, back, forward and the contents page, and a search box that marks
// the words on the page shown and lists the other pages that hold them. Throws
// AppError when the guide's first page is missing.
class HelpViewer : public QWidget {
    Q_OBJECT

public:
    explicit HelpViewer(const QString& index, QWidget* parent = nullptr);

    // A page of the guide by its file name, with an anchor or without:
    // "generate.html#filter". An empty topic is the contents page.
    void showTopic(const QString& topic);
    QUrl currentPage() const;
    // The words' occurrences on the page shown, and which of them is selected (-1: none).
    int matchCount() const { return int(m_matches.size()); }
    int currentMatch() const { return m_current; }

    QTextBrowser* browser;
    QLineEdit* searchBox;
    QListWidget* pageList; // the pages holding the words

public slots:
    void findNext();
    void findPrevious();

private:
    void search();
    // Marks the words' occurrences on the page shown; with visitFirst, goes to the first.
    void markMatches(bool visitFirst);
    void select(int match);
    void openListedPage();

    QString m_folder;
    QUrl m_index;
    GuideSearch m_guide;
    QList<QTextCursor> m_matches;
    int m_current = -1;
    bool m_openingListed = false; // a page chosen from the list opens at its first match
    QLabel* m_matchState;
};
