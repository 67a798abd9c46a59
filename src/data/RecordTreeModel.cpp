/*
 * Shows a flat Recordset as a tree. Each record row becomes a Node whose key comes from keyField
 * and whose parent is found through parentField. A node's index in m_nodes is the internalId of
 * its model indexes. m_nodeOfRow maps record rows to node ids, and m_nodeOfKey maps each key to
 * the first node that has it. Recordset signals keep the tree in step: appends, plain edits and
 * leaf removals are applied in place, and anything else rebuilds it. With checkField set, column 0
 * shows ticks, and setData writes a tick across a subtree in one transaction.
 */
#include "data/RecordTreeModel.h"

#include "common/CommandGuard.h"
#include "common/RecordKinds.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Transaction.h"

#include <algorithm>

namespace {

// A null or non-numeric value has no key, so such a parent field puts the node at the top level.
std::optional<qint64> keyOf(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 key = value.toLongLong(&ok);
    return ok ? std::optional<qint64>(key) : std::nullopt;
}

} // namespace

RecordTreeModel::RecordTreeModel(Settings settings, QObject* parent)
    : QAbstractItemModel(parent)
    , m_settings(std::move(settings))
{
}

void RecordTreeModel::setDataSet(Recordset* records)
{
    // Drops every connection from the old recordset, so it no longer drives this model.
    if (m_records)
        disconnect(m_records, nullptr, this, nullptr);
    m_records = records;
    if (records) {
        connect(records, &Recordset::reset, this, &RecordTreeModel::rebuild);
        connect(records, &Recordset::rowInserted, this, &RecordTreeModel::onRowInserted);
        connect(records, &Recordset::rowChanged, this, &RecordTreeModel::onRowChanged);
        connect(records, &Recordset::rowAboutToBeRemoved, this, &RecordTreeModel::onRowAboutToBeRemoved);
        connect(records, &Recordset::rowRemoved, this, &RecordTreeModel::onRowRemoved);
        connect(records, &QObject::destroyed, this, &RecordTreeModel::rebuild);
    }
    rebuild();
}

void RecordTreeModel::rebuild()
{
    // The reset wraps the clearing, so views never keep indexes whose ids point into the dropped
    // nodes.
    beginResetModel();
    m_nodes.clear();
    m_nodeOfRow.clear();
    m_topLevel.clear();
    m_nodeOfKey.clear();
    // A missing or closed recordset gives an empty tree.
    if (m_records && m_records->isOpen())
        buildNodes();
    endResetModel();
}

RecordTreeModel::Node RecordTreeModel::readNode(int row) const
{
    Node node;
    node.recordRow = row;
    node.key = keyOf(safeValue(row, m_settings.keyField));
    node.parentKey = keyOf(safeValue(row, m_settings.parentField));
    return node;
}

// Qt calls the model while it paints and lays out, where nothing may throw: a field
// the table lacks, or a blob that cannot be read, reads as empty there.
QVariant RecordTreeModel::safeValue(int row, const QString& field) const
{
    // A negative row comes from a removed node or an invalid index; these and an unknown field
    // read as empty without touching the recordset.
    if (row < 0 || field.isEmpty() || !m_records || !m_records->isOpen() || !m_records->hasField(field))
        return {};
    try {
        return m_records->valueAt(row, field);
    } catch (...) {
        // Ignored on purpose: nothing may throw here (see above); the cell reads as empty.
        return {};
    }
}

int RecordTreeModel::parentNodeOf(const Node& node, int self) const
{
    // A node without a parent key, or whose parent key equals rootValue, stands at the top level.
    // Example: with rootValue 0, Pid 0 is top level.
    if (!node.parentKey || *node.parentKey == m_settings.rootValue)
        return -1;
    // A parent key that no node has makes the node an orphan at the top level, and so does a node
    // that names itself as its parent.
    const int parent = m_nodeOfKey.value(*node.parentKey, -1);
    return parent == self ? -1 : parent;
}

