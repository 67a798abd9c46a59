#pragma once

#include "support/TempProgramFolder.h"

#include <QModelIndex>
#include <memory>
#include <vector>

class TFrmChild;

// A project file in a temporary program folder: the folder 模板工程 holding two
// briefings made from the bundled style, and a top-level record of an unknown kind;
// and the project windows opened on it, closed without a question at the end.
class ProjectFixture {
public:
    ProjectFixture();
    ~ProjectFixture();

    TFrmChild* open(int tag = 0);
    static QModelIndex node(TFrmChild* window, qint64 id);
    // A left click on the node, as a person makes it.
    static void click(TFrmChild* window, qint64 id);
    // Types into the window's frame and waits until the document has it.
    static void type(TFrmChild* window, const char* text);
    // The record's stored document; null when there is no such record.
    QByteArray document(qint64 id) const;
    // "A(B C) D": the index tree's names, children in brackets.
    static QString shape(TFrmChild* window);

    TempProgramFolder folder;
    QString project;
    qint64 folderId = 0;
    qint64 first = 0;
    qint64 second = 0;
    qint64 other = 0;

private:
    std::vector<std::unique_ptr<TFrmChild>> m_windows;
};
