#pragma once

#include <QHash>
#include <QStyledItemDelegate>

// Draws each node of a record tree with the picture its Tid cell asks for: one
// picture for a kind, and another while the node is expanded (folders) or selected
// (documents). A Tid without a picture shows none.
class NodeImageDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    struct Kind {
        int image;
        int openOrSelectedImage;  // -1: the same picture
        bool changesWhenExpanded; // otherwise when selected
    };

    NodeImageDelegate(QHash<QString, Kind> kinds, QObject* parent = nullptr);

    // The picture index for a node, or -1.
    int imageFor(const QString& tid, bool expanded, bool selected) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QHash<QString, Kind> m_kinds;
};
