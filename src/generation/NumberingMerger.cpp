/*
 * Copies list definitions from a material's numbering part into a result numbering part and gives
 * each copied list fresh ids. The constructor first records the largest ids and every nsid already
 * in the result. map() copies a material list the first time it is asked for, shares one abstract
 * copy among all instances that use the same abstract, and caches the new id. sameDefinition()
 * lets callers reuse a result list that prints identically once its ids are stripped. finish()
 * runs after styles are settled and rewrites or drops the paragraph-style links inside the copied
 * levels.
 */
#include "generation/NumberingMerger.h"

#include "generation/ComposeDeclined.h"
#include "generation/ForeignContent.h"

#include <QRandomGenerator>

namespace {

// Collects pugixml's printed output into one byte array, so two nodes can be compared byte for
// byte.
struct StringWriter : pugi::xml_writer {
    QByteArray out;
    void write(const void* data, size_t size) override
    {
        out.append(static_cast<const char*>(data), qsizetype(size));
    }
};

QByteArray print(pugi::xml_node node)
{
    StringWriter writer;
    // Raw format adds no indentation or line breaks, so the printed bytes depend only on the
    // node's content.
    node.print(writer, "", pugi::format_raw);
    return writer.out;
}

// Local names without the w: prefix; std::less<> lets the set be searched without building a
// std::string first.
const std::set<std::string, std::less<>> forbiddenInNumbering = {"numStyleLink", "styleLink",
                                                                 "lvlPicBulletId"};

} // namespace

NumberingMerger::NumberingMerger(const XmlPart* material, XmlPart& result)
    : m_material(material)
    , m_result(result)
{
    // Each counter ends up one past the largest id present, so new ids never collide with existing
    // ones; e.g. numIds 1 and 7 leave m_nextNum at least 8.
    for (pugi::xml_node n : m_result.root().children("w:num"))
        m_nextNum = qMax(m_nextNum, n.attribute("w:numId").as_int() + 1);
    for (pugi::xml_node a : m_result.root().children("w:abstractNum")) {
        m_nextAbstract = qMax(m_nextAbstract, a.attribute("w:abstractNumId").as_int() + 1);
        // Stored upper-cased, so comparing them with the upper-case values generated in map()
        // ignores case.
        m_nsids.insert(attr(a.child("w:nsid"), "w:val").toUpper());
    }
}

pugi::xml_node NumberingMerger::materialNum(int numId) const
{
    // With no material numbering part no list can be found, so map() declines every nonzero id.
    if (!m_material)
        return {};
    return m_material->root().find_child_by_attribute("w:num", "w:numId",
                                                      QByteArray::number(numId).constData());
}

pugi::xml_node NumberingMerger::abstractOf(pugi::xml_node root, pugi::xml_node num)
{
    return root.find_child_by_attribute("w:abstractNum", "w:abstractNumId",
                                        num.child("w:abstractNumId").attribute("w:val").value());
}

QByteArray NumberingMerger::definition(pugi::xml_node root, pugi::xml_node num)
{
    // Works on copies in a scratch document, so stripping the ids never touches either real part.
    pugi::xml_document copy;
    pugi::xml_node abstract = copy.append_copy(abstractOf(root, num));
    abstract.remove_attribute("w:abstractNumId");
    abstract.remove_child("w:nsid");
    abstract.remove_child("w:tmpl");
    pugi::xml_node instance = copy.append_copy(num);
    instance.remove_attribute("w:numId");
    instance.remove_child("w:abstractNumId");
    // The abstract definition and the instance, with its level overrides, are printed back to
    // back. Ids, nsid and tmpl are gone, so a list and its copy compare equal.
    return print(abstract) + print(instance);
}

bool NumberingMerger::sameDefinition(int materialNumId, int resultNumId) const
{
    // Id 0 means no list: two zeros count as the same, but a zero against a real list does not.
    if (materialNumId == 0 || resultNumId == 0)
        return materialNumId == resultNumId;
    const pugi::xml_node mine = materialNum(materialNumId);
    const pugi::xml_node theirs = m_result.root().find_child_by_attribute(
        "w:num", "w:numId", QByteArray::number(resultNumId).constData());
    // Both instances and both abstract definitions must exist, because definition() copies the
    // abstract without checking for it.
    if (!mine || !theirs || !abstractOf(m_material->root(), mine) || !abstractOf(m_result.root(), theirs))
        return false;
    return definition(m_material->root(), mine) == definition(m_result.root(), theirs);
}

