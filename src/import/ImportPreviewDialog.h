#pragma once

#include <QDialog>
#include <QSet>

class QTreeWidget;
class QTreeWidgetItem;
struct FolderImportPlan;

// What a checked plan will create, as a tree with counts and tick boxes to leave parts
// out, and what is skipped and why. Accepting it starts the import.
class ImportPreviewDialog : public QDialog {
    Q_OBJECT

public:
    // what: "个素材" or "份交底", as the counts name the documents; destination: where
    // they go, as the user reads it ("素材库分类“地基”", "素材库顶层").
    ImportPreviewDialog(const FolderImportPlan& plan, const QString& what, const QString& destination,
                        QWidget* parent = nullptr);

    // The files the user unticked (indexes into the plan's files).
    QSet<int> leftOut() const;

private:
    void fill();
    void updateCounts();

    const FolderImportPlan& m_plan;
    QString m_what;
    QTreeWidget* m_coming;
    QTreeWidget* m_skipped;
};
