#include "library/LibraryTreeCommands.h"

#include "common/AppError.h"
#include "common/CommandGuard.h"
#include "common/Names.h"
#include "common/Prompter.h"
#include "data/DocumentRecords.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "render/WordFileCheck.h"
#include "render/WorkerChannel.h"

#include <QApplication>
#include <QFileInfo>
#include <QTreeView>

LibraryTreeCommands::LibraryTreeCommands(QTreeView& tree, RecordTreeModel& model,
                                         std::function<Recordset*()> records, Texts texts, QObject* parent)
    : QObject(parent)
    , m_tree(tree)
    , m_model(model)
    , m_records(std::move(records))
    , m_texts(std::move(texts))
{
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
    const QString name = records->value(QStringLiteral("Name")).toString();
    QString answer = name;
    if (!Prompter::current().promptForName(QStringLiteral("重命名"), m_texts.renamePrompt, answer))
        return;
    answer = trimName(answer);
    if (answer.isEmpty() || answer == name)
        return;
    records->edit();
    records->setValue(QStringLiteral("Name"), answer);
    records->post();
}

void LibraryTreeCommands::remove()
{
    Recordset* records = current();
    if (!records || records->value(QStringLiteral("Tid")).toInt() != m_texts.deletableTid)
        return;
    const QString question = m_texts.deleteFirst + records->value(QStringLiteral("Name")).toString() +
                             QStringLiteral("\n\n") + m_texts.deleteSecond;
    if (Prompter::current().question(QStringLiteral("提示"), question))
        records->remove();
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
    // Stored bytes must be a document the frame can show later: the engine of a worker
    // process loads it first, so a file that crashes the engine costs the worker only.
    const QString name = QFileInfo(path).fileName();
    WordFileCheck::Result result;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        result = WordFileCheck::check(path);
        QApplication::restoreOverrideCursor();
    } catch (const WorkerFailure& failure) {
        QApplication::restoreOverrideCursor();
        throw AppError(QStringLiteral("检查“%1”时文档引擎出错，没有导入：%2").arg(name, failure.message()));
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    if (result == WordFileCheck::Result::encrypted)
        throw AppError(QStringLiteral("“%1”已加密（有打开密码），没有导入。").arg(name));
    if (result == WordFileCheck::Result::unreadable)
        throw AppError(QStringLiteral("无法读取“%1”：文件已损坏，或者不是 Word 文档，没有导入。").arg(name));
    DocumentRecords::storeFileIntoRecord(*records, path);
    Prompter::current().information(QStringLiteral("提示"), m_texts.imported);
}
