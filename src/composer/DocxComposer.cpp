/*
 * Builds a briefing .docx by copying a material document's body into a style document, and writes
 * overview values into bookmarks. DocxComposer reads the style once. compose makes a Composition
 * for each material: it parses both packages, cleans the material's blocks and remaps their style,
 * numbering, drawing, bookmark and relationship references. It then inserts the blocks at the 主单元格
 * bookmark or before the body's start, finishes the style and numbering merges, writes the values
 * and stores only the parts that changed. Anything not handled throws ComposeDeclined so that the
 * engine makes that briefing instead. writeFields writes values into an existing document's main
 * part alone.
 */
#include "composer/DocxComposer.h"

#include "composer/DocumentRefused.h"
#include "composer/DocxParts.h"
#include "composer/ForeignContent.h"
#include "composer/NumberingMerger.h"
#include "composer/StyleMerger.h"

#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>

namespace {

// The bookmark in the style that marks where the material goes.
const QString insertionMark = QStringLiteral("主单元格");

// WordprocessingML the composer does not carry over; the engine handles it.
const std::set<std::string, std::less<>> forbiddenInBody = {"footnoteReference",
                                                            "endnoteReference",
                                                            "commentReference",
                                                            "commentRangeStart",
                                                            "commentRangeEnd",
                                                            "annotationRef",
                                                            "object",
                                                            "pict",
                                                            "fldChar",
                                                            "instrText",
                                                            "delInstrText",
                                                            "fldSimple",
                                                            "sdt",
                                                            "customXml",
                                                            "subDoc",
                                                            "altChunk",
                                                            "ins",
                                                            "del",
                                                            "moveFrom",
                                                            "moveTo",
                                                            "moveFromRangeStart",
                                                            "moveFromRangeEnd",
                                                            "moveToRangeStart",
                                                            "moveToRangeEnd",
                                                            "rPrChange",
                                                            "pPrChange",
                                                            "sectPrChange",
                                                            "tblPrChange",
                                                            "trPrChange",
                                                            "tcPrChange",
                                                            "tblGridChange",
                                                            "numberingChange",
                                                            "cellIns",
                                                            "cellDel",
                                                            "cellMerge",
                                                            "txbxContent",
                                                            "control",
                                                            "permStart",
                                                            "permEnd",
                                                            "smartTag",
                                                            "sectPr",
                                                            "footnotePr",
                                                            "endnotePr",
                                                            "customXmlInsRangeStart",
                                                            "customXmlDelRangeStart",
                                                            "numStyleLink",
                                                            "contentPart",
                                                            "dataBinding",
                                                            "ffData",
                                                            "embedRegularFont"};

// The body-level children accepted from the material. Any other element at body level declines the
// composition.
const QStringList blockNames = {QStringLiteral("w:p"), QStringLiteral("w:tbl"),
                                QStringLiteral("w:bookmarkStart"), QStringLiteral("w:bookmarkEnd"),
                                QStringLiteral("w:proofErr")};

// The composer finds WordprocessingML by its usual prefix; a part that names the
// namespace otherwise goes to the engine.
void requireUsualPrefix(const XmlPart& part, const char* what)
{
    // Declines unless the root element uses the prefix w and, at the root, that prefix is bound to
    // the WordprocessingML namespace.
    const NamespaceScope root(part.root());
    const std::string* w = root.uri(std::string_view("w"));
    if (!w || *w != Ooxml::w || prefixView(part.root().name()) != "w")
        throw ComposeDeclined(QStringLiteral("%1 names WordprocessingML otherwise").arg(QLatin1String(what)));
}

QString mainPartOf(const ZipPackage& package)
{
    // The empty source name reads the package-level relationships. The officeDocument relationship
    // found there names the main part, resolved from the package root.
    Relationships rels;
    rels.parse(package, QString()); // _rels/.rels
    const pugi::xml_node main = rels.findType(Ooxml::officeDocumentType);
    if (!main)
        throw ComposeDeclined(QStringLiteral("no main document part"));
    const QString part = resolvePartName(QString(), attr(main, "Target"));
    if (!package.contains(part))
        throw ComposeDeclined(QStringLiteral("main part %1 missing").arg(part));
    return part;
}

// A part the main part refers to with a relationship of the type, parsed; false if none.
bool relatedPart(const ZipPackage& package, const QString& mainPart, const Relationships& rels,
                 const char* type, XmlPart& part, QString* name = nullptr)
{
    // Only the first relationship of the type is used. A relationship whose target entry is absent
    // declines rather than answering false.
    const pugi::xml_node rel = rels.findType(type);
    if (!rel)
        return false;
    const QString path = resolvePartName(mainPart, attr(rel, "Target"));
    const QByteArray bytes = package.entry(path);
    if (bytes.isNull())
        throw ComposeDeclined(QStringLiteral("part %1 missing").arg(path));
    part.parse(bytes, path);
    if (name)
        *name = path;
    return true;
}

// An id attribute as a number, kept below what one more would overflow.
qint64 idOf(pugi::xml_attribute id)
{
    // as_llong reads the text as 64 bits, and a missing or non-numeric attribute reads as 0.
    // Clamping to the int range means the caller's +1 can never overflow.
    return qBound(qint64(INT_MIN), id.as_llong(), qint64(INT_MAX));
}

// Word reads ids as int: numbering past the largest goes to the engine.
qint64 checkedId(qint64 id, const char* what)
{
    // Ids are counted in 64 bits and checked here as each one is given out; the first id past
    // INT_MAX declines.
    if (id > INT_MAX)
        throw ComposeDeclined(QStringLiteral("%1 ids run past the largest int").arg(QLatin1String(what)));
    return id;
}

bool isW(pugi::xml_node node, const char* name)
{
    return std::strcmp(node.name(), name) == 0;
}

// Calls visit on every element of the subtree in document order; walked through parent
// links, so the depth costs no stack and no list of nodes is built. visit may change
// attributes, not the tree.
template <typename Visit> void forEachElement(pugi::xml_node root, Visit visit)
{
    // A root that is not an element visits nothing.
    if (root.type() != pugi::node_element)
        return;
    const auto nextElement = [](pugi::xml_node n) {
        while (n && n.type() != pugi::node_element)
            n = n.next_sibling();
        return n;
    };
    pugi::xml_node node = root;
    for (;;) {
        visit(node);
        // The walk descends first. When a node has no element child, it takes the next element
        // sibling, climbing through parents until one has a sibling or the root is reached. For
        // example, after p, r and t, where t has no children or siblings, the walk climbs to r and
        // takes r's next sibling.
        pugi::xml_node next = nextElement(node.first_child());
        while (!next && node != root) {
            next = nextElement(node.next_sibling());
            if (!next)
                node = node.parent();
        }
        // The walk ends when the climb comes back to root with nothing left. Siblings of root
        // itself are never visited.
        if (!next)
            return;
        node = next;
    }
}

// The elements the composer rewrites in the material's blocks, told apart by a few
// character tests instead of a string comparison per name.
enum class Marked { other, styleReference, numId, docPr, bookmarkStart, bookmarkEnd };

// Names carry the usual prefixes: w: for WordprocessingML and wp:docPr for drawings. Testing the
// first characters rejects most elements without a full comparison. w:pStyle, for example, passes
// the 'w', ':' and 'p' tests, then needs one strcmp on the local name.
Marked markedKind(const char* name)
{
    if (name[0] != 'w')
        return Marked::other;
    if (name[1] == 'p' && name[2] == ':')
        return std::strcmp(name + 3, "docPr") == 0 ? Marked::docPr : Marked::other;
    if (name[1] != ':')
        return Marked::other;
    const char* local = name + 2;
    switch (local[0]) {
    case 'p': return std::strcmp(local, "pStyle") == 0 ? Marked::styleReference : Marked::other;
    case 'r': return std::strcmp(local, "rStyle") == 0 ? Marked::styleReference : Marked::other;
    case 't': return std::strcmp(local, "tblStyle") == 0 ? Marked::styleReference : Marked::other;
    case 'n': return std::strcmp(local, "numId") == 0 ? Marked::numId : Marked::other;
    case 'b':
        if (std::strncmp(local, "bookmark", 8) != 0)
            return Marked::other;
        if (std::strcmp(local + 8, "Start") == 0)
            return Marked::bookmarkStart;
        return std::strcmp(local + 8, "End") == 0 ? Marked::bookmarkEnd : Marked::other;
    default: return Marked::other;
    }
}

// The prefixes the element itself binds to the namespace (later declarations of a prefix
// hiding earlier ones); "xmlns" is never one.
std::vector<std::string> prefixesOf(pugi::xml_node element, const char* uri)
{
    // NamespaceScope resolves each declared prefix as this element sees it. Only prefixes that end
    // up bound to uri are kept, and each is kept once.
    const NamespaceScope scope(element);
    std::vector<std::string> prefixes;
    for (pugi::xml_attribute a : element.attributes()) {
        if (std::strncmp(a.name(), "xmlns:", 6) != 0)
            continue;
        const std::string_view prefix(a.name() + 6);
        const std::string* bound = scope.uri(prefix);
        if (prefix != "xmlns" && bound && *bound == uri &&
            std::find(prefixes.begin(), prefixes.end(), prefix) == prefixes.end())
            prefixes.emplace_back(prefix);
    }
    return prefixes;
}

// Parts whose bookmarks the values go into: the main part and its headers and footers.
struct FieldParts {
    // names[i] is the part name of parts[i]; the two lists are appended together and stay the same
    // length.
    QList<QString> names;
    QList<XmlPart*> parts;
};

// A tab is allowed because writeBookmark turns it into w:tab. Other characters below 0x20, and
// U+FFFE and U+FFFF, cannot be written as XML text, so writeFieldsInto declines values that hold
// them.
bool onlyValidText(const QString& value)
{
    for (QChar c : value) {
        if (c.unicode() < 0x20 && c != u'\t')
            return false;
        if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
            return false;
    }
    return true;
}

// The bookmarks of a part by name: the first of each name and how many carry it. One
// walk, however many values are written.
class Bookmarks {
public:
    explicit Bookmarks(pugi::xml_node root)
    {
        // Field code elements are recorded for writeReference. Bookmark starts are counted by
        // their w:name.
        forEachElement(root, [this](pugi::xml_node n) {
            const char* name = n.name();
            if (std::strcmp(name, "w:instrText") == 0 || std::strcmp(name, "w:fldSimple") == 0) {
                m_fields.push_back(n);
                return;
            }
            if (markedKind(name) != Marked::bookmarkStart)
                return;
            // operator[] creates the entry the first time a name is seen. count++ == 0 is true
            // only then, so first is the earliest start in document order.
            Found& found = m_byName[n.attribute("w:name").value()];
            if (found.count++ == 0)
                found.first = n;
        });
    }

