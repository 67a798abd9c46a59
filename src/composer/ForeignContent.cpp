/*
 * Checks and trims markup copied from a source part before it joins another tree. The constructor
 * reads the source root's bindings and turns the prefixes in mc:Ignorable into namespace URIs.
 * clean() walks one subtree depth first: it removes comments, processing instructions and
 * ignorable elements from namespaces that are not allowed, drops ignorable attributes, and
 * declines anything else. Along the way it records each prefix that still resolves to the root's
 * own binding, and declareOn() adds those prefixes to the target root, so it belongs after the
 * last clean(). Between calls the ancestor scope of the last cleaned node's parent is kept, so
 * siblings cleaned one after another do not rebuild it.
 */
#include "composer/ForeignContent.h"

#include "composer/ComposeDeclined.h"

#include <QList>
#include <algorithm>
#include <cstring>

namespace {

// Elements are found by their usual prefixes: another prefix for a known namespace
// would hide them.
bool usualPrefix(std::string_view prefix, const std::string& uri)
{
    // A URI in this table must come with its usual prefix: "x" bound to the w namespace gives
    // false. A URI not in the table passes with any prefix.
    static const std::pair<const char*, const char*> usual[] = {
        {"w", Ooxml::w}, {"r", Ooxml::r}, {"wp", Ooxml::wp}, {"a", Ooxml::a}, {"pic", Ooxml::pic}};
    for (const auto& [name, namespaceUri] : usual) {
        if (uri == namespaceUri)
            return prefix == name;
    }
    return true;
}

QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

} // namespace

ForeignContent::ForeignContent(pugi::xml_node sourceRoot, std::vector<std::string> allowed)
    : m_root(sourceRoot)
    , m_allowed(std::move(allowed))
{
    // mc:Ignorable is read only when "mc" at the root is bound to the markup-compatibility
    // namespace. Each listed prefix is resolved at the root, and a prefix not declared there is
    // skipped.
    const std::string* mc = m_root.uri(std::string_view("mc"));
    if (mc && *mc == Ooxml::mc) {
        const QString ignorable = attr(sourceRoot, "mc:Ignorable");
        for (const QString& prefix : ignorable.split(u' ', Qt::SkipEmptyParts)) {
            if (const std::string* uri = m_root.uri(std::string_view(prefix.toStdString())))
                m_ignorable.insert(*uri);
        }
    }
}

bool ForeignContent::allowed(const std::string* uri) const
{
    // A null URI (an undeclared prefix, or no prefix and no default namespace) is never allowed.
    return uri && std::find(m_allowed.begin(), m_allowed.end(), *uri) != m_allowed.end();
}

bool ForeignContent::ignorable(const std::string* uri) const
{
    return uri && m_ignorable.find(*uri) != m_ignorable.end();
}

void ForeignContent::clean(pugi::xml_node node, const std::set<std::string, std::less<>>& forbidden)
{
    // The scope of the node's ancestors, for declarations on the way; kept for the next
    // node of the same parent, as blocks and copied definitions come one after another.
    if (node.parent() != m_scopeParent) {
        // Rebuilding starts from an empty scope. The element ancestors are collected from the root
        // down, so outer declarations are pushed first and inner ones hide them. The loop stops at
        // the document node.
        m_scopeParent = pugi::xml_node();
        m_scope = NamespaceScope();
        QList<pugi::xml_node> path;
        for (pugi::xml_node up = node.parent(); up && up.type() == pugi::node_element; up = up.parent())
            path.prepend(up);
        for (pugi::xml_node up : path)
            m_scope.push(up);
    }
    // Only a walk that ends leaves the scope as it found it.
    m_scopeParent = pugi::xml_node();
    NamespaceScope& scope = m_scope;

    // Depth first in document order, as the elements appear; each open element keeps
    // the child to look at next and whether its children are free.
    struct Open {
        pugi::xml_node node;
        pugi::xml_node next;
        bool childrenFree;
    };
    std::vector<Open> open;
    // Each element is checked before its children are looked at, so a decline is thrown before the
    // walk goes any deeper.
    const auto enter = [&](pugi::xml_node element, bool free) {
        cleanElement(element, scope, free, forbidden);
        // Extension lists hold what their consumers may skip; only references are checked.
        open.push_back({element, element.first_child(), free || localView(element.name()) == "extLst"});
    };
    // The node's own declarations are pushed first, because they may bind the prefix of its own
    // name.
    scope.push(node);
    enter(node, false);
    while (!open.empty()) {
        // top is taken by reference while enter() may push onto open; that only happens after
        // top's last use in this pass, so it is safe here.
        Open& top = open.back();
        const pugi::xml_node child = top.next;
        if (!child) {
            open.pop_back();
            // Leaving an element pops its frame. When the root of the walk closes, the scope holds
            // only the ancestors again.
            scope.pop();
            continue;
        }
        // The next sibling is saved before the child can be removed, so a removal does not cut the
        // walk short.
        top.next = child.next_sibling();
        if (child.type() == pugi::node_element) {
            scope.push(child);
            const std::string* childUri = scope.uri(prefixView(child.name()));
            // An ignorable element from a namespace that is not allowed is removed with its whole
            // subtree. Its declarations were pushed only so its prefix could be resolved, and they
            // are popped right away because it is never entered.
            if (ignorable(childUri) && !allowed(childUri)) {
                scope.pop();
                top.node.remove_child(child);
            } else {
                enter(child, top.childrenFree);
            }
        } else if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) {
            // Text and CDATA are kept; any other kind of non-element node is removed.
            top.node.remove_child(child); // comments, processing instructions
        }
    }
    // The parent is recorded only after a walk that completes, so a walk that threw forces the
    // next call to rebuild the scope.
    m_scopeParent = node.parent();
}

