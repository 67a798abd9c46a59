/*
 * Merges the material's styles into the result's styles part, one style at a time. The constructor
 * records every result id and lower-cased name and indexes the first style of each id in both
 * parts. map walks a style's basedOn chain and passes it to mapOne from the oldest unmapped
 * ancestor down, so a parent's mapping exists before its child is judged. mapOne either shares the
 * result's style of the same id or appends a renamed copy whose basedOn and numId point into the
 * result. finish must run after the last map, because it resolves next and link references against
 * every mapping made.
 */
#include "composer/StyleMerger.h"

#include "composer/ComposeDeclined.h"
#include "composer/ForeignContent.h"
#include "composer/NumberingMerger.h"

namespace {

// Collects pugixml's printed output in one byte array, so two style definitions can be compared as
// bytes.
struct StringWriter : pugi::xml_writer {
    QByteArray out;
    void write(const void* data, size_t size) override
    {
        out.append(static_cast<const char*>(data), qsizetype(size));
    }
};

// What a style's look does not depend on, or what is compared on its own.
const char* const notCompared[] = {"w:rsid",    "w:uiPriority", "w:unhideWhenUsed", "w:semiHidden",
                                   "w:qFormat", "w:locked",     "w:next",           "w:link",
                                   "w:basedOn", "w:personal",   "w:aliases",        "w:autoRedefine"};

// Element names handed to m_content.clean for each copied style; std::less<> lets lookups take
// other string types without building a std::string.
const std::set<std::string, std::less<>> forbiddenInStyles = {
    "rPrChange", "pPrChange", "tblPrChange", "trPrChange", "tcPrChange", "numStyleLink", "styleLink"};

} // namespace

namespace {

// Keeps the first style of each id, as a document-order search finds it; a style without w:styleId
// is skipped.
void indexStyles(pugi::xml_node root, QHash<QString, pugi::xml_node>& index)
{
    for (pugi::xml_node style : root.children("w:style")) {
        const pugi::xml_attribute id = style.attribute("w:styleId");
        if (id && !index.contains(QString::fromUtf8(id.value())))
            index.insert(QString::fromUtf8(id.value()), style);
    }
}

} // namespace

StyleMerger::StyleMerger(const XmlPart& material, XmlPart& result, NumberingMerger& numbering)
    : m_material(material)
    , m_result(result)
    , m_numbering(numbering)
    , m_content(material.root(), std::vector<std::string>{Ooxml::w})
{
    // Every result style goes in, including ones whose id repeats, so a copy takes no id or name
    // already present.
    for (pugi::xml_node style : m_result.root().children("w:style")) {
        m_resultIds.insert(attr(style, "w:styleId"));
        m_resultNames.insert(attr(style.child("w:name"), "w:val").toLower());
    }
    indexStyles(m_material.root(), m_materialStyles);
    indexStyles(m_result.root(), m_resultStyles);
}

pugi::xml_node StyleMerger::materialStyle(const QString& id) const
{
    return m_materialStyles.value(id);
}

pugi::xml_node StyleMerger::resultStyle(const QString& id) const
{
    return m_resultStyles.value(id);
}

// Serializes a scratch copy of the style without the notCompared children and its list reference,
// printed raw so whitespace adds nothing. Two styles that differ only in w:uiPriority give equal
// bytes, but the style element's own attributes and the order of what remains still count.
QByteArray StyleMerger::definition(pugi::xml_node style) const
{
    pugi::xml_document copy;
    pugi::xml_node node = copy.append_copy(style);
    for (pugi::xml_node child = node.first_child(); child;) {
        const pugi::xml_node next = child.next_sibling();
        for (const char* name : notCompared) {
            if (std::strcmp(child.name(), name) == 0) {
                node.remove_child(child);
                break;
            }
        }
        child = next;
    }
    // The list reference is compared in same() instead, since list numbers differ between the two
    // parts.
    node.child("w:pPr").remove_child("w:numPr");
    StringWriter writer;
    node.print(writer, "", pugi::format_raw);
    return writer.out;
}

// A style is shared only when its definition, parent and list all match. The parent must have the
// same id in both parts and must itself have been shared: a parent copied as Heading2 means the
// result's style of that id rests on a different parent.
bool StyleMerger::same(pugi::xml_node mine, pugi::xml_node theirs)
{
    if (definition(mine) != definition(theirs))
        return false;
    const QString parent = attr(mine.child("w:basedOn"), "w:val");
    if (parent != attr(theirs.child("w:basedOn"), "w:val") ||
        (!parent.isEmpty() && m_ids.value(parent) != parent))
        return false;
    const pugi::xml_node myList = mine.child("w:pPr").child("w:numPr");
    const pugi::xml_node theirList = theirs.child("w:pPr").child("w:numPr");
    if (attr(myList.child("w:ilvl"), "w:val") != attr(theirList.child("w:ilvl"), "w:val"))
        return false;
    return m_numbering.sameDefinition(myList.child("w:numId").attribute("w:val").as_int(),
                                      theirList.child("w:numId").attribute("w:val").as_int());
}

