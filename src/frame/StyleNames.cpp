#include "frame/StyleNames.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace StyleNames {

QString shown(const QString& engineName)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("Standard"), QStringLiteral("正文")},
        {QStringLiteral("Default Paragraph Style"), QStringLiteral("正文")},
        {QStringLiteral("Text Body"), QStringLiteral("正文文本")},
        {QStringLiteral("Body Text"), QStringLiteral("正文文本")},
        {QStringLiteral("Title"), QStringLiteral("标题")},
        {QStringLiteral("Subtitle"), QStringLiteral("副标题")},
        {QStringLiteral("Quotations"), QStringLiteral("引用")},
        {QStringLiteral("Header"), QStringLiteral("页眉")},
        {QStringLiteral("Footer"), QStringLiteral("页脚")},
        {QStringLiteral("Caption"), QStringLiteral("题注")},
        {QStringLiteral("Table Contents"), QStringLiteral("表格内容")},
        {QStringLiteral("Table Heading"), QStringLiteral("表格标题")},
        {QStringLiteral("List Paragraph"), QStringLiteral("列表段落")},
        {QStringLiteral("List Bullet"), QStringLiteral("列表项目符号")},
        {QStringLiteral("List Number"), QStringLiteral("列表编号")},
    };
    if (const auto known = names.constFind(engineName); known != names.cend())
        return *known;
    static const QRegularExpression heading(QStringLiteral("^Heading (\\d)$"));
    if (const QRegularExpressionMatch match = heading.match(engineName); match.hasMatch())
        return QStringLiteral("标题 %1").arg(match.captured(1));
    return engineName;
}

QStringList paragraphStyles(const QByteArray& commandValues)
{
    const QJsonArray styles = QJsonDocument::fromJson(commandValues)
                                  .object()
                                  .value(QStringLiteral("commandValues"))
                                  .toObject()
                                  .value(QStringLiteral("ParagraphStyles"))
                                  .toArray();
    QStringList names;
    for (const QJsonValue& style : styles) {
        const QString name = style.toString();
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}

} // namespace StyleNames