    // Field codes of the part (w:instrText, w:fldSimple), for the references to a bookmark.
    const std::vector<pugi::xml_node>& fields() const { return m_fields; }

    pugi::xml_node find(const QString& name, int* count) const
    {
        // A name absent from the part gives a null node and a count of 0.
        const auto found = m_byName.find(name.toStdString());
        *count = found == m_byName.end() ? 0 : found->second.count;
        return found == m_byName.end() ? pugi::xml_node() : found->second.first;
    }

private:
    struct Found {
        pugi::xml_node first;
        int count = 0;
    };
    std::unordered_map<std::string, Found> m_byName;
    std::vector<pugi::xml_node> m_fields;
};

pugi::xml_node findBookmark(pugi::xml_node root, const QString& name, int* count)
{
    // Builds an index for a single lookup; writeFieldsInto builds one index per part instead and
    // reuses it.
    return Bookmarks(root).find(name, count);
}

// The run properties new text at the bookmark takes: those of the text it replaces,
// else of the text before it, else of the paragraph mark.
pugi::xml_node runPropertiesAt(pugi::xml_node start, pugi::xml_node firstRemoved)
{
    // A replaced run without w:rPr falls through to the runs before the bookmark. The nearest
    // earlier sibling run gives its properties, which may be none.
    if (firstRemoved && firstRemoved.child("w:rPr"))
        return firstRemoved.child("w:rPr");
    for (pugi::xml_node before = start.previous_sibling(); before; before = before.previous_sibling()) {
        if (isW(before, "w:r"))
            return before.child("w:rPr");
    }
    // When there is no earlier run, the paragraph mark's run properties are used, or a null node
    // if the paragraph has none.
    return start.parent().child("w:pPr").child("w:rPr");
}

// Replaces the runs between a bookmark's start and end with one run holding value. Answers false
// when the part has no bookmark of that name. Declines when the name occurs twice, when the start
// is outside a paragraph, when the end is not a later sibling in the same paragraph, or when
// anything but runs, proof marks and bookmarks lies between them.
bool writeBookmark(const Bookmarks& bookmarks, const QString& name, const QString& value)
{
    int count = 0;
    const pugi::xml_node start = bookmarks.find(name, &count);
    if (!start)
        return false;
    if (count > 1)
        throw ComposeDeclined(QStringLiteral("bookmark %1 twice").arg(name));
    pugi::xml_node paragraph = start.parent();
    if (!isW(paragraph, "w:p"))
        throw ComposeDeclined(QStringLiteral("bookmark %1 between paragraphs").arg(name));
    const char* id = start.attribute("w:id").value();
    pugi::xml_node end;
    QList<pugi::xml_node> between;
    // The end is matched by w:id: it is the first later sibling bookmarkEnd carrying the start's
    // id.
    for (pugi::xml_node n = start.next_sibling(); n; n = n.next_sibling()) {
        if (isW(n, "w:bookmarkEnd") && std::strcmp(n.attribute("w:id").value(), id) == 0) {
            end = n;
            break;
        }
        between << n;
    }
    if (!end)
        throw ComposeDeclined(QStringLiteral("bookmark %1 spans paragraphs").arg(name));
    pugi::xml_node firstRun;
    for (pugi::xml_node n : between) {
        if (isW(n, "w:r")) {
            if (!firstRun)
                firstRun = n;
        } else if (!isW(n, "w:proofErr") && !isW(n, "w:bookmarkStart") && !isW(n, "w:bookmarkEnd")) {
            throw ComposeDeclined(
                QStringLiteral("bookmark %1 holds %2").arg(name, QString::fromUtf8(n.name())));
        }
    }
    // The new run is built in a scratch document and copied in at the end, after the old runs have
    // been removed.
    pugi::xml_document runDocument;
    pugi::xml_node run = runDocument.append_child("w:r");
    if (const pugi::xml_node properties = runPropertiesAt(start, firstRun)) {
        pugi::xml_node copy = run.append_copy(properties);
        // Revision marks inside the copied properties are dropped, so the new text does not show
        // as a tracked change.
        for (const char* revision : {"w:ins", "w:del", "w:moveFrom", "w:moveTo", "w:rPrChange"})
            copy.remove_child(revision);
    }
    // Each tab becomes a w:tab between text pieces. For example, "a\t\tb" splits into a, an empty
    // piece and b, and gives a, tab, tab, b; the empty piece adds no w:t.
    const QStringList pieces = value.split(u'\t');
    for (int i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            run.append_child("w:tab");
        if (pieces[i].isEmpty())
            continue;
        pugi::xml_node text = run.append_child("w:t");
        // preserve keeps the value's leading and trailing spaces.
        text.append_attribute("xml:space") = "preserve";
        text.text().set(pieces[i].toUtf8().constData());
    }
    for (pugi::xml_node n : between) {
        // Bookmark starts and ends nested between the markers stay where they are.
        if (isW(n, "w:r") || isW(n, "w:proofErr"))
            paragraph.remove_child(n);
    }
    // An empty value leaves the bookmark empty but still counts as written.
    if (!value.isEmpty())
        paragraph.insert_copy_after(run, start);
    return true;
}

// The bookmark a field code refers to ("REF name \\h"), empty for any other field.
QString referencedBookmark(const char* code)
{
    // For example, " REF ProjectName \h " splits into REF, ProjectName and \h, and gives
    // ProjectName. The keyword matches in any letter case.
    const QStringList words = QString::fromUtf8(code).split(u' ', Qt::SkipEmptyParts);
    return words.size() >= 2 && words[0].compare(QLatin1String("REF"), Qt::CaseInsensitive) == 0 ? words[1]
                                                                                                 : QString();
}

// A run holding value, with a copy of properties, added to parent after after (or at
// its end).
void addTextRun(pugi::xml_node parent, pugi::xml_node after, pugi::xml_node properties, const QString& value)
{
    // A null after appends the run at the end of parent.
    pugi::xml_node run = after ? parent.insert_child_after("w:r", after) : parent.append_child("w:r");
    if (properties)
        run.append_copy(properties);
    pugi::xml_node text = run.append_child("w:t");
    text.append_attribute("xml:space") = "preserve";
    text.text().set(value.toUtf8().constData());
}

// A reference to a bookmark shows what the bookmark holds: Word shows a field's stored
// result until fields are updated, so a header naming the project would stay empty.
// Only plain fields within one paragraph are written; others keep their result.
bool writeReference(pugi::xml_node code, const QString& value)
{
    // A simple field holds its result as its children. All of them are replaced by one run that
    // keeps the first result run's properties.
    if (std::strcmp(code.name(), "w:fldSimple") == 0) {
        pugi::xml_node properties = code.child("w:r").child("w:rPr");
        // The properties are copied into keep before the children are removed; after removal the
        // original node no longer exists.
        pugi::xml_document keep;
        if (properties)
            properties = keep.append_copy(properties);
        while (code.first_child())
            code.remove_child(code.first_child());
        addTextRun(code, {}, properties, value);
        return true;
    }
    // In a complex field, the code sits in a run's w:instrText. Its result is the runs between the
    // separate and end field characters that follow it in the same paragraph.
    const pugi::xml_node codeRun = code.parent();
    if (!isW(codeRun, "w:r"))
        return false;
    pugi::xml_node separate;
    QList<pugi::xml_node> result;
    for (pugi::xml_node n = codeRun.next_sibling(); n; n = n.next_sibling()) {
        if (!isW(n, "w:r"))
            continue;
        const char* kind = n.child("w:fldChar").attribute("w:fldCharType").value();
        if (std::strcmp(kind, "begin") == 0)
            return false; // a nested field
        if (std::strcmp(kind, "separate") == 0) {
            separate = n;
        } else if (std::strcmp(kind, "end") == 0) {
            if (!separate)
                return false;
            pugi::xml_document keep;
            // The first result run's properties are used, or the code run's when the result is
            // empty. They are copied before the old result runs are removed.
            pugi::xml_node properties =
                result.isEmpty() ? codeRun.child("w:rPr") : result.first().child("w:rPr");
            if (properties)
                properties = keep.append_copy(properties);
            for (pugi::xml_node old : result)
                old.parent().remove_child(old);
            // The new text run goes right after the separate run.
            addTextRun(separate.parent(), separate, properties, value);
            return true;
        } else if (separate) {
            result << n;
        }
    }
    // No end was found in this paragraph, so the field spans paragraphs and its stored result
    // stays.
    return false;
}

// Writes the values; returns which parts changed.
QList<bool> writeFieldsInto(const FieldParts& parts, const BriefingFields& fields)
{
    // Writing a value changes runs, never bookmarks: the index stays good.
    std::vector<Bookmarks> bookmarks;
    // One index per part, built before anything is written.
    for (XmlPart* part : parts.parts)
        bookmarks.emplace_back(part->root());
    QList<bool> changed(parts.parts.size(), false);
    for (const auto& [name, value] : fields) {
        if (!onlyValidText(value))
            throw ComposeDeclined(
                QStringLiteral("value of %1 holds a line break or control character").arg(name));
        // Each value goes into the first part, in the order main part, then headers and footers,
        // that has a bookmark of that name. A name found nowhere is skipped without error.
        for (size_t i = 0; i < bookmarks.size(); ++i) {
            if (writeBookmark(bookmarks[i], name, value)) {
                changed[qsizetype(i)] = true;
                break;
            }
        }
    }
    // References are written after all bookmarks. Each field code takes the value of the field
    // whose name it refers to.
    for (size_t i = 0; i < bookmarks.size(); ++i) {
        for (pugi::xml_node code : bookmarks[i].fields()) {
            const char* text = std::strcmp(code.name(), "w:fldSimple") == 0
                                   ? code.attribute("w:instr").value()
                                   : code.text().get();
            const QString name = referencedBookmark(text);
            if (name.isEmpty())
                continue;
            // A name listed twice in fields is written each time, so the last value listed is the
            // one that shows.
            for (const auto& [field, value] : fields) {
                if (field == name && writeReference(code, value))
                    changed[qsizetype(i)] = true;
            }
        }
    }
    return changed;
}

// One composition: the style package, taken as the briefing to be written, with the material
// package read alongside it. The constructor parses every part it needs and declines early;
// compose builds one for each call and calls run once.
class Composition {
public:
    Composition(const ZipPackage& style, const QByteArray& material)
        : m_result(style)
    {
        try {
            // A material that is not a readable package declines, with the reader's reason in
            // parentheses.
            m_material = ZipPackage::read(material);
        } catch (const ComposeDeclined& e) {
            throw ComposeDeclined(QStringLiteral("material is not a .docx (%1)").arg(e.reason()));
        }
        m_resultMain = mainPartOf(m_result);
        m_materialMain = mainPartOf(m_material);
        m_document.parse(m_result.entry(m_resultMain), m_resultMain);
        m_source.parse(m_material.entry(m_materialMain), m_materialMain);
        requireUsualPrefix(m_document, "style document");
        requireUsualPrefix(m_source, "material document");
        m_resultRels.parse(m_result, m_resultMain);
        m_materialRels.parse(m_material, m_materialMain);
        m_types.parse(m_result);
        m_materialTypes.parse(m_material);
        // The style must have a styles part. The material may lack styles or numbering, and the
        // two flags record which it has.
        if (!relatedPart(m_result, m_resultMain, m_resultRels, Ooxml::stylesType, m_styles, &m_stylesName))
            throw ComposeDeclined(QStringLiteral("style has no styles part"));
        m_hasMaterialStyles =
            relatedPart(m_material, m_materialMain, m_materialRels, Ooxml::stylesType, m_materialStyles);
        m_hasMaterialNumbering = relatedPart(m_material, m_materialMain, m_materialRels, Ooxml::numberingType,
                                             m_materialNumbering);
        if (!relatedPart(m_result, m_resultMain, m_resultRels, Ooxml::numberingType, m_numbering,
                         &m_numberingName)) {
            // A style without numbering gets an empty w:numbering root here, so the numbering
            // merger always has a target. m_numberingName stays empty until store decides whether
            // to add the part.
            m_numbering.parse(QByteArrayLiteral("<w:numbering xmlns:w=\"") + Ooxml::w + "\"/>", "numbering");
            m_numberingName.clear();
        }
        if (m_hasMaterialStyles)
            requireUsualPrefix(m_materialStyles, "material's styles");
        if (m_hasMaterialNumbering)
            requireUsualPrefix(m_materialNumbering, "material's numbering");
        requireUsualPrefix(m_numbering, "style's numbering");
        loadOtherParts();
    }

