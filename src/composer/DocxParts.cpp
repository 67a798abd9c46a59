/*
 * Loads, indexes and writes back the XML parts of a .docx package. XmlPart parses bytes with
 * pugixml within the PackageLimits size and depth, and writes them back as UTF-8 with a
 * declaration. Relationships and ContentTypes each wrap one such part and keep a hash of the first
 * entry for each id or name, so lookups and additions match the tree that store() writes. parse()
 * must run before find, add, of or store, because it builds those hashes. NamespaceScope keeps
 * prefix bindings as a stack of frames while a tree is walked, and the free functions split
 * qualified names and resolve relationship targets.
 */
#include "composer/DocxParts.h"

#include "composer/ComposeDeclined.h"
#include "composer/DocumentRefused.h"
#include "composer/ZipPackage.h"

#include <QDir>
#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// parse_ws_pcdata_single keeps a whitespace-only text node when it is the only child of its
// element, so <w:t> </w:t> survives the round trip. Whitespace-only text between elements is still
// dropped.
constexpr unsigned parseFlags = pugi::parse_default | pugi::parse_ws_pcdata_single;

struct ByteWriter : pugi::xml_writer {
    QByteArray out;
    void write(const void* data, size_t size) override
    {
        out.append(static_cast<const char*>(data), qsizetype(size));
    }
};

// Deepest element nesting of the tree, walked without recursion; stops past the limit.
int depthOf(const pugi::xml_document& document, int limit)
{
    int depth = 0;
    int deepest = 0;
    pugi::xml_node node = document.first_child();
    // The loop ends as soon as deepest passes limit, so a very deep tree is not walked to its end;
    // the result is then limit + 1.
    while (node && deepest <= limit) {
        if (node.first_child()) {
            node = node.first_child();
            deepest = std::max(deepest, ++depth);
            continue;
        }
        // Climbing past the root element reaches the document node and then a null node, which
        // ends the outer loop.
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (node)
            node = node.next_sibling();
    }
    return deepest;
}

} // namespace

void XmlPart::parse(const QByteArray& bytes, const QString& name)
{
    const PackageLimits limits;
    // The size is checked before parsing, so an oversized part is never loaded.
    if (bytes.size() > limits.maxXmlBytes)
        throw DocumentRefused(QStringLiteral("%1 holds %2 bytes of XML, more than %3")
                                  .arg(name)
                                  .arg(bytes.size())
                                  .arg(limits.maxXmlBytes));
    const pugi::xml_parse_result result =
        m_doc.load_buffer(bytes.constData(), size_t(bytes.size()), parseFlags);
    // A buffer that parses but has no root element declines just like malformed XML.
    if (!result || !m_doc.document_element())
        throw ComposeDeclined(QStringLiteral("%1: %2").arg(name, QString::fromUtf8(result.description())));
    if (depthOf(m_doc, limits.maxXmlDepth) > limits.maxXmlDepth) {
        // The tree is emptied before DocumentRefused is thrown, so the refused content is not
        // kept.
        m_doc.reset();
        throw DocumentRefused(
            QStringLiteral("%1 nests elements deeper than %2").arg(name).arg(limits.maxXmlDepth));
    }
}

QByteArray XmlPart::serialize() const
{
    ByteWriter writer;
    // The declaration is written here and format_no_declaration stops pugixml adding a second one.
    // format_raw adds no indentation, so text keeps the whitespace it was parsed with.
    writer.out = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    m_doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return writer.out;
}

void NamespaceScope::push(pugi::xml_node node)
{
    // A frame records how many bindings existed before this element; pop() unwinds back to that
    // count.
    m_frames.push_back(m_pushed.size());
    for (pugi::xml_attribute a : node.attributes()) {
        const char* name = a.name();
        const char* prefix = nullptr;
        // "xmlns:w" binds the prefix "w"; a bare "xmlns" binds the default namespace under the
        // empty prefix.
        if (std::strncmp(name, "xmlns:", 6) == 0)
            prefix = name + 6;
        else if (std::strcmp(name, "xmlns") == 0)
            prefix = "";
        if (!prefix)
            continue;
        // Each prefix maps to a stack of URIs whose back is the innermost binding, so a
        // redeclaration hides the outer one until it is popped.
        m_bound[prefix].emplace_back(a.value());
        m_pushed.emplace_back(prefix);
    }
}

