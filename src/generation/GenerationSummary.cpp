/*
 * Builds the Chinese messages that end a generation run: a normal finish with an optional count of
 * materials left by cancelling, a failed store, and a lost library connection. Each ends with the
 * list of skipped materials, one per line, every name passed through oneLine.
 */
#include "generation/GenerationSummary.h"

#include <QRegularExpression>

namespace GenerationSummary {

namespace {

QString skippedList(const QList<Skipped>& skipped)
{
    if (skipped.isEmpty())
        return {};
    // An empty list adds nothing, so the message ends after its first sentence.
    QString text = QStringLiteral("\n\n以下 %1 份素材没有生成交底：").arg(skipped.size());
    for (const Skipped& item : skipped)
        text += QStringLiteral("\n“%1”：%2").arg(oneLine(item.name), item.reason);
    return text;
}

} // namespace

QString oneLine(const QString& name)
{
    // Compiled once; "\r\n" comes first so a CRLF pair becomes one "↵": "a\r\nb" gives "a↵b".
    static const QRegularExpression breaks(
        QStringLiteral("\\r\\n|[\\n\\r\\v\\f\\x{0085}\\x{2028}\\x{2029}]"));
    return QString(name).replace(breaks, QStringLiteral("↵"));
}

QString finished(int made, const QList<Skipped>& skipped, int notMade)
{
    QString text = QStringLiteral("已生成 %1 份交底。").arg(made);
    if (notMade > 0)
        text += QStringLiteral("\n生成已取消，其余 %1 份素材没有生成。").arg(notMade);
    return text + skippedList(skipped);
}

QString storeFailed(int made, const QString& name, const QString& reason, const QList<Skipped>& skipped)
{
    // The reason follows after a blank line, and the skipped list after that.
    return QStringLiteral("保存交底“%1”时出错，生成已停止。此前已生成 %2 份交底。\n\n%3")
               .arg(oneLine(name))
               .arg(made)
               .arg(reason) +
           skippedList(skipped);
}

QString libraryLost(int made, const QList<Skipped>& skipped)
{
    return QStringLiteral("读取素材库时与服务器的连接已断开，生成已停止；已生成的 %1 份交底已保存。"
                          "请检查网络和服务器后，再生成其余的交底。")
               .arg(made) +
           skippedList(skipped);
}

} // namespace GenerationSummary
