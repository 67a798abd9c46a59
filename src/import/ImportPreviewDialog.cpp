/*
 * Shows a checked import plan as a tick-box tree of the files that will come, under the folders
 * that hold them, and lists every other file with its reason. Each tree item keeps its plan file
 * index in fileRole, or -1 for a folder. A folder also keeps its bare name in Qt::UserRole so that
 * its label can be rebuilt. Any tick change reruns updateCounts(), which relabels the folders and
 * the header and turns the import button off at zero. leftOut() reads back the unticked file
 * indexes after the dialog closes.
 */
#include "import/ImportPreviewDialog.h"

#include "import/FolderImportPlan.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <vector>

namespace {

constexpr int fileRole = Qt::UserRole + 1; // index of a file in the plan; -1 for a folder

// Counts ticked files anywhere below item, recursing into sub-folders, while folders themselves
// add nothing. For example, two ticked files plus a sub-folder holding one ticked and one unticked
// file gives 3.
int countTicked(const QTreeWidgetItem* item)
{
    int count = 0;
    for (int i = 0; i < item->childCount(); ++i) {
        const QTreeWidgetItem* child = item->child(i);
        if (child->data(0, fileRole).toInt() >= 0)
            count += child->checkState(0) == Qt::Checked ? 1 : 0;
        else
            count += countTicked(child);
    }
    return count;
}

} // namespace

ImportPreviewDialog::ImportPreviewDialog(const FolderImportPlan& plan, const QString& what,
                                         const QString& destination, QWidget* parent)
    : QDialog(parent)
    , m_plan(plan)
    , m_what(what)
    , m_coming(new QTreeWidget(this))
    , m_skipped(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("ImportPreviewDialog"));
    setWindowTitle(QStringLiteral("导入文件夹"));
    resize(640, 560);
    m_coming->setObjectName(QStringLiteral("ComingTree"));
    m_coming->setHeaderLabels({QStringLiteral("将要导入")});
    m_skipped->setObjectName(QStringLiteral("SkippedList"));
    m_skipped->setHeaderLabels({QStringLiteral("文件"), QStringLiteral("不导入的原因")});
    m_skipped->setRootIsDecorated(false);
    m_skipped->header()->setSectionResizeMode(0, QHeaderView::Stretch);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("导入"));
    // The object name lets updateCounts() find this button through findChild.
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("BtnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    auto* where = new QLabel(QStringLiteral("来自“%1”，导入到%2：").arg(plan.root, destination), this);
    where->setObjectName(QStringLiteral("ImportDestination"));
    where->setWordWrap(true);
    layout->addWidget(where);
    layout->addWidget(m_coming, 3);
    layout->addWidget(new QLabel(QStringLiteral("不导入的文件："), this));
    layout->addWidget(m_skipped, 2);
    layout->addWidget(buttons);
    // fill() runs before itemChanged is connected, so building the tree and setting its first
    // ticks does not run updateCounts() once per item; fill() calls it once at the end.
    fill();
    connect(m_coming, &QTreeWidget::itemChanged, this, [this] { updateCounts(); });
}

void ImportPreviewDialog::fill()
{
    // Folders that hold nothing that comes are left out, as the import leaves them.
    std::vector<QTreeWidgetItem*> items(size_t(m_plan.folders.size()), nullptr);
    // Relies on a parent folder coming before its sub-folders in the plan, so items[folder.parent]
    // is already set. An entry left null, for a top folder or a folder with nothing coming, puts
    // the item at the top level.
    for (int f = 0; f < m_plan.folders.size(); ++f) {
        if (m_plan.comingBelow(f) == 0)
            continue;
        const ImportFolder& folder = m_plan.folders[f];
        QTreeWidgetItem* parent = folder.parent < 0 ? nullptr : items[size_t(folder.parent)];
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_coming);
        item->setData(0, fileRole, -1);
        item->setData(0, Qt::UserRole, folder.name);
        // With ItemIsAutoTristate a folder's tick follows its children, and clicking it ticks or
        // unticks them all; only the file items' states are read by leftOut().
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        item->setCheckState(0, Qt::Checked);
        items[size_t(f)] = item;
    }
    // A file whose verdict is not comes goes only to the flat list, with its path relative to the
    // root and the plan's reason text, so it can never be returned by leftOut().
    for (int n = 0; n < m_plan.files.size(); ++n) {
        const ImportFile& file = m_plan.files[n];
        if (file.verdict != ImportVerdict::comes) {
            new QTreeWidgetItem(m_skipped, {file.relative, FolderImportPlan::reasonText(file)});
            continue;
        }
        QTreeWidgetItem* parent = file.folder < 0 ? nullptr : items[size_t(file.folder)];
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_coming);
        item->setText(0, file.name);
        item->setData(0, fileRole, n);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Checked);
    }
    m_coming->expandAll();
    updateCounts();
}

void ImportPreviewDialog::updateCounts()
{
    // Setting folder labels emits itemChanged, which would call this method again; the blocker
    // stops that.
    const QSignalBlocker blocker(m_coming);
    // Walks every folder with an explicit stack and skips file items. For example, a folder named
    // 地基 with 3 ticked files and m_what 个素材 is labelled 地基（3 个素材）.
    std::vector<QTreeWidgetItem*> stack;
    for (int i = 0; i < m_coming->topLevelItemCount(); ++i)
        stack.push_back(m_coming->topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        if (item->data(0, fileRole).toInt() >= 0)
            continue;
        item->setText(0, QStringLiteral("%1（%2 %3）")
                             .arg(item->data(0, Qt::UserRole).toString())
                             .arg(countTicked(item))
                             .arg(m_what));
        for (int i = 0; i < item->childCount(); ++i)
            stack.push_back(item->child(i));
    }
    // A file at the top level counts itself when ticked, and a top folder counts through
    // countTicked.
    int total = 0;
    for (int i = 0; i < m_coming->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_coming->topLevelItem(i);
        total += item->data(0, fileRole).toInt() >= 0 ? (item->checkState(0) == Qt::Checked ? 1 : 0)
                                                      : countTicked(item);
    }
    m_coming->setHeaderLabels({QStringLiteral("将要导入 %1 %2").arg(total).arg(m_what)});
    // Nothing to import: nothing to press.
    if (auto* import = findChild<QPushButton*>(QStringLiteral("BtnOK")))
        import->setEnabled(total > 0);
}

// Visits the whole tree and collects the plan index of each file item whose box is not Checked.
// Folder items fail the file >= 0 test, and skipped files are not in this tree.
QSet<int> ImportPreviewDialog::leftOut() const
{
    QSet<int> left;
    std::vector<QTreeWidgetItem*> stack;
    for (int i = 0; i < m_coming->topLevelItemCount(); ++i)
        stack.push_back(m_coming->topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        const int file = item->data(0, fileRole).toInt();
        if (file >= 0 && item->checkState(0) != Qt::Checked)
            left.insert(file);
        for (int i = 0; i < item->childCount(); ++i)
            stack.push_back(item->child(i));
    }
    return left;
}
