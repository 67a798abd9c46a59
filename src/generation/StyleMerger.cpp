/*
 * Copies the styles a material uses into a result styles part. A result style that is the same is
 * reused; otherwise the style is copied under a free id and name. map() resolves a style's basedOn
 * parent first, so the copy can point at the parent's result id, and it hands list references to
 * NumberingMerger::map. Results are cached per material id, and m_resolving catches basedOn
 * cycles. finish() runs once every needed style has been mapped and fixes the next and link
 * references of the copies.
 */
#include "generation/StyleMerger.h"

#include "generation/ComposeDeclined.h"
#include "generation/ForeignContent.h"
#include "generation/NumberingMerger.h"

namespace {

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

// Local names without the w: prefix, searched through std::less<> without building a std::string.
const std::set<std::string, std::less<>> forbiddenInStyles = {
    "rPrChange", "pPrChange", "tblPrChange", "trPrChange", "tcPrChange", "numStyleLink", "styleLink"};

} // namespace

StyleMerger::StyleMerger(const XmlPart& material, XmlPart& result, NumberingMerger& numbering)
    : m_material(material)
    , m_result(result)
    , m_numbering(numbering)
{
    // Names are kept lower-cased, so a copy's name must differ from every existing name regardless
    // of case.
    for (pugi::xml_node style : m_result.root().children("w:style")) {
        m_resultIds.insert(attr(style, "w:styleId"));
        m_resultNames.insert(attr(style.child("w:name"), "w:val").toLower());
    }
}

pugi::xml_node StyleMerger::materialStyle(const QString& id) const
{
    return m_material.root().find_child_by_attribute("w:style", "w:styleId", id.toUtf8().constData());
}

pugi::xml_node StyleMerger::resultStyle(const QString& id) const
{
    return m_result.root().find_child_by_attribute("w:style", "w:styleId", id.toUtf8().constData());
}

QByteArray StyleMerger::definition(pugi::xml_node style) const
{
    pugi::xml_document copy;
    pugi::xml_node node = copy.append_copy(style);
    for (const char* name : notCompared) {
        // remove_child removes only the first match, so the loop repeats until no child of that
        // name is left.
        while (node.remove_child(name)) {
        }
    }
    // The list reference is compared separately in same() through the numbering merger, because
    // its ids differ between the two parts.
    node.child("w:pPr").remove_child("w:numPr");
    StringWriter writer;
    node.print(writer, "", pugi::format_raw);
    return writer.out;
}

bool StyleMerger::same(pugi::xml_node mine, pugi::xml_node theirs)
{
    if (definition(mine) != definition(theirs))
        return false;
    const QString parent = attr(mine.child("w:basedOn"), "w:val");
    // Equal parent ids are not enough. The parent must itself map to the same id; otherwise the
    // result's parent looks different and so would the formatting it passes down. Mapping the
    // parent here may copy it.
    if (parent != attr(theirs.child("w:basedOn"), "w:val") || (!parent.isEmpty() && map(parent) != parent))
        return false;
    const pugi::xml_node myList = mine.child("w:pPr").child("w:numPr");
    const pugi::xml_node theirList = theirs.child("w:pPr").child("w:numPr");
    // A missing numPr gives an empty level and numId 0 on that side, so two styles without a list
    // match.
    if (attr(myList.child("w:ilvl"), "w:val") != attr(theirList.child("w:ilvl"), "w:val"))
        return false;
    return m_numbering.sameDefinition(myList.child("w:numId").attribute("w:val").as_int(),
                                      theirList.child("w:numId").attribute("w:val").as_int());
}

QString StyleMerger::map(const QString& materialId)
{
    if (const auto found = m_ids.constFind(materialId); found != m_ids.constEnd())
        return *found;
    const pugi::xml_node mine = materialStyle(materialId);
    if (!mine)
        throw ComposeDeclined(QStringLiteral("style %1 not defined").arg(materialId));
    // A style reached again while it is still being resolved lies on a basedOn cycle, e.g. A based
    // on B based on A.
    if (m_resolving.contains(materialId))
        throw ComposeDeclined(QStringLiteral("style %1 based on itself").arg(materialId));
    m_resolving.insert(materialId);

    const pugi::xml_node theirs = resultStyle(materialId);
    // A result style with the same id and the same look is reused as it stands, and nothing is
    // copied.
    if (theirs && same(mine, theirs)) {
        m_resolving.remove(materialId);
        m_ids.insert(materialId, materialId);
        return materialId;
    }
    const QString parent = attr(mine.child("w:basedOn"), "w:val");
    // The parent is mapped before the copy is made, so the copy can point at the parent's id in
    // the result.
    const QString newParent = parent.isEmpty() ? QString() : map(parent);

    QString id = materialId;
    // The lowest free number is appended to the id, e.g. with Heading1 taken the copy becomes
    // Heading12, then Heading13.
    for (int n = 2; m_resultIds.contains(id); ++n)
        id = materialId + QString::number(n);
    const QString baseName = attr(mine.child("w:name"), "w:val");
    QString name = baseName.isEmpty() ? id : baseName;
    // Names are compared case-insensitively; a taken name Quote becomes "Quote (2)", then "Quote
    // (3)".
    for (int n = 2; m_resultNames.contains(name.toLower()); ++n)
        name = QStringLiteral("%1 (%2)").arg(baseName).arg(n);
    m_resultIds.insert(id);
    m_resultNames.insert(name.toLower());

    // After the last style, so the document defaults and latent styles stay first.
    pugi::xml_node root = m_result.root();
    // Walks back from the end to the last w:style; when there is none, the copy is appended.
    pugi::xml_node last = root.last_child();
    while (last && std::strcmp(last.name(), "w:style") != 0)
        last = last.previous_sibling();
    pugi::xml_node copy = last ? root.insert_copy_after(mine, last) : root.append_copy(mine);
    ForeignContent content(m_material.root(), std::vector<std::string>{Ooxml::w});
    content.clean(copy, forbiddenInStyles);
    content.declareOn(root);
    // The copy must not become the default style of its type in the result.
    copy.remove_attribute("w:default");
    copy.attribute("w:styleId").set_value(id.toUtf8().constData());
    pugi::xml_node nameNode = copy.child("w:name");
    if (!nameNode)
        nameNode = copy.prepend_child("w:name");
    if (!nameNode.attribute("w:val"))
        nameNode.append_attribute("w:val");
    nameNode.attribute("w:val").set_value(name.toUtf8().constData());
    copy.remove_child("w:aliases");
    if (!newParent.isEmpty())
        copy.child("w:basedOn").attribute("w:val").set_value(newParent.toUtf8().constData());
    // Only a style that carries a list reference has it remapped; NumberingMerger::map keeps 0 as
    // 0 and throws for a list that is not defined.
    if (pugi::xml_node numId = copy.child("w:pPr").child("w:numPr").child("w:numId"))
        numId.attribute("w:val").set_value(m_numbering.map(numId.attribute("w:val").as_int()));

    // m_ids holds every mapped style, while m_copies holds only those added to the result;
    // copied() answers from m_copies.
    m_resolving.remove(materialId);
    m_ids.insert(materialId, id);
    m_copies.insert(materialId, id);
    m_copiedNodes << copy;
    return id;
}

std::optional<QString> StyleMerger::copied(const QString& materialId) const
{
    if (const auto found = m_copies.constFind(materialId); found != m_copies.constEnd())
        return *found;
    return std::nullopt;
}

void StyleMerger::finish()
{
    // Runs after all mapping because next and link may name styles that were mapped after the copy
    // was made. A reference to a style that was never mapped is removed.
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