    QByteArray run(const BriefingFields& fields)
    {
        const pugi::xml_node body = m_source.root().child("w:body");
        pugi::xml_node target = m_document.root().child("w:body");
        if (!body || !target)
            throw ComposeDeclined(QStringLiteral("no document body"));
        // takeBlocks and prepare work on nodes in the material's own document. Only afterwards are
        // copies inserted into the style.
        QList<pugi::xml_node> blocks = takeBlocks(body);
        prepare(blocks);

        // Where the material goes: into the bookmark's empty paragraph, which splits
        // around the material as the engine splits it, its halves staying as empty
        // paragraphs before and after. Without the bookmark, before the body's first
        // paragraph (the style's title) as whole paragraphs with none around them, as the
        // engine path inserts at the start.
        int count = 0;
        const pugi::xml_node mark = findBookmark(target, insertionMark, &count);
        if (count > 1)
            throw ComposeDeclined(QStringLiteral("bookmark 主单元格 twice"));
        if (mark) {
            const pugi::xml_node before = mark.parent();
            checkEmptyMarkParagraph(before, mark);
            // The mark's paragraph stays in place and becomes the first half.
            pugi::xml_node container = before.parent();
            pugi::xml_node at = before;
            // Each copy goes in after the previous one, with at moving forward, so the blocks keep
            // the material's order.
            for (pugi::xml_node block : blocks)
                at = container.insert_copy_after(block, at);
            // A new paragraph after the material becomes the second half, with a copy of the mark
            // paragraph's properties.
            pugi::xml_node after = container.insert_child_after("w:p", at);
            if (pugi::xml_node properties = before.child("w:pPr")) {
                after.append_copy(properties);
                // A section ends with the paragraph's second half.
                properties.remove_child("w:sectPr");
            }
        } else {
            // Each block goes before the body's original first child, so the blocks keep their
            // order ahead of it. With an empty body they are appended.
            const pugi::xml_node first = target.first_child();
            for (pugi::xml_node block : blocks) {
                if (first)
                    target.insert_copy_before(block, first);
                else
                    target.append_copy(block);
            }
        }
        m_declarations->declareOn(m_document.root());

        // The numbering merger finishes after the style merger because it asks the style merger
        // which styles were copied.
        m_styleMerger->finish();
        m_numberingMerger->finish([this](const QString& id) { return m_styleMerger->copied(id); });

        // Values are written after the material is in place, so bookmarks that came with the
        // material are filled too. The flags decide which headers and footers store rewrites.
        m_changedParts = writeFieldsInto(m_fieldParts, fields);
        return store();
    }

private:
    void loadOtherParts()
    {
        // The main part is always first, so index 0 is the main part, and store rewrites it
        // unconditionally.
        m_fieldParts.names << m_resultMain;
        m_fieldParts.parts << &m_document;
        // For word/document.xml this gives word/_rels/document.xml.rels.
        const QString relsPath = QStringLiteral("%1_rels/%2.rels")
                                     .arg(m_resultMain.left(m_resultMain.lastIndexOf(u'/') + 1),
                                          m_resultMain.mid(m_resultMain.lastIndexOf(u'/') + 1));
        XmlPart rels;
        // A main part without a relationships part has no headers or footers to load.
        if (m_result.contains(relsPath))
            rels.parse(m_result.entry(relsPath), relsPath);
        else
            return;
        QSet<QString> loaded = {m_resultMain};
        for (pugi::xml_node rel : rels.root().children("Relationship")) {
            const QString type = attr(rel, "Type");
            if (!type.endsWith(QLatin1String("/header")) && !type.endsWith(QLatin1String("/footer")))
                continue;
            const QString path = resolvePartName(m_resultMain, attr(rel, "Target"));
            // A part named twice is parsed and stored once.
            if (loaded.contains(path))
                continue;
            loaded.insert(path);
            // shared_ptr keeps each parsed part alive in m_owned, while m_fieldParts holds raw
            // pointers to it.
            auto part = std::make_shared<XmlPart>();
            part->parse(m_result.entry(path), path);
            m_owned << part;
            m_fieldParts.names << path;
            m_fieldParts.parts << part.get();
        }
    }