void ForeignContent::use(std::string_view prefix, const NamespaceScope& scope)
{
    // Declared at the root and not redeclared on the way: the target root must hold it.
    const std::string* atRoot = m_root.uri(prefix);
    const std::string* inScope = scope.uri(prefix);
    // The prefix is recorded only when the binding in effect is the same URI the source root gives
    // it.
    if (atRoot && inScope && *inScope == *atRoot) {
        // The heterogeneous find builds no string for a prefix that is already recorded.
        if (m_usedRootPrefixes.find(prefix) == m_usedRootPrefixes.end())
            m_usedRootPrefixes.emplace(prefix);
    }
}

void ForeignContent::cleanElement(pugi::xml_node node, const NamespaceScope& scope, bool free,
                                  const std::set<std::string, std::less<>>& forbidden)
{
    const std::string_view prefix = prefixView(node.name());
    const std::string* uri = scope.uri(prefix);
    // An undeclared non-empty prefix declines. An unprefixed name with no default namespace gets a
    // null URI and then fails allowed() unless it is free.
    if (!uri && !prefix.empty())
        throw ComposeDeclined(QStringLiteral("undeclared prefix %1").arg(text(prefix)));
    // Free elements, those under an extLst, skip the namespace and forbidden checks but still go
    // through the prefix checks.
    if (!free) {
        const bool isW = uri && *uri == Ooxml::w;
        // Forbidden local names apply only in the w namespace; for example, NumberingMerger passes
        // "numStyleLink".
        if (!allowed(uri) || (isW && forbidden.find(localView(node.name())) != forbidden.end()))
            throw ComposeDeclined(
                QStringLiteral("element %1 not handled").arg(QString::fromUtf8(node.name())));
    }
    if (uri && !usualPrefix(prefix, *uri))
        throw ComposeDeclined(QStringLiteral("unusual prefix %1").arg(text(prefix)));
    use(prefix, scope);
    cleanAttributes(node, scope, free);
}

void ForeignContent::cleanAttributes(pugi::xml_node node, const NamespaceScope& scope, bool free)
{
    bool dropSome = false;
    // drop runs parallel to the attribute order, so the second pass can match each attribute by
    // its index.
    std::vector<bool> drop;
    for (pugi::xml_attribute a : node.attributes()) {
        drop.push_back(false);
        const char* name = a.name();
        const std::string_view attributePrefix = prefixView(name);
        // Unprefixed attributes, xml: attributes and namespace declarations pass without checks.
        if (attributePrefix.empty() || attributePrefix == "xmlns" || attributePrefix == "xml" ||
            std::strcmp(name, "xmlns") == 0)
            continue;
        const std::string* attributeUri = scope.uri(attributePrefix);
        if (!attributeUri)
            throw ComposeDeclined(QStringLiteral("undeclared prefix %1").arg(text(attributePrefix)));
        if (!usualPrefix(attributePrefix, *attributeUri))
            throw ComposeDeclined(QStringLiteral("unusual prefix %1").arg(text(attributePrefix)));
        // w and r attributes are always known, as are those in allowed namespaces. Under an extLst
        // any non-ignorable attribute is kept. An ignorable one is dropped either way: a
        // w14:paraId whose namespace is listed in mc:Ignorable and is not allowed is removed.
        const bool known = *attributeUri == Ooxml::w || *attributeUri == Ooxml::r || allowed(attributeUri);
        if (known || (free && !ignorable(attributeUri)))
            use(attributePrefix, scope);
        else if (ignorable(attributeUri))
            drop.back() = dropSome = true;
        else
            throw ComposeDeclined(QStringLiteral("attribute %1 not handled").arg(QString::fromUtf8(name)));
    }
    if (!dropSome)
        return;
    // pugixml's removal of one attribute walks the list before it; rebuilding the list
    // keeps many removals linear.
    std::vector<std::pair<std::string, std::string>> kept;
    size_t i = 0;
    for (pugi::xml_attribute a : node.attributes()) {
        if (!drop[i++])
            kept.emplace_back(a.name(), a.value());
    }
    node.remove_attributes();
    for (const auto& [name, value] : kept)
        node.append_attribute(name.c_str()) = value.c_str();
}

void ForeignContent::declareOn(pugi::xml_node targetRoot) const
{
    // Only the declarations on the target root element itself are consulted.
    const NamespaceScope target(targetRoot);
    for (const std::string& prefix : m_usedRootPrefixes) {
        // The default namespace and the predefined xml prefix are never added.
        if (prefix.empty() || prefix == "xml")
            continue;
        // uri cannot be null here, because use() records a prefix only when the source root binds
        // it.
        const std::string* uri = m_root.uri(prefix);
        const std::string* theirs = target.uri(prefix);
        // A missing binding is added. The same binding passes, and a different URI under the same
        // prefix declines.
        if (!theirs)
            targetRoot.append_attribute(("xmlns:" + prefix).c_str()) = uri->c_str();
        else if (*theirs != *uri)
            throw ComposeDeclined(
                QStringLiteral("prefix %1 means another namespace").arg(QString::fromStdString(prefix)));
    }
}
