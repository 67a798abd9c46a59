#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ZipPackage;

// Namespaces of WordprocessingML that the composer moves between documents.
namespace Ooxml {
inline constexpr const char* w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char* r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* wp = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
inline constexpr const char* a = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr const char* pic = "http://schemas.openxmlformats.org/drawingml/2006/picture";
inline constexpr const char* mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
inline constexpr const char* imageType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr const char* hyperlinkType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
inline constexpr const char* numberingType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering";
inline constexpr const char* stylesType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr const char* officeDocumentType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr const char* numberingContentType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml";
} // namespace Ooxml

// One XML part parsed with whitespace-only text kept (<w:t> </w:t> matters).
class XmlPart {
public:
    // Throws ComposeDeclined when the bytes are not well-formed XML, DocumentRefused when
    // they are larger or nest deeper than PackageLimits allows.
    void parse(const QByteArray& bytes, const QString& name);
    QByteArray serialize() const;
    pugi::xml_node root() const { return m_doc.document_element(); }
    pugi::xml_document& document() { return m_doc; }

private:
    pugi::xml_document m_doc;
};

// Namespace declarations in scope while a tree is walked: an element's declarations are
// pushed when it is entered and popped when it is left, later ones hiding earlier ones.
// Lookups cost the same however many declarations there are.
class NamespaceScope {
public:
    NamespaceScope() = default;
    // The declarations of one element (a part's root).
    explicit NamespaceScope(pugi::xml_node node) { push(node); }
    void push(pugi::xml_node node);
    // Drops the declarations of the element pushed last.
    void pop();
    // The URI of the prefix; null when it is not declared.
    const std::string* uri(std::string_view prefix) const;
    QString uri(const QString& prefix) const;
    bool declares(std::string_view prefix) const { return uri(prefix) != nullptr; }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::unordered_map<std::string, std::vector<std::string>, Hash, std::equal_to<>> m_bound;
    std::vector<std::string> m_pushed;
    std::vector<size_t> m_frames;
};

// Whether the element declares namespaces of its own.
bool declaresNamespaces(pugi::xml_node node);
std::string_view prefixView(const char* qualifiedName);
std::string_view localView(const char* qualifiedName);
QString prefixOf(const char* qualifiedName);
QString localOf(const char* qualifiedName);

// A package's relationships part (word/_rels/document.xml.rels and the like).
class Relationships {
public:
    void parse(const ZipPackage& package, const QString& rootPart);
    void store(ZipPackage& package) const;
    pugi::xml_node find(const QString& id) const;
    pugi::xml_node findType(const char* type) const;
    // Adds a relationship with a new id, which it returns.
    QString add(const char* type, const QString& target, bool external);

private:
    QString m_path;
    XmlPart m_part;
    QHash<QString, pugi::xml_node> m_byId; // the first of each id, as find() sees it
    qint64 m_next = 1;
};

// [Content_Types].xml.
class ContentTypes {
public:
    void parse(const ZipPackage& package);
    void store(ZipPackage& package) const;
    // The content type of a part name such as "/word/media/image1.png"; empty if none.
    QString of(const QString& partName) const;
    void addOverride(const QString& partName, const QString& contentType);

private:
    // Case-folded part names and extensions, the first of each.
    QHash<QString, QString> m_overrides;
    QHash<QString, QString> m_defaults;
    XmlPart m_part;
};

// A relationship target resolved against the folder of the part that refers to it:
// ("word/document.xml", "media/a.png") gives "word/media/a.png".
QString resolvePartName(const QString& sourcePart, const QString& target);

// UTF-8 of a node's attribute as a QString.
inline QString attr(pugi::xml_node node, const char* name)
{
    return QString::fromUtf8(node.attribute(name).value());
}