    // The material's blocks without the final section properties.
    QList<pugi::xml_node> takeBlocks(pugi::xml_node body)
    {
        QList<pugi::xml_node> blocks;
        for (pugi::xml_node n = body.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element)
                continue;
            // Only a w:sectPr with no following sibling is skipped. A w:sectPr anywhere else fails
            // the name check below and declines.
            if (isW(n, "w:sectPr") && !n.next_sibling())
                break;
            if (!blockNames.contains(QString::fromUtf8(n.name())))
                throw ComposeDeclined(QStringLiteral("body holds %1").arg(QString::fromUtf8(n.name())));
            blocks << n;
        }
        QList<pugi::xml_node> content;
        // Bookmarks and proof marks count as blocks but not as content.
        for (pugi::xml_node n : blocks) {
            if (isW(n, "w:p") || isW(n, "w:tbl"))
                content << n;
        }
        if (content.isEmpty())
            throw ComposeDeclined(QStringLiteral("material body is empty"));
        // Where a table starts or ends the material, the engine keeps a paragraph of
        // its own beside it; leave that to the engine.
        if (isW(content.first(), "w:tbl") || isW(content.last(), "w:tbl"))
            throw ComposeDeclined(QStringLiteral("material starts or ends with a table"));
        return blocks;
    }

