/*
 * Pulls plain text out of a .docx package. It checks for a zip signature, then reads
 * word/document.xml, then every header and footer part in name order, all into one QString capped
 * at DocxText::maxChars. PartText walks each part iteratively and resolves prefixes through a
 * namespace scope, so only WordprocessingML elements count. Text inside w:t is kept, w:tab becomes
 * a tab, w:br and w:cr a newline, and each w:p ends in a newline. A broken main part or any
 * exception gives no text at all. A margin part that fails is skipped instead.
 */
#include "search/DocxText.h"

#include "composer/ComposeDeclined.h"
#include "composer/DocxParts.h"
#include "composer/ZipPackage.h"

#include <QRegularExpression>
#include <algorithm>
#include <pugixml.hpp>

namespace {

constexpr std::string_view wordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// The text of one WordprocessingML part, walked in document order without recursion as
// a reader of start and end tags sees it. Whitespace-only text counts (<w:t> </w:t>).
class PartText {
public:
    explicit PartText(QString& out)
        : m_out(out)
    {
    }

    // False when the XML is broken or too large to parse.
    bool append(const QByteArray& xml)
    {
        // Checked before parsing, so an oversized part is never loaded.
        if (xml.size() > PackageLimits().maxXmlBytes)
            return false;
        pugi::xml_document document;
        // parse_ws_pcdata keeps whitespace-only text nodes, which would otherwise be dropped.
        if (!document.load_buffer(xml.constData(), size_t(xml.size()),
                                  pugi::parse_default | pugi::parse_ws_pcdata))
            return false;
        // Goes down to the first child where there is one. Otherwise it leaves the node and climbs
        // until an ancestor has a next sibling, leaving each element on the way. The walk ends
        // when it climbs past the document node, whose parent is null.
        pugi::xml_node node = document.first_child();
        while (node && !full()) {
            enter(node);
            if (node.type() == pugi::node_element && node.first_child()) {
                node = node.first_child();
                continue;
            }
            leave(node);
            while (node && !node.next_sibling()) {
                node = node.parent();
                if (node.type() == pugi::node_element)
                    leave(node);
            }
            if (node)
                node = node.next_sibling();
        }
        // The last text node appended can overshoot the cap; this cuts the text back to exactly
        // maxChars.
        if (full())
            m_out.truncate(DocxText::maxChars);
        return true;
    }

    bool full() const { return m_out.size() >= DocxText::maxChars; }

private:
    bool isWord(pugi::xml_node element) const
    {
        // The prefix is looked up against the declarations in scope, so any prefix bound to the
        // namespace counts, not only w.
        const std::string* uri = m_scope.uri(prefixView(element.name()));
        return uri && *uri == wordNamespace;
    }

    void enter(pugi::xml_node node)
    {
        // Text and CDATA count only between a word t start and end; text elsewhere is ignored.
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            if (m_inText)
                m_out += QString::fromUtf8(node.value());
            return;
        }
        if (node.type() != pugi::node_element)
            return;
        // Pushed before the namespace test, so the element's own xmlns declarations apply to its
        // name.
        m_scope.push(node);
        if (!isWord(node))
            return;
        const std::string_view name = localView(node.name());
        if (name == "t")
            m_inText = true;
        else if (name == "tab")
            m_out += QLatin1Char('\t');
        else if (name == "br" || name == "cr")
            m_out += QLatin1Char('\n');
    }

    void leave(pugi::xml_node node)
    {
        if (node.type() != pugi::node_element)
            return;
        if (isWord(node)) {
            const std::string_view name = localView(node.name());
            if (name == "t")
                m_inText = false;
            else if (name == "p")
                m_out += QLatin1Char('\n');
        }
        // Popped for every element, Word or not, to match the push in enter().
        m_scope.pop();
    }

    QString& m_out;
    NamespaceScope m_scope;
    bool m_inText = false;
};

std::optional<QString> readText(const QByteArray& docx)
{
    ZipReader zip(docx);
    const qint64 body = zip.indexOf(QStringLiteral("word/document.xml"));
    // Without the main part there is no text at all.
    if (body < 0)
        return std::nullopt;
    QString text;
    // The main part decides the result; a margin part that fails to parse is ignored further on.
    if (!PartText(text).append(zip.read(body)))
        return std::nullopt;
    // Headers and footers carry the overview table in many styles.
    static const QRegularExpression marginPart(QStringLiteral("^word/(header|footer)\\d*\\.xml$"));
    QList<std::pair<QString, qint64>> margins;
    for (qint64 i = 0; i < zip.count(); ++i) {
        const QString name = zip.name(i);
        if (marginPart.match(name).hasMatch())
            margins.append({name, i});
    }
    // Ordered by plain string comparison, so footer1.xml comes before header1.xml, and
    // header10.xml before header2.xml.
    std::stable_sort(margins.begin(), margins.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, index] : margins) {
        if (text.size() >= DocxText::maxChars)
            break;
        try {
            // The result of append is not checked; a broken margin part adds nothing.
            PartText(text).append(zip.read(index));
        } catch (const ComposeDeclined&) {
            // An unreadable header leaves the rest to find.
        }
    }
    return text;
}

} // namespace

bool DocxText::isZipPackage(const QByteArray& document)
{
    // The four bytes a zip local file header starts with.
    return document.startsWith("PK\x03\x04");
}

std::optional<QString> DocxText::extract(const QByteArray& docx)
{
    if (!isZipPackage(docx))
        return std::nullopt;
    // Anything that gets past the signature check but fails while reading ends here as no text.
    try {
        return readText(docx);
    } catch (const std::exception&) {
        // Not a zip, beyond the limits, or out of memory: no text to index.
        return std::nullopt;
    }
}
