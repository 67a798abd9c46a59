/*
 * Copies the list definitions that material paragraphs use into the result's numbering part. The
 * constructor indexes both parts by id and notes the highest ids, the nsids in use, and where new
 * elements must go. map() turns each material numId into a result numId: it copies the w:num and,
 * once per material abstract, its w:abstractNum with fresh ids and nsid, and cleans each copy
 * through ForeignContent. finish() must run after the last map(): it declares the prefixes the
 * copies use on the result root, then rewrites or drops the paragraph styles named by the copied
 * levels. sameDefinition() compares a material list with a result list while ignoring their ids.
 */
#include "composer/NumberingMerger.h"

#include "composer/ComposeDeclined.h"
#include "composer/ForeignContent.h"

#include <QRandomGenerator>
#include <climits>

namespace {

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
    node.print(writer, "", pugi::format_raw);
    return writer.out;
}

const std::set<std::string, std::less<>> forbiddenInNumbering = {"numStyleLink", "styleLink",
                                                                 "lvlPicBulletId"};

qint64 idOf(pugi::xml_attribute id)
{
    // A missing or non-numeric id reads as 0, and a huge one is clamped: "99999999999" becomes
    // INT_MAX, so the next id would be INT_MAX + 1, and checkedId() declines the first time it is
    // used.
    return qBound(qint64(INT_MIN), id.as_llong(), qint64(INT_MAX));
}

int checkedId(qint64 id)
{
    if (id > INT_MAX)
        throw ComposeDeclined(QStringLiteral("list numbers run past the largest int"));
    return int(id);
}

} // namespace

void NumberingMerger::Index::add(pugi::xml_node node)
{
    // The name is compared with its "w:" prefix written out, so other prefixes for the same
    // namespace are not recognised.
    const bool isNum = std::strcmp(node.name(), "w:num") == 0;
    const pugi::xml_attribute id = node.attribute(isNum ? "w:numId" : "w:abstractNumId");
    if (!id)
        return;
    QHash<QByteArray, pugi::xml_node>& byId = isNum ? nums : abstracts;
    const QByteArray key(id.value());
    // For a repeated id only the first element is indexed.
    if (!byId.contains(key))
        byId.insert(key, node);
}

NumberingMerger::NumberingMerger(const XmlPart* material, XmlPart& result)
    : m_material(material)
    , m_result(result)
{
    // New abstracts go before the first existing w:num, and new nums before w:numIdMacAtCleanup,
    // which comes after them.
    m_firstNum = m_result.root().child("w:num");
    m_cleanup = m_result.root().child("w:numIdMacAtCleanup");
    for (pugi::xml_node n : m_result.root().children("w:num")) {
        m_nextNum = qMax(m_nextNum, idOf(n.attribute("w:numId")) + 1);
        m_resultIndex.add(n);
    }
    for (pugi::xml_node a : m_result.root().children("w:abstractNum")) {
        m_nextAbstract = qMax(m_nextAbstract, idOf(a.attribute("w:abstractNumId")) + 1);
        // nsids are upper-cased so they compare equal to the generated values, which are upper
        // case as well.
        m_nsids.insert(attr(a.child("w:nsid"), "w:val").toUpper());
        m_resultIndex.add(a);
    }
    if (m_material) {
        for (pugi::xml_node n : m_material->root().children("w:num"))
            m_materialIndex.add(n);
        for (pugi::xml_node a : m_material->root().children("w:abstractNum"))
            m_materialIndex.add(a);
        // Copied numbering elements may only come from the w namespace. m_content exists only when
        // there is a material part.
        m_content.emplace(m_material->root(), std::vector<std::string>{Ooxml::w});
    }
}

pugi::xml_node NumberingMerger::materialNum(int numId) const
{
    // Without a material part no list is found, so map() declines for any non-zero id.
    if (!m_material)
        return {};
    return m_materialIndex.nums.value(QByteArray::number(numId));
}

pugi::xml_node NumberingMerger::abstractOf(const Index& index, pugi::xml_node num)
{
    // The abstract is found through the num's w:abstractNumId child and its w:val.
    return index.abstracts.value(QByteArray(num.child("w:abstractNumId").attribute("w:val").value()));
}

QByteArray NumberingMerger::definition(pugi::xml_node abstractNum, pugi::xml_node num)
{
    // The copy strips the ids, nsid and tmpl, so two lists with the same levels but abstractNumId
    // 3 and 7 print the same text. Attribute order and prefixes still matter, because the
    // comparison is on the printed markup.
    pugi::xml_document copy;
    pugi::xml_node abstract = copy.append_copy(abstractNum);
    abstract.remove_attribute("w:abstractNumId");
    abstract.remove_child("w:nsid");
    abstract.remove_child("w:tmpl");
    pugi::xml_node instance = copy.append_copy(num);
    instance.remove_attribute("w:numId");
    instance.remove_child("w:abstractNumId");
    return print(abstract) + print(instance);
}