    // Cleans the blocks in the material's own document and points their references at
    // what the briefing will hold.
    void prepare(const QList<pugi::xml_node>& blocks)
    {
        m_declarations = std::make_unique<ForeignContent>(
            m_source.root(), std::vector<std::string>{Ooxml::w, Ooxml::wp, Ooxml::a, Ooxml::pic});
        for (pugi::xml_node block : blocks)
            m_declarations->clean(block, forbiddenInBody);

        // Without material numbering, the merger gets nullptr as its source.
        m_numberingMerger = std::make_unique<NumberingMerger>(
            m_hasMaterialNumbering ? &m_materialNumbering : nullptr, m_numbering);
        // Without material styles, the style's own styles serve as both source and target. Any
        // style reference in the blocks then declines below.
        if (m_hasMaterialStyles)
            m_styleMerger = std::make_unique<StyleMerger>(m_materialStyles, m_styles, *m_numberingMerger);
        else
            m_styleMerger = std::make_unique<StyleMerger>(m_styles, m_styles, *m_numberingMerger);

        // Ids in 64 bits: a style may already hold the largest int.
        qint64 nextDrawing = 1;
        // These start above every docPr id and bookmark id already in the main part, headers and
        // footers, so the ids given to the material's elements collide with none. The bookmark
        // names found there are collected too.
        qint64 nextBookmark = 0;
        QSet<QString> names;
        for (XmlPart* part : m_fieldParts.parts) {
            forEachElement(part->root(), [&](pugi::xml_node n) {
                const Marked kind = markedKind(n.name());
                if (kind == Marked::docPr) {
                    // For example, a header holding docPr id 7 and a main part holding id 3 give
                    // nextDrawing 8.
                    nextDrawing = qMax(nextDrawing, idOf(n.attribute("id")) + 1);
                } else if (kind == Marked::bookmarkStart) {
                    nextBookmark = qMax(nextBookmark, idOf(n.attribute("w:id")) + 1);
                    names.insert(attr(n, "w:name"));
                }
            });
        }
        QHash<QString, qint64> bookmarkIds;
        // The prefixes bound to the relationships namespace at the material's root. Attributes
        // with these prefixes carry relationship ids, which are remapped below.
        const std::vector<std::string> relationshipPrefixes = prefixesOf(m_source.root(), Ooxml::r);
        const auto isRelationship = [&relationshipPrefixes](const char* name) {
            const char* colon = std::strchr(name, ':');
            if (!colon)
                return false;
            const std::string_view prefix(name, size_t(colon - name));
            return std::find(relationshipPrefixes.begin(), relationshipPrefixes.end(), prefix) !=
                   relationshipPrefixes.end();
        };
        for (pugi::xml_node block : blocks) {
            forEachElement(block, [&](pugi::xml_node n) {
                switch (markedKind(n.name())) {
                case Marked::styleReference:
                    if (!m_hasMaterialStyles)
                        throw ComposeDeclined(QStringLiteral("material has no styles part"));
                    // Each style reference is rewritten to the id the merger gives that style in
                    // the briefing's styles.
                    n.attribute("w:val").set_value(m_styleMerger->map(attr(n, "w:val")).toUtf8().constData());
                    break;
                case Marked::numId:
                    // Only a numId inside w:numPr is a numbering reference; it is mapped through
                    // the numbering merger.
                    if (isW(n.parent(), "w:numPr"))
                        n.attribute("w:val").set_value(m_numberingMerger->map(n.attribute("w:val").as_int()));
                    break;
                // Every drawing gets a fresh id, in the order the blocks are walked.
                case Marked::docPr: n.attribute("id").set_value(checkedId(nextDrawing++, "drawing")); break;
                case Marked::bookmarkStart:
                    // A material bookmark with the same name as one in the style would appear
                    // twice once values are written, so it declines here.
                    if (names.contains(attr(n, "w:name")))
                        throw ComposeDeclined(
                            QStringLiteral("material bookmark %1 also in the style").arg(attr(n, "w:name")));
                    [[fallthrough]];
                case Marked::bookmarkEnd: {
                    const QString old = attr(n, "w:id");
                    // A start and its end share the old id, so both get the same new id; whichever
                    // of the pair is seen first takes the next number. For example, ids 0 and 5 in
                    // the material, with nextBookmark at 3, become 3 and 4.
                    if (!bookmarkIds.contains(old))
                        bookmarkIds.insert(old, nextBookmark++);
                    n.attribute("w:id").set_value(checkedId(bookmarkIds.value(old), "bookmark"));
                    break;
                }
                case Marked::other: break;
                }
                // Every attribute with a relationship prefix, on any element, gets the briefing's
                // id in place of the material's id.
                for (pugi::xml_attribute a : n.attributes()) {
                    if (isRelationship(a.name()))
                        a.set_value(relationship(QString::fromUtf8(a.value())).toUtf8().constData());
                }
            });
        }
    }