int NumberingMerger::map(int materialNumId)
{
    if (materialNumId == 0)
        return 0;
    // Each material id is copied at most once; later calls return the id handed out the first
    // time.
    if (const auto found = m_numIds.constFind(materialNumId); found != m_numIds.constEnd())
        return *found;
    const pugi::xml_node num = materialNum(materialNumId);
    const pugi::xml_node abstract = num ? abstractOf(m_material->root(), num) : pugi::xml_node();
    if (!abstract)
        throw ComposeDeclined(QStringLiteral("list %1 not defined").arg(materialNumId));
    const int abstractId = abstract.attribute("w:abstractNumId").as_int();
    pugi::xml_node root = m_result.root();
    ForeignContent content(m_material->root(), std::vector<std::string>{Ooxml::w});

    // Several instances may share one abstract definition; only the first of them copies it and
    // records its new abstract id in m_abstractIds.
    if (!m_abstractIds.contains(abstractId)) {
        // Schema order: every abstract definition before the first instance.
        pugi::xml_node before = root.child("w:num");
        // With no instance in the result yet, the abstract goes before w:numIdMacAtCleanup when
        // that is present, and otherwise at the end.
        if (!before)
            before = root.child("w:numIdMacAtCleanup");
        pugi::xml_node copy = before ? root.insert_copy_before(abstract, before) : root.append_copy(abstract);
        content.clean(copy, forbiddenInNumbering);
        const int newId = m_nextAbstract++;
        copy.attribute("w:abstractNumId").set_value(newId);
        // Word joins lists by this id; a fresh one keeps the copy apart.
        QString nsid;
        // Eight zero-padded upper-case hex digits, e.g. a generated 0x1A2B gives 00001A2B. A new
        // value is drawn until it differs from every nsid recorded so far.
        do
            nsid = QStringLiteral("%1")
                       .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                       .toUpper();
        while (m_nsids.contains(nsid));
        m_nsids.insert(nsid);
        // A material abstract without w:nsid gets one as its first child.
        pugi::xml_node nsidNode = copy.child("w:nsid");
        if (!nsidNode)
            nsidNode = copy.prepend_child("w:nsid");
        if (!nsidNode.attribute("w:val"))
            nsidNode.append_attribute("w:val");
        nsidNode.attribute("w:val").set_value(nsid.toUtf8().constData());
        m_abstractIds.insert(abstractId, newId);
        m_copiedAbstracts << copy;
    }
    // Instances go before w:numIdMacAtCleanup when present; the abstracts were inserted before the
    // first instance, so they stay ahead of this one.
    pugi::xml_node before = root.child("w:numIdMacAtCleanup");
    pugi::xml_node copy = before ? root.insert_copy_before(num, before) : root.append_copy(num);
    content.clean(copy, forbiddenInNumbering);
    content.declareOn(root);
    const int newNum = m_nextNum++;
    copy.attribute("w:numId").set_value(newNum);
    // Points the copied instance at the copied abstract, whether that copy was made in this call
    // or in an earlier one.
    copy.child("w:abstractNumId").attribute("w:val").set_value(m_abstractIds.value(abstractId));
    m_numIds.insert(materialNumId, newNum);
    return newNum;
}

// Must run once the style ids are known. Each level's w:pStyle takes the id the callback returns
// and loses the link when the callback returns nothing. Only abstracts copied by map() are
// touched; lists already in the result keep their links.
void NumberingMerger::finish(const std::function<std::optional<QString>(const QString&)>& copiedStyle)
{
    for (pugi::xml_node abstract : m_copiedAbstracts) {
        for (pugi::xml_node level : abstract.children("w:lvl")) {
            pugi::xml_node style = level.child("w:pStyle");
            if (!style)
                continue;
            if (const std::optional<QString> id = copiedStyle(attr(style, "w:val")))
                style.attribute("w:val").set_value(id->toUtf8().constData());
            else
                level.remove_child(style);
        }
    }
}
