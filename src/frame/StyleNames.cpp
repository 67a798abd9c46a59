/*
 * Maps engine paragraph style names to the Chinese names users read, and pulls the paragraph style
 * list out of the engine's JSON answer. shown() trims and lowers the name, looks it up in a fixed
 * table, and then tries the numbered families. A name that matches neither comes back exactly as
 * given. Both tables are function-local statics, built on the first call and shared after that.
 */
#include "frame/StyleNames.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace StyleNames {

namespace {

// The engine's paragraph styles (its own names, the names it shows, and Word's names
// of the styles Word files bring), in lower case, with the names that Word and WPS
// show in Chinese, or that LibreOffice shows in Chinese where Word has no such style.
const QHash<QString, QString>& fixedNames()
{
    // Keys must be lower case with no outer spaces, because shown() lowers and trims before
    // looking up; a key with a capital would never match. Several engine names share one shown
    // name, so the mapping cannot be reversed.
    static const QHash<QString, QString> names = {
        {QStringLiteral("standard"), QStringLiteral("正文")},
        {QStringLiteral("default paragraph style"), QStringLiteral("正文")},
        {QStringLiteral("default style"), QStringLiteral("正文")},
        {QStringLiteral("normal"), QStringLiteral("正文")},
        {QStringLiteral("text body"), QStringLiteral("正文文本")},
        {QStringLiteral("body text"), QStringLiteral("正文文本")},
        {QStringLiteral("first line indent"), QStringLiteral("正文首行缩进")},
        {QStringLiteral("body text first indent"), QStringLiteral("正文首行缩进")},
        {QStringLiteral("hanging indent"), QStringLiteral("悬挂缩进")},
        {QStringLiteral("text body indent"), QStringLiteral("正文文本缩进")},
        {QStringLiteral("body text indent"), QStringLiteral("正文文本缩进")},
        {QStringLiteral("salutation"), QStringLiteral("称呼")},
        {QStringLiteral("signature"), QStringLiteral("签名")},
        {QStringLiteral("complimentary close"), QStringLiteral("结束语")},
        {QStringLiteral("closing"), QStringLiteral("结束语")},
        {QStringLiteral("list indent"), QStringLiteral("列表缩进")},
        {QStringLiteral("marginalia"), QStringLiteral("边注")},
        {QStringLiteral("heading"), QStringLiteral("标题")},
        {QStringLiteral("title"), QStringLiteral("主标题")},
        {QStringLiteral("subtitle"), QStringLiteral("副标题")},
        {QStringLiteral("appendix"), QStringLiteral("附录")},
        {QStringLiteral("quotations"), QStringLiteral("引文")},
        {QStringLiteral("quote"), QStringLiteral("引用")},
        {QStringLiteral("intense quote"), QStringLiteral("明显引用")},
        {QStringLiteral("preformatted text"), QStringLiteral("预格式文本")},
        {QStringLiteral("plain text"), QStringLiteral("纯文本")},
        {QStringLiteral("horizontal line"), QStringLiteral("水平线")},
        {QStringLiteral("list"), QStringLiteral("列表")},
        {QStringLiteral("list contents"), QStringLiteral("列表内容")},
        {QStringLiteral("list heading"), QStringLiteral("列表标题")},
        {QStringLiteral("list paragraph"), QStringLiteral("列表段落")},
        {QStringLiteral("list bullet"), QStringLiteral("列表项目符号")},
        {QStringLiteral("list number"), QStringLiteral("列表编号")},
        {QStringLiteral("list continue"), QStringLiteral("列表接续")},
        {QStringLiteral("header and footer"), QStringLiteral("页眉和页脚")},
        {QStringLiteral("header"), QStringLiteral("页眉")},
        {QStringLiteral("header left"), QStringLiteral("左页眉")},
        {QStringLiteral("header right"), QStringLiteral("右页眉")},
        {QStringLiteral("footer"), QStringLiteral("页脚")},
        {QStringLiteral("footer left"), QStringLiteral("左页脚")},
        {QStringLiteral("footer right"), QStringLiteral("右页脚")},
        {QStringLiteral("table contents"), QStringLiteral("表格内容")},
        {QStringLiteral("table heading"), QStringLiteral("表格标题")},
        {QStringLiteral("caption"), QStringLiteral("题注")},
        {QStringLiteral("illustration"), QStringLiteral("插图")},
        {QStringLiteral("figure"), QStringLiteral("图")},
        {QStringLiteral("table"), QStringLiteral("表格")},
        {QStringLiteral("text"), QStringLiteral("文本")},
        {QStringLiteral("drawing"), QStringLiteral("绘图")},
        {QStringLiteral("frame contents"), QStringLiteral("框架内容")},
        {QStringLiteral("footnote"), QStringLiteral("脚注文本")},
        {QStringLiteral("footnote text"), QStringLiteral("脚注文本")},
        {QStringLiteral("endnote"), QStringLiteral("尾注文本")},
        {QStringLiteral("endnote text"), QStringLiteral("尾注文本")},
        {QStringLiteral("addressee"), QStringLiteral("收件人")},
        {QStringLiteral("envelope address"), QStringLiteral("收件人")},
        {QStringLiteral("sender"), QStringLiteral("发件人")},
        {QStringLiteral("envelope return"), QStringLiteral("发件人")},
        {QStringLiteral("index"), QStringLiteral("索引")},
        {QStringLiteral("index heading"), QStringLiteral("索引标题")},
        {QStringLiteral("index separator"), QStringLiteral("索引分隔符")},
        {QStringLiteral("contents heading"), QStringLiteral("目录标题")},
        {QStringLiteral("toc heading"), QStringLiteral("目录标题")},
        {QStringLiteral("user index heading"), QStringLiteral("用户索引标题")},
        {QStringLiteral("illustration index heading"), QStringLiteral("图表目录标题")},
        {QStringLiteral("figure index heading"), QStringLiteral("图表目录标题")},
        {QStringLiteral("illustration index 1"), QStringLiteral("图表目录")},
        {QStringLiteral("figure index 1"), QStringLiteral("图表目录")},
        {QStringLiteral("table of figures"), QStringLiteral("图表目录")},
        {QStringLiteral("object index heading"), QStringLiteral("对象索引标题")},
        {QStringLiteral("object index 1"), QStringLiteral("对象索引")},
        {QStringLiteral("table index heading"), QStringLiteral("表格索引标题")},
        {QStringLiteral("table index 1"), QStringLiteral("表格索引")},
        {QStringLiteral("bibliography heading"), QStringLiteral("参考文献标题")},
        {QStringLiteral("bibliography 1"), QStringLiteral("参考文献")},
        {QStringLiteral("balloon text"), QStringLiteral("批注框文本")},
        {QStringLiteral("annotation text"), QStringLiteral("批注文字")},
        {QStringLiteral("no spacing"), QStringLiteral("无间隔")},
        {QStringLiteral("normal (web)"), QStringLiteral("普通(网站)")},
        // Styles of the bundled library's documents.
        {QStringLiteral("gap"), QStringLiteral("间隔")},
    };
    // Returned by reference: the static lives for the rest of the program.
    return names;
}

// Numbered families: "Heading 2" → 标题 2, "List 1 Cont." → 列表 1 续.
struct Family {
    // Runs against the lowered key. Group 1 is the digits, and group 2 is the optional suffix,
    // which is empty when the pattern has none or it is absent.
    QRegularExpression pattern; // captures the number, then what follows it
    // Written before the number, with a space between them.
    QString shown;
};

// Every pattern is anchored at both ends and the prefixes differ, so at most one family matches a
// given key and the list order does not change the result.
const QList<Family>& families()
{
    // The fixed table is checked first, so names in it such as "illustration index 1" or
    // "bibliography 1" never reach these patterns.
    static const QList<Family> list = {
        {QRegularExpression(QStringLiteral("^heading (\\d+)$")), QStringLiteral("标题")},
        {QRegularExpression(QStringLiteral("^(?:contents|toc) (\\d+)$")), QStringLiteral("目录")},
        {QRegularExpression(QStringLiteral("^user index (\\d+)$")), QStringLiteral("用户索引")},
        {QRegularExpression(QStringLiteral("^index (\\d+)$")), QStringLiteral("索引")},
        {QRegularExpression(QStringLiteral("^numbering (\\d+)( start| end| cont\\.)?$")),
         QStringLiteral("编号")},
        {QRegularExpression(QStringLiteral("^list (\\d+)( start| end| cont\\.)?$")), QStringLiteral("列表")},
        {QRegularExpression(QStringLiteral("^list bullet (\\d+)$")), QStringLiteral("列表项目符号")},
        {QRegularExpression(QStringLiteral("^list number (\\d+)$")), QStringLiteral("列表编号")},
        {QRegularExpression(QStringLiteral("^list continue (\\d+)$")), QStringLiteral("列表接续")},
    };
    return list;
}

// Turns the suffix captured by a family into its shown form, leading space included.
QString partName(const QString& part)
{
    if (part == QLatin1String(" start"))
        return QStringLiteral(" 开始");
    if (part == QLatin1String(" end"))
        return QStringLiteral(" 结束");
    if (part == QLatin1String(" cont."))
        return QStringLiteral(" 续");
    // No suffix, or one not listed here, adds nothing: "heading 3" becomes 标题 3 with no tail.
    return {};
}

} // namespace