    // The briefing's relationship for one of the material's: pictures copied, links kept.
    QString relationship(const QString& id)
    {
        // Each material id is resolved once, and later references reuse the new id, so a picture
        // referenced twice is copied once.
        if (const auto found = m_relIds.constFind(id); found != m_relIds.constEnd())
            return *found;
        const pugi::xml_node rel = m_materialRels.find(id);
        if (!rel)
            throw ComposeDeclined(QStringLiteral("relationship %1 missing").arg(id));
        const QString type = attr(rel, "Type");
        const bool external = attr(rel, "TargetMode") == QLatin1String("External");
        const QString target = attr(rel, "Target");
        QString newId;
        // External hyperlinks and external pictures keep their target as a link. An internal
        // picture is copied into the briefing. Every other relationship type declines.
        if (type == QLatin1String(Ooxml::hyperlinkType) && external) {
            newId = m_resultRels.add(Ooxml::hyperlinkType, target, true);
        } else if (type == QLatin1String(Ooxml::imageType) && external) {
            newId = m_resultRels.add(Ooxml::imageType, target, true);
        } else if (type == QLatin1String(Ooxml::imageType)) {
            const QString part = resolvePartName(m_materialMain, target);
            const QByteArray bytes = m_material.entry(part);
            if (bytes.isNull())
                throw ComposeDeclined(QStringLiteral("picture %1 missing").arg(part));
            // Content types are looked up by the part's absolute name, with a leading slash.
            const QString contentType = m_materialTypes.of(u'/' + part);
            if (contentType.isEmpty())
                throw ComposeDeclined(QStringLiteral("picture %1 has no content type").arg(part));
            const QFileInfo file(part);
            const QString folder = m_resultMain.left(m_resultMain.lastIndexOf(u'/') + 1);
            QString name = QStringLiteral("media/") + file.fileName();
            // For example, if media/image1.png is present, the picture becomes media/image1_2.png,
            // or _3 if that is taken too. n then stays one past the number used, so the next
            // picture named image1.png starts its search there.
            if (m_result.contains(folder + name)) {
                // Numbers below the last one given for this name are taken.
                int& n = m_pictureSuffixes[file.fileName()];
                n = qMax(n, 2);
                const auto numbered = [&] {
                    return QStringLiteral("media/%1_%2.%3")
                        .arg(file.completeBaseName())
                        .arg(n)
                        .arg(file.suffix());
                };
                for (name = numbered(); m_result.contains(folder + name); ++n, name = numbered()) {
                }
                ++n;
            }
            // The picture is stored under the main part's folder; the relationship target is
            // relative to that folder.
            m_result.copyEntry(m_material, part, folder + name);
            m_types.addOverride(u'/' + folder + name, contentType);
            newId = m_resultRels.add(Ooxml::imageType, name, false);
        } else {
            throw ComposeDeclined(QStringLiteral("relationship of type %1 not handled").arg(type));
        }
        m_relIds.insert(id, newId);
        return newId;
    }

