#pragma once

#include "composer/DocxParts.h"
#include "composer/ForeignContent.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <optional>

// Brings the material's lists into the briefing's numbering part: each list instance
// the material uses is copied with its abstract definition under new numbers, so the
// material's lists keep their own counting next to the style's.
class NumberingMerger {
public:
    // material may be null (a material without numbering part).
    NumberingMerger(const XmlPart* material, XmlPart& result);

    // The briefing's number of the material's list instance; 0 stays 0. Declines for
    // an instance the material does not define, or when numbers would pass INT_MAX.
    int map(int materialNumId);
    // Whether a material instance and a briefing instance define the same list.
    bool sameDefinition(int materialNumId, int resultNumId) const;
    // Level styles of the copied definitions: kept when the style came along as a copy
    // (given its new id), dropped otherwise.
    void finish(const std::function<std::optional<QString>(const QString&)>& copiedStyle);
    bool changed() const { return !m_numIds.isEmpty(); }

private:
    // A part's list instances and abstract definitions by their id attribute as written,
    // the first of each, as a search in document order finds them.
    struct Index {
        QHash<QByteArray, pugi::xml_node> nums;
        QHash<QByteArray, pugi::xml_node> abstracts;
        void add(pugi::xml_node root);
    };
    pugi::xml_node materialNum(int numId) const;
    static pugi::xml_node abstractOf(const Index& index, pugi::xml_node num);
    static QByteArray definition(pugi::xml_node abstract, pugi::xml_node num);

    const XmlPart* m_material;
    XmlPart& m_result;
    Index m_materialIndex;
    Index m_resultIndex;
    QHash<int, int> m_numIds;
    QHash<int, int> m_abstractIds;
    QList<pugi::xml_node> m_copiedAbstracts;
    // Where copies go: abstract definitions before the first instance, instances before
    // the cleanup marker (found once; looking again would cost a walk per list).
    pugi::xml_node m_firstNum;
    pugi::xml_node m_cleanup;
    qint64 m_nextNum = 1;
    qint64 m_nextAbstract = 0;
    QSet<QString> m_nsids;
    std::optional<ForeignContent> m_content;
};
