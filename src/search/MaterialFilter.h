#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Which materials of a library tree a query keeps, by the content search's rules
// (SearchWords): a material matches when every word is in its name or its document's
// text. Texts are given as they are read (by a worker: BackgroundTexts); a material
// without one matches by name.
class MaterialFilter {
public:
    void setText(qint64 id, const QString& text);
    bool hasText(qint64 id) const { return m_texts.contains(id); }

    // An empty query (blanks only) keeps everything.
    void setQuery(const QString& query);
    bool isEmpty() const { return m_words.isEmpty(); }
    bool matches(qint64 id, const QString& name) const;

private:
    QStringList m_words;            // folded
    QHash<qint64, QString> m_texts; // folded
};