    // Declines unless the mark's end lies in the same paragraph, and the paragraph holds nothing
    // but properties, bookmarks, proof marks and runs. Those runs may hold only run properties or
    // rendered page breaks.
    static void checkEmptyMarkParagraph(pugi::xml_node paragraph, pugi::xml_node mark)
    {
        if (!isW(paragraph, "w:p"))
            throw ComposeDeclined(QStringLiteral("bookmark 主单元格 between paragraphs"));
        bool ended = false;
        for (pugi::xml_node n = paragraph.first_child(); n; n = n.next_sibling()) {
            if (isW(n, "w:bookmarkEnd") &&
                std::strcmp(n.attribute("w:id").value(), mark.attribute("w:id").value()) == 0)
                ended = true;
            if (isW(n, "w:pPr") || isW(n, "w:bookmarkStart") || isW(n, "w:bookmarkEnd") ||
                isW(n, "w:proofErr"))
                continue;
            if (isW(n, "w:r")) {
                for (pugi::xml_node c : n.children()) {
                    if (!isW(c, "w:rPr") && !isW(c, "w:lastRenderedPageBreak"))
                        throw ComposeDeclined(QStringLiteral("bookmark 主单元格 in a paragraph with text"));
                }
                continue;
            }
            throw ComposeDeclined(
                QStringLiteral("bookmark 主单元格 beside %1").arg(QString::fromUtf8(n.name())));
        }
        if (!ended)
            throw ComposeDeclined(QStringLiteral("bookmark 主单元格 spans paragraphs"));
    }

