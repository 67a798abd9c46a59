#pragma once

#include "generation/DocxParts.h"

#include <QSet>
#include <QString>

// Checks markup taken from one document before it goes into another: every element and
// attribute must be in a namespace the composer understands, or be ignorable (listed in
// mc:Ignorable), in which case it is dropped, as a consumer that does not know it would.
// Anything else declines. Records the root prefixes the content uses.
class ForeignContent {
public:
    // sourceRoot: the root element of the part the content comes from. allowed: the
    // namespace URIs whose elements may appear.
    ForeignContent(pugi::xml_node sourceRoot, QSet<QString> allowed);

    // Cleans node and its subtree in place. forbidden: local names of the
    // WordprocessingML namespace the composer does not handle.
    void clean(pugi::xml_node node, const QSet<QString>& forbidden);
    // Declares the prefixes the cleaned content takes from its root on the target root;
    // declines when the target uses one of them for another namespace.
    void declareOn(pugi::xml_node targetRoot) const;

    // The namespace of a qualified name at the root of the source part.
    QString rootUri(const char* qualifiedName) const { return m_root.uri(prefixOf(qualifiedName)); }

private:
    void clean(pugi::xml_node node, const NamespaceScope& scope, bool free, const QSet<QString>& forbidden);
    void use(const QString& prefix, const NamespaceScope& scope);

    NamespaceScope m_root;
    QSet<QString> m_ignorable;
    QSet<QString> m_allowed;
    QSet<QString> m_usedRootPrefixes;
};