void RecordTreeModel::buildNodes()
{
    const int count = m_records->recordCount();
    // In a fresh build, node id and record row are equal.
    m_nodes.reserve(count);
    m_nodeOfRow.reserve(count);
    for (int row = 0; row < count; ++row) {
        m_nodes.append(readNode(row));
        m_nodeOfRow.append(row);
        // When several rows share a key, the first row owns it for parent lookups.
        if (m_nodes.last().key && !m_nodeOfKey.contains(*m_nodes.last().key))
            m_nodeOfKey.insert(*m_nodes.last().key, row);
    }
    // Parents are resolved only after every key is known, so a child listed before its parent
    // still finds it.
    for (int id = 0; id < count; ++id)
        m_nodes[id].parent = parentNodeOf(m_nodes[id], id);
    // Must run before the children lists are built; a cycle left in place would hang its members
    // under each other, out of reach of the top level.
    breakCycles();
    // Children are appended in record order, and position is the node's row under its parent in
    // the view.
    for (int id = 0; id < count; ++id) {
        QList<int>& siblings = childrenOf(m_nodes[id].parent);
        m_nodes[id].position = siblings.size();
        siblings.append(id);
    }
}

// Each chain of parents is walked once; a chain that comes back on itself is cut at
// its member that comes first in statement order, which then stands at the top level.
void RecordTreeModel::breakCycles()
{
    enum Mark : char { Unseen, OnPath, Done };
    QList<Mark> marks(m_nodes.size(), Unseen);
    QList<int> path;
    for (int start = 0; start < m_nodes.size(); ++start) {
        path.clear();
        int id = start;
        // Follows parents until it reaches the top (-1) or a node already marked.
        while (id >= 0 && marks[id] == Unseen) {
            marks[id] = OnPath;
            path.append(id);
            id = m_nodes[id].parent;
        }
        // Meeting an OnPath node means the walk closed a loop. Example: 3→1→4→1 gives path
        // [3,1,4]; the loop is [1,4], so node 1 is cut loose. A Done node instead means the chain
        // joined one that was already checked.
        if (id >= 0 && marks[id] == OnPath) {
            const int first = *std::min_element(path.begin() + path.indexOf(id), path.end());
            m_nodes[first].parent = -1;
        }
        for (int member : std::as_const(path))
            marks[member] = Done;
    }
}

QList<int>& RecordTreeModel::childrenOf(int node)
{
    return node < 0 ? m_topLevel : m_nodes[node].children;
}

const QList<int>& RecordTreeModel::childrenOf(int node) const
{
    return node < 0 ? m_topLevel : m_nodes[node].children;
}

void RecordTreeModel::onRowInserted(int row)
{
    Node node = readNode(row);
    // Removed nodes stay in m_nodes with recordRow -1, so a new node's id is the size of m_nodes
    // and can differ from its row.
    const int id = m_nodes.size();
    // A new key may adopt nodes that stood at the top level for want of a parent.
    const bool adopts = node.key && std::any_of(m_nodes.cbegin(), m_nodes.cend(), [&](const Node& other) {
                            // recordRow >= 0 skips removed nodes.
                            return other.recordRow >= 0 && other.parentKey == node.key;
                        });
    // Only a row appended at the end is added in place; a row inserted in the middle shifts the
    // rows after it, so the tree is rebuilt.
    if (adopts || row != m_nodeOfRow.size()) {
        rebuild();
        return;
    }
    node.parent = parentNodeOf(node, id);
    node.position = childrenOf(node.parent).size();
    // Views are told before any list changes, as the model contract requires.
    beginInsertRows(indexOfNode(node.parent), node.position, node.position);
    if (node.key && !m_nodeOfKey.contains(*node.key))
        m_nodeOfKey.insert(*node.key, id);
    const int parent = node.parent;
    m_nodes.append(std::move(node)); // may move the sibling lists: look them up after
    m_nodeOfRow.append(id);
    childrenOf(parent).append(id);
    endInsertRows();
}

