#pragma once

#include "library/RecordTree.h"

#include <QString>

// Which folders of a project's index were open and which node was focused when its
// window closed, per project, so that the project opens again as it was left. Kept in
// the user's cache folder: losing it costs nothing but the tree's look.
class IndexTreeMemory {
public:
    // Projects remembered; the least recently closed are forgotten first.
    static constexpr int limit = 50;

    explicit IndexTreeMemory(QString file = defaultFile());
    static QString defaultFile();

    // Nothing focused and no folder open for a project not remembered.
    RecordTree::State recall(const QString& projectKey) const;
    void remember(const QString& projectKey, const RecordTree::State& state);

private:
    QString m_file;
};
