#pragma once

#include "composer/DocxParts.h"
#include "composer/ForeignContent.h"

#include <QHash>
#include <QSet>
#include <optional>

class NumberingMerger;

// Brings the styles the material uses into the briefing's styles part: a style that the
// style document defines the same way is shared; one it defines differently, or under
// the same name, comes along renamed; one it lacks comes along as it is.
class StyleMerger {
public:
    StyleMerger(const XmlPart& material, XmlPart& result, NumberingMerger& numbering);

    // The briefing's id of the material's style, its basedOn chain mapped first (walked,
    // not recursed). Declines for a style the material does not define.
    QString map(const QString& materialId);
    // The briefing's id of a style that came along as a copy.
    std::optional<QString> copied(const QString& materialId) const;
    // Next-paragraph and linked styles of the copies point at copies or go.
    void finish();

private:
    // Maps one style whose parent is mapped already.
    void mapOne(const QString& materialId);
    pugi::xml_node materialStyle(const QString& id) const;
    pugi::xml_node resultStyle(const QString& id) const;
    QByteArray definition(pugi::xml_node style) const;
    bool same(pugi::xml_node mine, pugi::xml_node theirs);

    const XmlPart& m_material;
    XmlPart& m_result;
    NumberingMerger& m_numbering;
    QHash<QString, QString> m_ids;
    QHash<QString, QString> m_copies;
    // By id, the first of each, as a search in document order finds them.
    QHash<QString, pugi::xml_node> m_materialStyles;
    QHash<QString, pugi::xml_node> m_resultStyles;
    QSet<QString> m_resultIds;
    QSet<QString> m_resultNames; // lower case: Word matches names without case
    // Per name, the number a renamed copy tries first: lower ones are taken.
    QHash<QString, int> m_nameSuffixes;
    QList<pugi::xml_node> m_copiedNodes;
    pugi::xml_node m_lastStyle;
    ForeignContent m_content;
};
