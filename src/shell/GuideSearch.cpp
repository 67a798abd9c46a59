/*
 * Loads every .html file of a folder once, when the object is made, into a list of pages holding
 * file name, title and visible text, and then answers each query from that list without reading
 * the disk again. The constructor takes a page's title through titleOf and its text through
 * plainText; titleOf also passes its result through plainText, which drops hidden blocks and tags
 * before decodeEntities turns entities into characters. find splits the query with wordsOf, keeps
 * only the pages that hold every word, and gives each one a count and an excerpt around the first
 * word.
 */
#include "shell/GuideSearch.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>

namespace {

// Example: with the first word of four letters at index 50, the excerpt starts at 20 and is 4 + 60
// = 64 characters long.
constexpr int excerptReach = 30; // characters either side of the first occurrence
// Files larger than this (4 MiB) are skipped by the constructor without being opened.
constexpr qint64 largestPage = 4 * 1024 * 1024;

// The entities a hand-written page uses: the named few and numeric ones.
QString decodeEntities(const QString& text)
{
    // Takes up to seven decimal digits, up to six hex digits, or a name of two to six letters; a
    // bare "&" or a form such as "&a;" is not matched and stays as written.
    static const QRegularExpression entity(
        QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,6});"));
    static const QHash<QString, QString> named{
        {QStringLiteral("lt"), QStringLiteral("<")},     {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("amp"), QStringLiteral("&")},    {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},   {QStringLiteral("nbsp"), QStringLiteral(" ")},
        {QStringLiteral("rsaquo"), QStringLiteral("›")}, {QStringLiteral("hellip"), QStringLiteral("…")},
    };
    QString out;
    qsizetype last = 0;
    // Copies the text between matches unchanged, so out is the input with each match replaced;
    // last is where the previous match ended.
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        const QString name = match.captured(1);
        QString decoded = match.captured(0);
        if (name.startsWith(u'#')) {
            bool ok = false;
            const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
            const uint code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            // Zero, a code above 0x10FFFF or a number that fails to parse leaves the entity as
            // written, because decoded starts as the whole match; "&#65;" becomes "A".
            if (ok && code > 0 && code <= 0x10FFFF) {
                const char32_t point = code;
                decoded = QString::fromUcs4(&point, 1);
            }
        } else {
            // Names are looked up in lower case, so "&AMP;" also becomes "&"; an unknown name
            // stays as written.
            decoded = named.value(name.toLower(), decoded);
        }
        out += decoded;
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace

GuideSearch::GuideSearch(const QString& folder)
{
    const QDir dir(folder);
    const QStringList files = dir.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        QFile in(dir.filePath(file));
        // The size is checked before opening; a file that cannot be opened is skipped without
        // notice.
        if (in.size() > largestPage || !in.open(QIODevice::ReadOnly))
            continue;
        // Read as UTF-8 whatever charset the page declares.
        const QString html = QString::fromUtf8(in.readAll());
        const QString title = titleOf(html);
        m_pages.append({file, title.isEmpty() ? file : title, plainText(html)});
    }
}

QString GuideSearch::titleOf(const QString& html)
{
    // The non-greedy match takes the first title only, and plainText then removes any inner tags
    // and decodes its entities.
    static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = title.match(html);
    return match.hasMatch() ? plainText(match.captured(1)) : QString();
}

QString GuideSearch::plainText(const QString& html)
{
    // The head (title, style sheet) is not part of what the page shows.
    static const QRegularExpression hidden(QStringLiteral("<(head|script|style)\\b.*?</\\1\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Hidden blocks go before the tags: once their tags became spaces, the style sheet and script
    // text would be left as words. The \1 makes a block end only at its own closing tag.
    QString text = html;
    text.remove(hidden);
    // A tag becomes a space rather than nothing, so "a<br>b" reads "a b", not "ab".
    text.replace(tag, QStringLiteral(" "));
    // Entities are decoded only after tags are gone, so "&lt;b&gt;" stays visible as "<b>" instead
    // of being removed as a tag.
    return decodeEntities(text).replace(space, QStringLiteral(" ")).trimmed();
}

QStringList GuideSearch::wordsOf(const QString& query)
{
    // simplified folds runs of white space, so "  a \t b " gives "a" and "b"; an empty or blank
    // query gives an empty list.
    return query.simplified().split(u' ', Qt::SkipEmptyParts);
}

QList<GuideSearch::Hit> GuideSearch::find(const QString& query) const
{
    const QStringList words = wordsOf(query);
    QList<Hit> hits;
    if (words.isEmpty())
        return hits;
    for (const Page& page : m_pages) {
        int count = 0;
        bool all = true;
        for (const QString& word : words) {
            // The loop stops at the first word a page lacks; otherwise count is the sum over all
            // words, for example 3 × "pdf" plus 2 × "导出" gives 5.
            const int here = int(page.text.count(word, Qt::CaseInsensitive));
            if (here == 0) {
                all = false;
                break;
            }
            count += here;
        }
        if (!all)
            continue;
        // The excerpt centres on the first query word only.
        const qsizetype first = page.text.indexOf(words.first(), 0, Qt::CaseInsensitive);
        const qsizetype from = std::max<qsizetype>(0, first - excerptReach);
        QString excerpt = page.text.mid(from, words.first().size() + 2 * excerptReach);
        // The ellipses show that the page goes on before or after the excerpt.
        if (from > 0)
            excerpt.prepend(QStringLiteral("…"));
        if (from + excerpt.size() < page.text.size())
            excerpt.append(QStringLiteral("…"));
        hits.append({page.file, page.title, count, excerpt});
    }
    // Stable, so pages with equal counts keep the file-name order the constructor read them in.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.count > b.count; });
    return hits;
}
