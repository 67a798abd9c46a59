/*
 * Reads and writes the XML parts of an OPC zip package. XmlPart loads bytes with pugixml and
 * serializes them back behind a fixed UTF-8 declaration. Relationships and ContentTypes wrap one
 * part's .rels part and [Content_Types].xml on top of XmlPart. NamespaceScope tracks prefix-to-URI
 * bindings while nested elements are walked: each scope copies its parent's bindings and adds the
 * node's own xmlns declarations. Parts are parsed from a ZipPackage and changed in memory, and the
 * package sees the changes only after store(); malformed XML or a missing content types entry
 * throws ComposeDeclined.
 */
#include "generation/DocxParts.h"

#include "generation/ComposeDeclined.h"
#include "generation/ZipPackage.h"

#include <QDir>
#include <cstring>
#include <sstream>

namespace {

// parse_ws_pcdata_single keeps whitespace-only text when it is the element's only child, so a text
// element holding one space keeps it instead of coming back empty.
constexpr unsigned parseFlags = pugi::parse_default | pugi::parse_ws_pcdata_single;

// Collects pugixml's output into one QByteArray; save may call write several times, and each call
// appends.
struct ByteWriter : pugi::xml_writer {
    QByteArray out;
    void write(const void* data, size_t size) override
    {
        out.append(static_cast<const char*>(data), qsizetype(size));
    }
};

} // namespace

void XmlPart::parse(const QByteArray& bytes, const QString& name)
{
    const pugi::xml_parse_result result =
        m_doc.load_buffer(bytes.constData(), size_t(bytes.size()), parseFlags);
    // Input that parses but holds no element is declined too; the message names the part and gives
    // pugixml's description.
    if (!result || !m_doc.document_element())
        throw ComposeDeclined(QStringLiteral("%1: %2").arg(name, QString::fromUtf8(result.description())));
}

QByteArray XmlPart::serialize() const
{
    ByteWriter writer;
    // The declaration is written by hand with standalone="yes", so save is told to write none of
    // its own; format_raw adds no indentation, which would otherwise become text inside elements.
    writer.out = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    m_doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return writer.out;
}

// The node's bindings go after the parent's, so a prefix redeclared here shadows the inherited one
// when uri() searches from the end; a default namespace is kept under the empty prefix.
NamespaceScope::NamespaceScope(const NamespaceScope& parent, pugi::xml_node node)
    : m_uris(parent.m_uris)
{
    for (pugi::xml_attribute a : node.attributes()) {
        const char* name = a.name();
        if (std::strncmp(name, "xmlns:", 6) == 0)
            m_uris.emplace_back(name + 6, a.value());
        else if (std::strcmp(name, "xmlns") == 0)
            m_uris.emplace_back(std::string(), a.value());
    }
}

const std::string* NamespaceScope::uri(std::string_view prefix) const
{
    // Searching from the back makes the innermost declaration win: root xmlns:a="X" and child
    // xmlns:a="Y" leave (a,X),(a,Y), and the lookup of "a" returns Y.
    for (auto it = m_uris.rbegin(); it != m_uris.rend(); ++it) {
        if (it->first == prefix)
            return &it->second;
    }
    // An undeclared prefix gives nullptr here and a null QString from the overload below.
    return nullptr;
}

QString NamespaceScope::uri(const QString& prefix) const
{
    const std::string* found = uri(std::string_view(prefix.toStdString()));
    return found ? QString::fromStdString(*found) : QString();
}

bool declaresNamespaces(pugi::xml_node node)
{
    for (pugi::xml_attribute a : node.attributes()) {
        // Matches the default declaration "xmlns" and prefixed ones such as "xmlns:w" alike.
        if (std::strncmp(a.name(), "xmlns", 5) == 0)
            return true;
    }
    return false;
}

std::string_view prefixView(const char* qualifiedName)
{
    // Only the first colon splits: "w:t" gives prefix "w" and local "t"; "t" gives an empty prefix
    // and local "t".
    const char* colon = std::strchr(qualifiedName, ':');
    // The view points into qualifiedName and is valid only as long as that string is.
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

// Relative targets resolve against the source part's folder: "word/document.xml" with
// "media/image1.png" gives "word/media/image1.png", and "../customXml/item1.xml" gives
// "customXml/item1.xml". A leading slash means the package root and is dropped so the result
// matches entry names.
QString resolvePartName(const QString& sourcePart, const QString& target)
{
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1));
    const int slash = sourcePart.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : sourcePart.left(slash + 1);
    return QDir::cleanPath(folder + target);
}