bool NumberingMerger::sameDefinition(int materialNumId, int resultNumId) const
{
    // numId 0 means no list, and it is equal only to 0.
    if (materialNumId == 0 || resultNumId == 0)
        return materialNumId == resultNumId;
    const pugi::xml_node mine = materialNum(materialNumId);
    const pugi::xml_node theirs = m_resultIndex.nums.value(QByteArray::number(resultNumId));
    if (!mine || !theirs)
        return false;
    const pugi::xml_node myAbstract = abstractOf(m_materialIndex, mine);
    const pugi::xml_node theirAbstract = abstractOf(m_resultIndex, theirs);
    if (!myAbstract || !theirAbstract)
        return false;
    return definition(myAbstract, mine) == definition(theirAbstract, theirs);
}

int NumberingMerger::map(int materialNumId)
{
    if (materialNumId == 0)
        return 0;
    // The result is cached, so each material numId maps to the same result numId every time.
    if (const auto found = m_numIds.constFind(materialNumId); found != m_numIds.constEnd())
        return *found;
    const pugi::xml_node num = materialNum(materialNumId);
    const pugi::xml_node abstract = num ? abstractOf(m_materialIndex, num) : pugi::xml_node();
    if (!abstract)
        throw ComposeDeclined(QStringLiteral("list %1 not defined").arg(materialNumId));
    const int abstractId = abstract.attribute("w:abstractNumId").as_int();
    pugi::xml_node root = m_result.root();

    // m_abstractIds is keyed by the material abstract id. If material nums 1 and 2 both use
    // abstract 0, it is copied once and both new nums point to that one copy.
    if (!m_abstractIds.contains(abstractId)) {
        // Schema order: every abstract definition before the first instance.
        const pugi::xml_node before = m_firstNum ? m_firstNum : m_cleanup;
        pugi::xml_node copy = before ? root.insert_copy_before(abstract, before) : root.append_copy(abstract);
        m_content->clean(copy, forbiddenInNumbering);
        // The new abstract takes the next free id; the material's own id survives only as the key
        // in m_abstractIds.
        const int newId = checkedId(m_nextAbstract++);
        copy.attribute("w:abstractNumId").set_value(newId);
        m_resultIndex.add(copy);
        // Word joins lists by this id; a fresh one keeps the copy apart.
        QString nsid;
        // A random 32-bit value is written as 8 upper-case hex digits (0x1a2b gives "00001A2B")
        // and drawn again until it is not in use.
        do
            nsid = QStringLiteral("%1")
                       .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                       .toUpper();
        while (m_nsids.contains(nsid));
        m_nsids.insert(nsid);
        pugi::xml_node nsidNode = copy.child("w:nsid");
        // A missing w:nsid element or w:val attribute is created, so every copied abstract ends up
        // with a fresh nsid.
        if (!nsidNode)
            nsidNode = copy.prepend_child("w:nsid");
        if (!nsidNode.attribute("w:val"))
            nsidNode.append_attribute("w:val");
        nsidNode.attribute("w:val").set_value(nsid.toUtf8().constData());
        m_abstractIds.insert(abstractId, newId);
        m_copiedAbstracts << copy;
    }
    // The num copy goes before w:numIdMacAtCleanup when there is one, and at the end otherwise.
    pugi::xml_node copy = m_cleanup ? root.insert_copy_before(num, m_cleanup) : root.append_copy(num);
    // When the result had no w:num, the first copy becomes the place later abstracts are inserted
    // before.
    if (!m_firstNum)
        m_firstNum = copy;
    m_content->clean(copy, forbiddenInNumbering);
    const int newNum = checkedId(m_nextNum++);
    copy.attribute("w:numId").set_value(newNum);
    // The copy points to the new id of its copied abstract, not to the material's own id.
    copy.child("w:abstractNumId").attribute("w:val").set_value(m_abstractIds.value(abstractId));
    m_resultIndex.add(copy);
    m_numIds.insert(materialNumId, newNum);
    return newNum;
}

void NumberingMerger::finish(const std::function<std::optional<QString>(const QString&)>& copiedStyle)
{
    // Declarations are added once, after every copy has been cleaned and all used prefixes are
    // recorded.
    if (m_content)
        m_content->declareOn(m_result.root());
    for (pugi::xml_node abstract : m_copiedAbstracts) {
        for (pugi::xml_node level : abstract.children("w:lvl")) {
            pugi::xml_node style = level.child("w:pStyle");
            if (!style)
                continue;
            // copiedStyle gives the result's id for a material style; with no value the level's
            // w:pStyle is removed. Only abstracts copied by map() are touched.
            if (const std::optional<QString> id = copiedStyle(attr(style, "w:val")))
                style.attribute("w:val").set_value(id->toUtf8().constData());
            else
                level.remove_child(style);
        }
    }
}