// Example: "  List 1 Cont. " is keyed as "list 1 cont.", misses the fixed table, and matches the
// list family with "1" and " cont.", which gives 列表 1 续.
QString shown(const QString& engineName)
{
    const QString key = engineName.trimmed().toLower();
    // C++17 if-with-initializer: known is scoped to this test, and the hash is searched once.
    if (const auto known = fixedNames().constFind(key); known != fixedNames().cend())
        return *known;
    for (const Family& family : families()) {
        // A number of any length is taken as captured, so "heading 12" becomes 标题 12.
        if (const QRegularExpressionMatch match = family.pattern.match(key); match.hasMatch())
            return QStringLiteral("%1 %2%3").arg(family.shown, match.captured(1),
                                                 partName(match.captured(2)));
    }
    // The original text, not the trimmed lower-case key, so the document's own styles keep their
    // case and spacing.
    return engineName;
}

// Reads commandValues.ParagraphStyles from the JSON. Malformed JSON or a missing key yields empty
// objects along the chain, hence an empty array and an empty list.
QStringList paragraphStyles(const QByteArray& commandValues)
{
    const QJsonArray styles = QJsonDocument::fromJson(commandValues)
                                  .object()
                                  .value(QStringLiteral("commandValues"))
                                  .toObject()
                                  .value(QStringLiteral("ParagraphStyles"))
                                  .toArray();
    QStringList names;
    // Keeps the engine's order and the first occurrence of each name.
    for (const QJsonValue& style : styles) {
        const QString name = style.toString();
        // Non-string entries convert to an empty string and are dropped here with empty names.
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}

} // namespace StyleNames
