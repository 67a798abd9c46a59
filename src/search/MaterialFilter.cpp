/*
 * Folds each text once when it arrives and each query word once per query, so every matches call
 * folds only the name before asking SearchWords.
 */
#include "search/MaterialFilter.h"

#include "search/SearchWords.h"

void MaterialFilter::setText(qint64 id, const QString& text)
{
    m_texts.insert(id, SearchWords::fold(text));
}

void MaterialFilter::setQuery(const QString& query)
{
    m_words.clear();
    for (const QString& word : SearchWords::split(query))
        m_words << SearchWords::fold(word);
}

bool MaterialFilter::matches(qint64 id, const QString& name) const
{
    return SearchWords::allIn(m_words, SearchWords::fold(name), m_texts.value(id));
}