void RecordTreeModel::onRowChanged(int row)
{
    const int id = m_nodeOfRow.value(row, -1);
    const Node fresh = readNode(row);
    // A changed key or parent can move nodes, so it rebuilds; otherwise only the row's cells are
    // refreshed.
    if (id < 0 || fresh.key != m_nodes[id].key || fresh.parentKey != m_nodes[id].parentKey) {
        rebuild();
        return;
    }
    emit dataChanged(indexOfNode(id, 0), indexOfNode(id, columnCount() - 1));
    // A parent's tick shows its children's.
    if (!m_settings.checkField.isEmpty()) {
        // Every ancestor's tick is derived from its children, so each one up to the top is
        // refreshed.
        for (int parent = m_nodes[id].parent; parent >= 0; parent = m_nodes[parent].parent)
            emit dataChanged(indexOfNode(parent, 0), indexOfNode(parent, 0), {Qt::CheckStateRole});
    }
}

// A leaf goes with begin/end around the removal; a node with children makes the tree
// be built again once the row is gone (its children move to the top level).
void RecordTreeModel::onRowAboutToBeRemoved(int row)
{
    const int id = m_nodeOfRow.value(row, -1);
    // A row this model does not know also ends in a rebuild, after the removal.
    m_rebuildAfterRemoval = id < 0 || !m_nodes[id].children.isEmpty();
    if (m_rebuildAfterRemoval)
        return;
    const Node& node = m_nodes[id];
    // The matching endRemoveRows comes in onRowRemoved, which relies on the recordset sending both
    // signals for the same row.
    beginRemoveRows(indexOfNode(node.parent), node.position, node.position);
}

void RecordTreeModel::onRowRemoved(int row)
{
    if (m_rebuildAfterRemoval) {
        m_rebuildAfterRemoval = false;
        rebuild();
        return;
    }
    const int id = m_nodeOfRow.value(row, -1);
    // The node stays in m_nodes as an empty entry, so ids held in other model indexes stay valid.
    Node& node = m_nodes[id];
    QList<int>& siblings = childrenOf(node.parent);
    siblings.removeAt(node.position);
    // Later siblings move up one row.
    for (int i = node.position; i < siblings.size(); ++i)
        m_nodes[siblings[i]].position = i;
    // The key mapping is removed only when this node owned it.
    if (node.key && m_nodeOfKey.value(*node.key, -1) == id)
        m_nodeOfKey.remove(*node.key);
    node.recordRow = -1;
    node.key.reset();
    node.parentKey.reset();
    m_nodeOfRow.removeAt(row);
    // Records after the removed one each move up one row.
    for (int i = row; i < m_nodeOfRow.size(); ++i)
        m_nodes[m_nodeOfRow[i]].recordRow = i;
    endRemoveRows();
}

int RecordTreeModel::recordRow(const QModelIndex& index) const
{
    // Indexes from another model, or with ids beyond m_nodes, yield -1.
    if (!index.isValid() || index.model() != this || index.internalId() >= quintptr(m_nodes.size()))
        return -1;
    return m_nodes[int(index.internalId())].recordRow;
}

QModelIndex RecordTreeModel::indexOfRecordRow(int row, int column) const
{
    const int id = m_nodeOfRow.value(row, -1);
    return id < 0 ? QModelIndex() : indexOfNode(id, column);
}

QList<QModelIndex> RecordTreeModel::nodes() const
{
    QList<QModelIndex> all;
    all.reserve(m_nodeOfRow.size());
    for (int id : m_nodeOfRow)
        all.append(indexOfNode(id));
    return all;
}

QString RecordTreeModel::cellText(const QModelIndex& index, const QString& field) const
{
    const int row = recordRow(index);
    // Reads without the guard in safeValue, so errors from valueAt reach the caller.
    return row < 0 ? QString() : m_records->valueAt(row, field).toString();
}

int RecordTreeModel::recordKind(const QModelIndex& index) const
{
    bool number = false;
    // -1 when the kind column is empty or not a number, as for a removed node.
    const int kind = cellText(index, RecordKind::Column).toInt(&number);
    return number ? kind : -1;
}

