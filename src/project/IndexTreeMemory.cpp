/*
 * Keeps each project's index-tree state in one INI file, with one group per project named by the
 * SHA-1 hex of its key. recall reads the focused id and the list of open folder ids. remember
 * rewrites them and stamps the group with an order one above the highest present. Once more than
 * limit groups exist, it drops the lowest-ordered ones.
 */
#include "project/IndexTreeMemory.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>

namespace {

// A project's key (a path or a server address) as a settings group: no separators.
QString groupOf(const QString& projectKey)
{
    // The 40-character hex digest is the same for the same key and holds only digits and the
    // letters a to f, whatever separators the key contains.
    return QString::fromLatin1(
        QCryptographicHash::hash(projectKey.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

IndexTreeMemory::IndexTreeMemory(QString file)
    : m_file(std::move(file))
{
}

QString IndexTreeMemory::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/index-trees.ini");
}

RecordTree::State IndexTreeMemory::recall(const QString& projectKey) const
{
    const QSettings settings(m_file, QSettings::IniFormat);
    const QString group = groupOf(projectKey) + u'/';
    RecordTree::State state;
    bool read = false;
    // focused is set only when the value parses, so a missing entry leaves the default.
    const qint64 focused = settings.value(group + QStringLiteral("focused")).toLongLong(&read);
    if (read)
        state.focused = focused;
    const QStringList expanded = settings.value(group + QStringLiteral("expanded")).toStringList();
    for (const QString& id : expanded) {
        // Entries that are not numbers are skipped.
        const qint64 value = id.toLongLong(&read);
        if (read)
            state.expanded.insert(value);
    }
    return state;
}

void IndexTreeMemory::remember(const QString& projectKey, const RecordTree::State& state)
{
    QSettings settings(m_file, QSettings::IniFormat);
    QStringList groups = settings.childGroups();
    const auto orderOf = [&settings](const QString& group) {
        return settings.value(group + QStringLiteral("/order")).toLongLong();
    };
    // last starts at 0, so the first project gets order 1; with existing orders 3 and 7, this
    // write gets 8.
    qint64 last = 0;
    for (const QString& group : std::as_const(groups))
        last = qMax(last, orderOf(group));
    const QString group = groupOf(projectKey);
    settings.beginGroup(group);
    settings.setValue(QStringLiteral("focused"), state.focused);
    QList<qint64> ids(state.expanded.cbegin(), state.expanded.cend());
    // Sorted so the same set of open folders is always written the same way.
    std::sort(ids.begin(), ids.end());
    QStringList expanded;
    for (const qint64 id : ids)
        expanded << QString::number(id);
    settings.setValue(QStringLiteral("expanded"), expanded);
    settings.setValue(QStringLiteral("order"), last + 1); // the most recently closed
    settings.endGroup();
    if (!groups.contains(group))
        groups << group;
    // The group just written has the highest order and sorts last, so it is never dropped. With 51
    // groups and limit 50, the one with the lowest order goes; a group without an order reads as 0
    // and goes first.
    if (groups.size() > limit) {
        std::sort(groups.begin(), groups.end(),
                  [&orderOf](const QString& a, const QString& b) { return orderOf(a) < orderOf(b); });
        for (qsizetype i = 0; i < groups.size() - limit; ++i)
            settings.remove(groups.at(i));
    }
    // A file that cannot be written loses only the tree's look next time; QSettings
    // says nothing more than its status, and nothing is waiting on it.
    settings.sync();
}