    QByteArray store()
    {
        // The main part is always rewritten because it holds the material.
        m_result.setEntry(m_resultMain, m_document.serialize());
        // Headers and footers without a value written stay as the style stores them.
        for (int i = 1; i < m_fieldParts.parts.size(); ++i) {
            // value(i) answers false for an index past the end.
            if (m_changedParts.value(i))
                m_result.setEntry(m_fieldParts.names[i], m_fieldParts.parts[i]->serialize());
        }
        // Parts the material added nothing to stay as the style stores them.
        if (m_styleMerger->changed())
            m_result.setEntry(m_stylesName, m_styles.serialize());
        if (m_numberingMerger->changed()) {
            // When the style had no numbering part, one is added as numbering.xml beside the main
            // part, with its relationship and a content type override. An entry of that name that
            // is not related declines instead of being overwritten.
            if (m_numberingName.isEmpty()) {
                const QString folder = m_resultMain.left(m_resultMain.lastIndexOf(u'/') + 1);
                m_numberingName = folder + QStringLiteral("numbering.xml");
                if (m_result.contains(m_numberingName))
                    throw ComposeDeclined(QStringLiteral("numbering.xml present but not related"));
                m_resultRels.add(Ooxml::numberingType, QStringLiteral("numbering.xml"), false);
                m_types.addOverride(u'/' + m_numberingName, QString::fromLatin1(Ooxml::numberingContentType));
            }
            m_result.setEntry(m_numberingName, m_numbering.serialize());
        }
        // Relationships and content types are stored last, after every addition above.
        m_resultRels.store(m_result);
        m_types.store(m_result);
        return m_result.write();
    }

    ZipPackage m_result;
    ZipPackage m_material;
    QString m_resultMain;
    QString m_materialMain;
    XmlPart m_document;
    XmlPart m_source;
    Relationships m_resultRels;
    Relationships m_materialRels;
    ContentTypes m_types;
    ContentTypes m_materialTypes;
    XmlPart m_styles;
    QString m_stylesName;
    XmlPart m_materialStyles;
    bool m_hasMaterialStyles = false;
    XmlPart m_numbering;
    QString m_numberingName;
    XmlPart m_materialNumbering;
    bool m_hasMaterialNumbering = false;
    QList<std::shared_ptr<XmlPart>> m_owned;
    FieldParts m_fieldParts;
    QList<bool> m_changedParts;
    std::unique_ptr<ForeignContent> m_declarations;
    std::unique_ptr<NumberingMerger> m_numberingMerger;
    std::unique_ptr<StyleMerger> m_styleMerger;
    QHash<QString, QString> m_relIds;
    QHash<QString, int> m_pictureSuffixes;
};

} // namespace

namespace {

// Only the two exceptions of the composer leave it: memory running out means the
// document is beyond what is handled, any other failure leaves it to the engine.
template <typename Work> auto guarded(Work work)
{
    try {
        return work();
    } catch (const ComposeDeclined&) {
        throw;
    } catch (const DocumentRefused&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw DocumentRefused(QStringLiteral("out of memory"));
    } catch (const std::exception& e) {
        // Any other standard exception becomes a decline, with its message as the reason.
        throw ComposeDeclined(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace

DocxComposer::DocxComposer(const QByteArray& style)
{
    // The style is parsed once and checked for a body. The package is kept, and each compose
    // starts its Composition from it.
    m_style = guarded([&] {
        ZipPackage package = ZipPackage::read(style);
        const QString main = mainPartOf(package);
        XmlPart document;
        document.parse(package.entry(main), main);
        if (!document.root().child("w:body"))
            throw ComposeDeclined(QStringLiteral("style has no document body"));
        return package;
    });
}

QByteArray DocxComposer::compose(const QByteArray& material, const BriefingFields& fields) const
{
    // A fresh Composition for each call, so compose changes nothing in the composer and can be
    // called again for every material.
    return guarded([&] { return Composition(m_style, material).run(fields); });
}

// Only the main part is searched for bookmarks here, and it is stored whether or not a value was
// written.
QByteArray DocxComposer::writeFields(const QByteArray& docx, const BriefingFields& fields)
{
    return guarded([&] {
        ZipPackage package = ZipPackage::read(docx);
        const QString main = mainPartOf(package);
        XmlPart document;
        document.parse(package.entry(main), main);
        FieldParts parts;
        parts.names << main;
        parts.parts << &document;
        writeFieldsInto(parts, fields);
        package.setEntry(main, document.serialize());
        return package.write();
    });
}