void Relationships::parse(const ZipPackage& package, const QString& rootPart)
{
    const int slash = rootPart.lastIndexOf(u'/');
    // "word/document.xml" gives "word/_rels/document.xml.rels"; with no slash, slash is -1, so
    // "document.xml" gives "_rels/document.xml.rels" and an empty rootPart gives "_rels/.rels".
    m_path = rootPart.left(slash + 1) + QStringLiteral("_rels/") + rootPart.mid(slash + 1) +
             QStringLiteral(".rels");
    const QByteArray bytes = package.entry(m_path);
    // A part without relationships starts from an empty Relationships element, so add() works and
    // store() creates the entry.
    if (bytes.isNull())
        m_part.parse(
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>",
            m_path);
    else
        m_part.parse(bytes, m_path);
}

void Relationships::store(ZipPackage& package) const
{
    package.setEntry(m_path, m_part.serialize());
}

pugi::xml_node Relationships::find(const QString& id) const
{
    // Returns the first Relationship with that exact Id, or an empty node, which tests false.
    return m_part.root().find_child_by_attribute("Relationship", "Id", id.toUtf8().constData());
}

pugi::xml_node Relationships::findType(const char* type) const
{
    return m_part.root().find_child_by_attribute("Relationship", "Type", type);
}

QString Relationships::add(const char* type, const QString& target, bool external)
{
    // The new Id continues after the highest rId number: rId1, rId7 and image3 give n = 8 and
    // "rId8". An Id whose suffix is not a number reads as 0 and leaves n alone.
    int n = 1;
    for (pugi::xml_node rel : m_part.root().children("Relationship")) {
        const QString id = attr(rel, "Id");
        if (id.startsWith(QLatin1String("rId")))
            n = qMax(n, id.mid(3).toInt() + 1);
    }
    QString id = QStringLiteral("rId%1").arg(n);
    // Steps on until no Relationship has this exact Id.
    while (find(id))
        id = QStringLiteral("rId%1").arg(++n);
    pugi::xml_node rel = m_part.root().append_child("Relationship");
    rel.append_attribute("Id") = id.toUtf8().constData();
    rel.append_attribute("Type") = type;
    rel.append_attribute("Target") = target.toUtf8().constData();
    // An external target is a URI, not a part name in the package.
    if (external)
        rel.append_attribute("TargetMode") = "External";
    return id;
}

void ContentTypes::parse(const ZipPackage& package)
{
    const QByteArray bytes = package.entry(QStringLiteral("[Content_Types].xml"));
    // Unlike a missing .rels part, which is created empty, a package without content types is
    // declined.
    if (bytes.isNull())
        throw ComposeDeclined(QStringLiteral("no [Content_Types].xml"));
    m_part.parse(bytes, QStringLiteral("[Content_Types].xml"));
}

void ContentTypes::store(ZipPackage& package) const
{
    package.setEntry(QStringLiteral("[Content_Types].xml"), m_part.serialize());
}

// An Override for the exact part name (case-insensitive) wins over a Default for its extension.
// With no dot, lastIndexOf gives -1 and the whole name is compared as the extension. Returns an
// empty QString when nothing matches.
QString ContentTypes::of(const QString& partName) const
{
    for (pugi::xml_node o : m_part.root().children("Override")) {
        if (attr(o, "PartName").compare(partName, Qt::CaseInsensitive) == 0)
            return attr(o, "ContentType");
    }
    const QString extension = partName.mid(partName.lastIndexOf(u'.') + 1);
    for (pugi::xml_node d : m_part.root().children("Default")) {
        if (attr(d, "Extension").compare(extension, Qt::CaseInsensitive) == 0)
            return attr(d, "ContentType");
    }
    return {};
}

void ContentTypes::addOverride(const QString& partName, const QString& contentType)
{
    // Nothing is added when the part already resolves to this type, by an Override or by a
    // Default, so no redundant Override appears.
    if (of(partName) == contentType)
        return;
    pugi::xml_node o = m_part.root().append_child("Override");
    o.append_attribute("PartName") = partName.toUtf8().constData();
    o.append_attribute("ContentType") = contentType.toUtf8().constData();
}
