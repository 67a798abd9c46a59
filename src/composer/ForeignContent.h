#pragma once

#include "composer/DocxParts.h"

#include <QSet>
#include <QString>
#include <set>

// Checks markup taken from one document before it goes into another: every element and
// attribute must be in a namespace the composer understands, or be ignorable (listed in
// mc:Ignorable), in which case it is dropped, as a consumer that does not know it would.
// Anything else declines. Records the root prefixes the content uses.
class ForeignContent {
public:
    // sourceRoot: the root element of the part the content comes from. allowed: the
    // namespace URIs whose elements may appear.
    ForeignContent(pugi::xml_node sourceRoot, std::vector<std::string> allowed);

    // Cleans node and its subtree in place, walking it without recursion. forbidden:
    // local names of the WordprocessingML namespace the composer does not handle.
    void clean(pugi::xml_node node, const std::set<std::string, std::less<>>& forbidden);
    // Declares the prefixes the cleaned content takes from its root on the target root;
    // declines when the target uses one of them for another namespace.
    void declareOn(pugi::xml_node targetRoot) const;

private:
    // Checks one element whose declarations are on top of scope.
    void cleanElement(pugi::xml_node node, const NamespaceScope& scope, bool free,
                      const std::set<std::string, std::less<>>& forbidden);
    void cleanAttributes(pugi::xml_node node, const NamespaceScope& scope, bool free);
    void use(std::string_view prefix, const NamespaceScope& scope);
    bool allowed(const std::string* uri) const;
    bool ignorable(const std::string* uri) const;

    NamespaceScope m_root;
    std::set<std::string, std::less<>> m_ignorable;
    std::vector<std::string> m_allowed;
    std::set<std::string, std::less<>> m_usedRootPrefixes;
    NamespaceScope m_scope;
    pugi::xml_node m_scopeParent;
};