QString StyleMerger::map(const QString& materialId)
{
    // A style mapped earlier, as a parent or on its own, keeps its first answer.
    if (const auto found = m_ids.constFind(materialId); found != m_ids.constEnd())
        return *found;
    // The chain of styles not mapped yet, child first.
    QList<QString> chain;
    QSet<QString> onChain;
    // Walks up until it reaches a style with no parent or one already mapped: for Heading1 based
    // on an unmapped Normal, the chain is Heading1, Normal. An undefined parent or a cycle (A
    // based on B based on A) declines before anything is mapped.
    for (QString id = materialId; !id.isEmpty() && !m_ids.contains(id);) {
        const pugi::xml_node mine = materialStyle(id);
        if (!mine)
            throw ComposeDeclined(QStringLiteral("style %1 not defined").arg(id));
        if (onChain.contains(id))
            throw ComposeDeclined(QStringLiteral("style %1 based on itself").arg(id));
        onChain.insert(id);
        chain << id;
        id = attr(mine.child("w:basedOn"), "w:val");
    }
    // Oldest first, so mapOne finds the parent in m_ids.
    for (auto it = chain.crbegin(); it != chain.crend(); ++it)
        mapOne(*it);
    return m_ids.value(materialId);
}

void StyleMerger::mapOne(const QString& materialId)
{
    const pugi::xml_node mine = materialStyle(materialId);
    const pugi::xml_node theirs = resultStyle(materialId);
    if (theirs && same(mine, theirs)) {
        m_ids.insert(materialId, materialId);
        return;
    }
    const QString parent = attr(mine.child("w:basedOn"), "w:val");
    const QString newParent = parent.isEmpty() ? QString() : m_ids.value(parent);

    // The id takes the first free suffix: with Heading taken, Heading2, then Heading3.
    QString id = materialId;
    for (int n = 2; m_resultIds.contains(id); ++n)
        id = materialId + QString::number(n);
    const QString baseName = attr(mine.child("w:name"), "w:val");
    QString name = baseName.isEmpty() ? id : baseName;
    // Names clash regardless of case. The per-name suffix starts at 2 and is left one past the
    // number used: with Title taken, the first copy becomes Title (2) and the next tries Title
    // (3).
    if (m_resultNames.contains(name.toLower())) {
        int& n = m_nameSuffixes[baseName];
        n = qMax(n, 2);
        for (name = QStringLiteral("%1 (%2)").arg(baseName).arg(n); m_resultNames.contains(name.toLower());)
            name = QStringLiteral("%1 (%2)").arg(baseName).arg(++n);
        ++n;
    }
    m_resultIds.insert(id);
    m_resultNames.insert(name.toLower());

    // After the last style, so the document defaults and latent styles stay first.
    pugi::xml_node root = m_result.root();
    // The result's last w:style is looked up only once; after that each copy becomes the anchor,
    // so copies follow the existing styles in mapping order.
    if (!m_lastStyle) {
        m_lastStyle = root.last_child();
        while (m_lastStyle && std::strcmp(m_lastStyle.name(), "w:style") != 0)
            m_lastStyle = m_lastStyle.previous_sibling();
    }
    pugi::xml_node copy = m_lastStyle ? root.insert_copy_after(mine, m_lastStyle) : root.append_copy(mine);
    m_lastStyle = copy;
    m_content.clean(copy, forbiddenInStyles);
    copy.remove_attribute("w:default");
    copy.attribute("w:styleId").set_value(id.toUtf8().constData());
    if (copy.attribute("w:styleId") && !m_resultStyles.contains(id))
        m_resultStyles.insert(id, copy);
    pugi::xml_node nameNode = copy.child("w:name");
    if (!nameNode)
        nameNode = copy.prepend_child("w:name");
    if (!nameNode.attribute("w:val"))
        nameNode.append_attribute("w:val");
    nameNode.attribute("w:val").set_value(name.toUtf8().constData());
    copy.remove_child("w:aliases");
    if (!newParent.isEmpty())
        copy.child("w:basedOn").attribute("w:val").set_value(newParent.toUtf8().constData());
    // The list reference is mapped into the result's numbering, which may decline.
    if (pugi::xml_node numId = copy.child("w:pPr").child("w:numPr").child("w:numId"))
        numId.attribute("w:val").set_value(m_numbering.map(numId.attribute("w:val").as_int()));

    // m_copies holds only the copies, for copied(); m_copiedNodes is what finish rewrites.
    m_ids.insert(materialId, id);
    m_copies.insert(materialId, id);
    m_copiedNodes << copy;
}

std::optional<QString> StyleMerger::copied(const QString& materialId) const
{
    if (const auto found = m_copies.constFind(materialId); found != m_copies.constEnd())
        return *found;
    return std::nullopt;
}

// A next or link reference resolves to its target's mapping: the same id for a shared style, the
// new id for a copy. It is removed when the target was never mapped.
void StyleMerger::finish()
{
    m_content.declareOn(m_result.root());
    for (pugi::xml_node copy : m_copiedNodes) {
        for (const char* reference : {"w:next", "w:link"}) {
            pugi::xml_node node = copy.child(reference);
            if (!node)
                continue;
            const auto target = m_ids.constFind(attr(node, "w:val"));
            if (target == m_ids.constEnd())
                copy.remove_child(node);
            else
                node.attribute("w:val").set_value(target->toUtf8().constData());
        }
    }
}
