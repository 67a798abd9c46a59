/*
 * Ticks tree items by name in the generation dialog, expanding the material tree and walking every
 * level depth first; the test fails when the model refuses a tick.
 */
#include "support/GenerationDialog.h"

#include "generation/AutoJD.h"

#include <QTest>
#include <QTreeView>
#include <functional>

void tickMaterials(TFrmAutoJD& dialog, const QStringList& names)
{
    QAbstractItemModel* model = dialog.cxTreeMaterial->model();
    dialog.cxTreeMaterial->expandAll();
    // std::function lets the lambda call itself, so matching nodes at any depth are ticked.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex node = model->index(row, 0, parent);
            if (names.contains(node.data().toString()))
                QVERIFY(model->setData(node, Qt::Checked, Qt::CheckStateRole));
            walk(node);
        }
    };
    walk({});
}
