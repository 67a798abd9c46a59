/*
 * Checks markup copied from one part before it goes into another. The constructor records the
 * source root's namespace bindings and the URIs of the prefixes in mc:Ignorable. clean() walks a
 * subtree with a scope rebuilt from its source ancestors, declines on undeclared prefixes and on
 * namespaces that are not allowed, removes ignorable elements and attributes as well as comments
 * and processing instructions, and notes the root prefixes the content relies on. declareOn() then
 * copies those declarations to the target root, so it belongs after every clean() of content bound
 * for that root.
 */
#include "generation/ForeignContent.h"

#include "generation/ComposeDeclined.h"

#include <QList>

ForeignContent::ForeignContent(pugi::xml_node sourceRoot, QSet<QString> allowed)
    : m_root(NamespaceScope(), sourceRoot)
    , m_allowed(std::move(allowed))
{
    // mc:Ignorable counts only when the root binds mc to the markup compatibility namespace;
    // otherwise nothing is ignorable.
    const QString ignorable = m_root.uri(QStringLiteral("mc")) == QLatin1String(Ooxml::mc)
                                  ? attr(sourceRoot, "mc:Ignorable")
                                  : QString();
    for (const QString& prefix : ignorable.split(u' ', Qt::SkipEmptyParts))
        m_ignorable.insert(m_root.uri(prefix));
    m_ignorable.remove(QString());
}

void ForeignContent::clean(pugi::xml_node node, const QSet<QString>& forbidden)
{
    // The scope of the node's ancestors in the source, for declarations on the way.
    QList<pugi::xml_node> path;
    // Ancestors are collected root first, so each scope nests inside the previous one. The walk
    // stops at the document node; the node's own declarations are added by the private clean.
    for (pugi::xml_node up = node.parent(); up && up.type() == pugi::node_element; up = up.parent())
        path.prepend(up);
    NamespaceScope scope;
    for (pugi::xml_node up : path)
        scope = NamespaceScope(scope, up);
    clean(node, scope, false, forbidden);
}

void ForeignContent::use(const QString& prefix, const NamespaceScope& scope)
{
    // Declared at the root and not redeclared on the way: the target root must hold it.
    if (m_root.declares(prefix) && scope.uri(prefix) == m_root.uri(prefix))
        m_usedRootPrefixes.insert(prefix);
}

void ForeignContent::clean(pugi::xml_node node, const NamespaceScope& parentScope, bool free,
                           const QSet<QString>& forbidden)
{
    const NamespaceScope scope(parentScope, node);
    const QString prefix = prefixOf(node.name());
    const QString uri = scope.uri(prefix);
    if (uri.isEmpty() && !prefix.isEmpty())
        throw ComposeDeclined(QStringLiteral("undeclared prefix %1").arg(prefix));
    // Inside an extension list (free) element namespaces are not checked; prefixes must still
    // resolve.
    if (!free) {
        if (!m_allowed.contains(uri))
            throw ComposeDeclined(
                QStringLiteral("element %1 not handled").arg(QString::fromUtf8(node.name())));
        // forbidden applies only to WordprocessingML local names; other allowed namespaces pass
        // whatever their local names.
        if (uri == QLatin1String(Ooxml::w) && forbidden.contains(localOf(node.name())))
            throw ComposeDeclined(
                QStringLiteral("element %1 not handled").arg(QString::fromUtf8(node.name())));
    }
    use(prefix, scope);

    // next is taken before a may be removed, since removal invalidates it; the child loop below
    // does the same.
    for (pugi::xml_attribute a = node.first_attribute(); a;) {
        const pugi::xml_attribute next = a.next_attribute();
        const char* name = a.name();
        const QString attributePrefix = prefixOf(name);
        // Unprefixed attributes, namespace declarations and xml: attributes pass unchecked.
        if (attributePrefix.isEmpty() || attributePrefix == QLatin1String("xmlns") ||
            attributePrefix == QLatin1String("xml") || std::strcmp(name, "xmlns") == 0) {
            a = next;
            continue;
        }
        const QString attributeUri = scope.uri(attributePrefix);
        if (attributeUri.isEmpty())
            throw ComposeDeclined(QStringLiteral("undeclared prefix %1").arg(attributePrefix));
        // WordprocessingML and relationship attributes are accepted on any element, even when
        // those namespaces are not in m_allowed.
        const bool known = attributeUri == QLatin1String(Ooxml::w) ||
                           attributeUri == QLatin1String(Ooxml::r) || m_allowed.contains(attributeUri);
        // Known namespaces are kept; in free content anything not ignorable is kept too; ignorable
        // ones are removed; anything else declines. So inside extLst an attribute of an
        // mc:Ignorable namespace is dropped and an unlisted one stays.
        if (known || (free && !m_ignorable.contains(attributeUri)))
            use(attributePrefix, scope);
        else if (m_ignorable.contains(attributeUri))
            node.remove_attribute(a);
        else
            throw ComposeDeclined(QStringLiteral("attribute %1 not handled").arg(QString::fromUtf8(name)));
        a = next;
    }

    // Extension lists hold what their consumers may skip; only references are checked.
    const bool childrenFree = free || localOf(node.name()) == QLatin1String("extLst");
    for (pugi::xml_node child = node.first_child(); child;) {
        const pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_element) {
            // The child's own declarations count, since a child may declare the prefix it uses.
            const QString childUri = NamespaceScope(scope, child).uri(prefixOf(child.name()));
            // An ignorable namespace that is also allowed is kept and checked like any other.
            if (m_ignorable.contains(childUri) && !m_allowed.contains(childUri))
                node.remove_child(child);
            else
                clean(child, scope, childrenFree, forbidden);
        } else if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) {
            node.remove_child(child); // comments, processing instructions
        }
        child = next;
    }
}

void ForeignContent::declareOn(pugi::xml_node targetRoot) const
{
    const NamespaceScope target(NamespaceScope(), targetRoot);
    for (const QString& prefix : m_usedRootPrefixes) {
        // The default namespace and the xml prefix are never declared on the target.
        if (prefix.isEmpty() || prefix == QLatin1String("xml"))
            continue;
        const QString uri = m_root.uri(prefix);
        if (!target.declares(prefix)) {
            // A prefix the target already binds to the same URI needs nothing.
            targetRoot.append_attribute(("xmlns:" + prefix).toUtf8().constData()) = uri.toUtf8().constData();
        } else if (target.uri(prefix) != uri) {
            throw ComposeDeclined(QStringLiteral("prefix %1 means another namespace").arg(prefix));
        }
    }
}
