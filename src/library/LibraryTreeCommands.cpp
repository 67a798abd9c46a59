/*
 * Rename, delete and import commands for one library tree, working on the record under the tree's
 * focused node. The result set comes from a callback at every use, so the commands find nothing to
 * act on until the library is open. Changing the tree's focus moves the result set's current row
 * to the focused node's record, and current() relies on that row.
 */
#include "library/LibraryTreeCommands.h"

#include "common/AppError.h"
#include "common/CommandGuard.h"
#include "common/Names.h"
#include "common/Prompter.h"
#include "common/RecordKinds.h"
#include "data/DocumentRecords.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "library/LibraryChanges.h"
#include "library/WordFileGate.h"

#include <QTreeView>

LibraryTreeCommands::LibraryTreeCommands(QTreeView& tree, RecordTreeModel& model,
                                         std::function<Recordset*()> records, Texts texts, QObject* parent)
    : QObject(parent)
    , m_tree(tree)
    , m_model(model)
    , m_records(std::move(records))
    , m_texts(std::move(texts))
{
    // A node without a record row, or the row already current, leaves the result set where it is.
    connect(m_tree.selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& node) {
                runCommand([&] {
                    Recordset* records = m_records();
                    const int row = m_model.recordRow(node);
                    if (records && records->isOpen() && row >= 0 && row != records->currentRow())
                        records->moveTo(row);
                });
            });
}

// Null when there is no result set, it is closed, nothing is focused, or no row is current; the
// commands then do nothing.
Recordset* LibraryTreeCommands::current() const
{
    Recordset* records = m_records();
    if (!records || !records->isOpen() || !m_tree.currentIndex().isValid() || records->currentRow() < 0)
        return nullptr;
    return records;
}

void LibraryTreeCommands::rename()
{
    Recordset* records = current();
    if (!records)
        return;
    // The prompt starts with the present name. A name that is empty after storedName(), or
    // unchanged, renames nothing.
    const QString name = records->value(QStringLiteral("Name")).toString();
    QString answer = name;
    if (!Prompter::current().promptForName(QStringLiteral("重命名"), m_texts.renamePrompt, answer))
        return;
    answer = storedName(answer);
    if (answer.isEmpty() || answer == name)
        return;
    LibraryChanges::rename(*records, answer, kindOf(*records));
}

// Records of the tree's own kind use its name; any other kind is named 文件夹.
QString LibraryTreeCommands::kindOf(const Recordset& records) const
{
    return records.value(RecordKind::Column).toInt() == m_texts.deletableTid ? m_texts.kind
                                                                             : QStringLiteral("文件夹");
}

// Only records of the deletable kind are deleted here; folders are left alone.
void LibraryTreeCommands::remove()
{
    Recordset* records = current();
    if (!records || records->value(RecordKind::Column).toInt() != m_texts.deletableTid)
        return;
    const QString question = m_texts.deleteFirst + records->value(QStringLiteral("Name")).toString() +
                             QStringLiteral("\n\n") + m_texts.deleteSecond;
    if (Prompter::current().question(QStringLiteral("提示"), question))
        LibraryChanges::remove(*records, kindOf(*records));
}

void LibraryTreeCommands::importFile()
{
    Recordset* records = current();
    if (!records)
        return;
    const QString path = Prompter::current().openFile({QStringLiteral("打开"),
                                                       {},
                                                       QStringLiteral("OFFICE文件(*.Doc)|*.Doc;*.Docx;*.Jdb"),
                                                       QStringLiteral("Doc")});
    if (path.isEmpty())
        return;
    // Stored bytes must be a document the frame can show later.
    WordFileGate::require(path, QStringLiteral("没有导入"));
    // The file replaces the focused record's document, and then the import is confirmed.
    DocumentRecords::storeFileIntoRecord(*records, path);
    Prompter::current().information(QStringLiteral("提示"), m_texts.imported);
}