void NamespaceScope::pop()
{
    // A pop without a matching push does nothing.
    if (m_frames.empty())
        return;
    const size_t start = m_frames.back();
    m_frames.pop_back();
    while (m_pushed.size() > start) {
        const auto bound = m_bound.find(m_pushed.back());
        bound->second.pop_back();
        // Empty stacks are erased, so uri() returns null again for a prefix that is no longer
        // declared.
        if (bound->second.empty())
            m_bound.erase(bound);
        m_pushed.pop_back();
    }
}

const std::string* NamespaceScope::uri(std::string_view prefix) const
{
    const auto bound = m_bound.find(prefix);
    // The pointer refers to storage inside the map, so it may be invalidated by the next push or
    // pop.
    return bound == m_bound.end() ? nullptr : &bound->second.back();
}

QString NamespaceScope::uri(const QString& prefix) const
{
    const std::string* found = uri(std::string_view(prefix.toStdString()));
    return found ? QString::fromStdString(*found) : QString();
}

bool declaresNamespaces(pugi::xml_node node)
{
    for (pugi::xml_attribute a : node.attributes()) {
        // Any attribute name that starts with "xmlns" counts, whether it is the default
        // declaration or a prefixed one.
        if (std::strncmp(a.name(), "xmlns", 5) == 0)
            return true;
    }
    return false;
}

std::string_view prefixView(const char* qualifiedName)
{
    const char* colon = std::strchr(qualifiedName, ':');
    // The name is split at its first colon: "w:p" gives "w" and "p"; a name with no colon has an
    // empty prefix and is all local name.
    return colon ? std::string_view(qualifiedName, size_t(colon - qualifiedName)) : std::string_view();
}

std::string_view localView(const char* qualifiedName)
{
    const char* colon = std::strchr(qualifiedName, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(qualifiedName);
}

QString prefixOf(const char* qualifiedName)
{
    const char* colon = std::strchr(qualifiedName, ':');
    return colon ? QString::fromUtf8(qualifiedName, colon - qualifiedName) : QString();
}

QString localOf(const char* qualifiedName)
{
    const char* colon = std::strchr(qualifiedName, ':');
    return QString::fromUtf8(colon ? colon + 1 : qualifiedName);
}

QString resolvePartName(const QString& sourcePart, const QString& target)
{
    // A leading slash means the target is taken from the package root: "/word/media/a.png" gives
    // "word/media/a.png". cleanPath folds "..": ("word/document.xml", "../customXml/item1.xml")
    // gives "customXml/item1.xml".
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1));
    const int slash = sourcePart.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : sourcePart.left(slash + 1);
    return QDir::cleanPath(folder + target);
}

void Relationships::parse(const ZipPackage& package, const QString& rootPart)
{
    const int slash = rootPart.lastIndexOf(u'/');
    // "word/document.xml" gives "word/_rels/document.xml.rels". An empty rootPart has no slash, so
    // it gives "_rels/.rels".
    m_path = rootPart.left(slash + 1) + QStringLiteral("_rels/") + rootPart.mid(slash + 1) +
             QStringLiteral(".rels");
    const QByteArray bytes = package.entry(m_path);
    // When there is no relationships part, an empty one is parsed instead, so find(), add() and
    // store() work as usual and store() creates the part.
    if (bytes.isNull())
        m_part.parse(
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>",
            m_path);
    else
        m_part.parse(bytes, m_path);
    m_byId.clear();
    m_next = 1;
    // m_next ends one above the highest numeric rId: with rId1 and rId7 it becomes 8. Ids such as
    // "rIdX" fail to convert and leave it unchanged.
    for (pugi::xml_node rel : m_part.root().children("Relationship")) {
        const pugi::xml_attribute idAttribute = rel.attribute("Id");
        if (!idAttribute)
            continue;
        const QString id = QString::fromUtf8(idAttribute.value());
        // For duplicate ids only the first one is indexed.
        if (!m_byId.contains(id))
            m_byId.insert(id, rel);
        if (!id.startsWith(QLatin1String("rId")))
            continue;
        // Numbers from INT_MAX on are passed over; add() still skips every id in use.
        bool ok = false;
        const qint64 n = id.mid(3).toLongLong(&ok);
        if (ok && n < INT_MAX)
            m_next = qMax(m_next, n + 1);
    }
}