QModelIndex RecordTreeModel::indexOfNode(int node, int column) const
{
    // A node's model row is its position among its siblings; its internalId is its node id.
    return node < 0 ? QModelIndex() : createIndex(m_nodes[node].position, column, quintptr(node));
}

QModelIndex RecordTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // Only column 0 has children.
    if (column < 0 || column >= columnCount() || (parent.isValid() && parent.column() != 0))
        return {};
    const QList<int>& children = childrenOf(parent.isValid() ? int(parent.internalId()) : -1);
    if (row < 0 || row >= children.size())
        return {};
    return createIndex(row, column, quintptr(children[row]));
}

QModelIndex RecordTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return indexOfNode(m_nodes[int(child.internalId())].parent);
}

int RecordTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return childrenOf(parent.isValid() ? int(parent.internalId()) : -1).size();
}

int RecordTreeModel::columnCount(const QModelIndex&) const
{
    return m_settings.columns.size();
}

QVariant RecordTreeModel::data(const QModelIndex& index, int role) const
{
    // Only column 0 carries a tick, and only when checkField is set.
    if (role == Qt::CheckStateRole && index.column() == 0 && !m_settings.checkField.isEmpty())
        return checkStateOf(int(index.internalId()));
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    return safeValue(recordRow(index), m_settings.columns.value(index.column())).toString();
}

Qt::ItemFlags RecordTreeModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractItemModel::flags(index);
    if (index.isValid() && index.column() == 0 && !m_settings.checkField.isEmpty())
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// A node without children shows its own tick; a node with children shows what its
// children show: all ticked, none, or partly.
Qt::CheckState RecordTreeModel::checkStateOf(int node) const
{
    const QList<int>& children = m_nodes[node].children;
    if (children.isEmpty())
        return safeValue(m_nodes[node].recordRow, m_settings.checkField).toBool() ? Qt::Checked
                                                                                  : Qt::Unchecked;
    bool some = false;
    bool all = true;
    for (int child : children) {
        const Qt::CheckState state = checkStateOf(child);
        some = some || state != Qt::Unchecked;
        all = all && state == Qt::Checked;
        // Stops at the first mix. Example: Checked then Unchecked gives some true and all false,
        // so PartiallyChecked.
        if (some && !all)
            return Qt::PartiallyChecked;
    }
    // All Checked gives Checked; none ticked leaves all false, so Unchecked.
    return all ? Qt::Checked : Qt::Unchecked;
}

bool RecordTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int row = recordRow(index);
    // Only tick changes in column 0 of a live row are taken.
    if (role != Qt::CheckStateRole || index.column() != 0 || m_settings.checkField.isEmpty() || row < 0)
        return false;
    // A tick on a node ticks its subtree (as far as it reaches), the node first.
    const bool ticked = value.toInt() == Qt::Checked;
    QList<int> rows;
    // Breadth-first from the clicked node. A child rejected by m_tickReaches is skipped together
    // with its whole subtree.
    QList<int> pending{int(index.internalId())};
    while (!pending.isEmpty()) {
        const int node = pending.takeFirst();
        // The clicked node's own row is always written, whatever m_tickReaches says.
        rows << m_nodes[node].recordRow;
        for (int child : std::as_const(m_nodes[node].children)) {
            if (!m_tickReaches || m_tickReaches(indexOfNode(child, 0)))
                pending << child;
        }
    }
    bool stored = false;
    runCommand([&] {
        // One transaction: a category of a few hundred materials is ticked at once, not
        // with a wait on the disk for each.
        Transaction transaction(m_records->connection().database());
        for (int each : std::as_const(rows)) {
            // Rows already in the wanted state are not written.
            if (safeValue(each, m_settings.checkField).toBool() == ticked)
                continue;
            // Each row is moved to, edited, set and posted in turn; a post can emit rowChanged,
            // which refreshes the ancestors' ticks.
            m_records->moveTo(each);
            m_records->edit();
            m_records->setValue(m_settings.checkField, ticked);
            m_records->post();
        }
        transaction.commit();
        // Set only after commit, so stored stays false when the body leaves early.
        stored = true;
    });
    return stored;
}