void Relationships::store(ZipPackage& package) const
{
    package.setEntry(m_path, m_part.serialize());
}

pugi::xml_node Relationships::find(const QString& id) const
{
    return m_byId.value(id);
}

pugi::xml_node Relationships::findType(const char* type) const
{
    // Returns the first relationship of that type in document order.
    return m_part.root().find_child_by_attribute("Relationship", "Type", type);
}

QString Relationships::add(const char* type, const QString& target, bool external)
{
    QString id = QStringLiteral("rId%1").arg(m_next);
    // The loop steps past any id already indexed. The increment after it makes the next call start
    // after the id just used.
    while (m_byId.contains(id))
        id = QStringLiteral("rId%1").arg(++m_next);
    ++m_next;
    pugi::xml_node rel = m_part.root().append_child("Relationship");
    // pugixml copies the value, so the temporary UTF-8 buffer only needs to live for this
    // statement.
    rel.append_attribute("Id") = id.toUtf8().constData();
    rel.append_attribute("Type") = type;
    rel.append_attribute("Target") = target.toUtf8().constData();
    if (external)
        rel.append_attribute("TargetMode") = "External";
    m_byId.insert(id, rel);
    return id;
}

void ContentTypes::parse(const ZipPackage& package)
{
    const QByteArray bytes = package.entry(QStringLiteral("[Content_Types].xml"));
    // A missing [Content_Types].xml declines. A missing relationships part, by contrast, is
    // replaced with an empty one.
    if (bytes.isNull())
        throw ComposeDeclined(QStringLiteral("no [Content_Types].xml"));
    m_part.parse(bytes, QStringLiteral("[Content_Types].xml"));
    m_overrides.clear();
    m_defaults.clear();
    for (pugi::xml_node o : m_part.root().children("Override")) {
        // Keys are case-folded, so "/word/document.xml" and "/WORD/Document.XML" find the same
        // entry.
        const QString key = attr(o, "PartName").toCaseFolded();
        if (!m_overrides.contains(key))
            m_overrides.insert(key, attr(o, "ContentType"));
    }
    for (pugi::xml_node d : m_part.root().children("Default")) {
        const QString key = attr(d, "Extension").toCaseFolded();
        if (!m_defaults.contains(key))
            m_defaults.insert(key, attr(d, "ContentType"));
    }
}

void ContentTypes::store(ZipPackage& package) const
{
    package.setEntry(QStringLiteral("[Content_Types].xml"), m_part.serialize());
}

QString ContentTypes::of(const QString& partName) const
{
    // An Override for the full part name wins over a Default for its extension. For
    // "/word/media/image1.PNG" with no override, the extension "PNG" is folded to "png" and looked
    // up among the Defaults.
    if (const auto found = m_overrides.constFind(partName.toCaseFolded()); found != m_overrides.constEnd())
        return *found;
    // A name without a dot gives lastIndexOf -1, so the whole name is used as the extension.
    const QString extension = partName.mid(partName.lastIndexOf(u'.') + 1);
    return m_defaults.value(extension.toCaseFolded());
}

void ContentTypes::addOverride(const QString& partName, const QString& contentType)
{
    // Nothing is added when the name already resolves to this type, whether through an Override or
    // a Default.
    if (of(partName) == contentType)
        return;
    pugi::xml_node o = m_part.root().append_child("Override");
    o.append_attribute("PartName") = partName.toUtf8().constData();
    o.append_attribute("ContentType") = contentType.toUtf8().constData();
    const QString key = partName.toCaseFolded();
    if (!m_overrides.contains(key))
        m_overrides.insert(key, contentType);
}
