/*
 * parse reads the engine's "comments" array into Notes and sorts them from top to bottom, then
 * left to right, by anchor. paint stacks one box per note in a strip of the margin. Each box
 * starts level with its anchor in the view, or just below the previous box when that one reaches
 * lower. Every note's height comes from its heading line plus its text wrapped to the strip's
 * width.
 */
#include "frame/CommentNotes.h"

#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <algorithm>
#include <limits>

namespace {

// "x, y, width, height" in twips; the first rectangle when there are several.
QRect rectangleOf(const QString& text)
{
    // Only the first ";"-separated rectangle is used. Anything other than four comma-separated
    // fields gives a null QRect, which sorts at the top. Example: "100, 200, 50, 20;300,0,1,1"
    // gives QRect(100, 200, 50, 20).
    const QStringList numbers = text.section(u';', 0, 0).split(u',');
    if (numbers.size() != 4)
        return {};
    return QRect(numbers[0].trimmed().toInt(), numbers[1].trimmed().toInt(), numbers[2].trimmed().toInt(),
                 numbers[3].trimmed().toInt());
}

constexpr int minimumMargin = 600; // twips: narrower than this nothing can be read

} // namespace

QList<CommentNotes::Note> CommentNotes::parse(const QByteArray& json)
{
    QList<Note> notes;
    // JSON that does not parse, or has no "comments" array, yields an empty array and so no notes.
    const QJsonArray comments =
        QJsonDocument::fromJson(json).object().value(QStringLiteral("comments")).toArray();
    for (const QJsonValue& value : comments) {
        const QJsonObject comment = value.toObject();
        Note note;
        note.author = comment.value(QStringLiteral("author")).toString();
        note.text = comment.value(QStringLiteral("text")).toString();
        // A date that does not parse is invalid, and paint then heads the note with the author
        // alone.
        note.date = QDateTime::fromString(comment.value(QStringLiteral("dateTime")).toString(), Qt::ISODate);
        note.anchor = rectangleOf(comment.value(QStringLiteral("anchorPos")).toString());
        notes.append(note);
    }
    // A stable sort keeps notes with the same anchor in the engine's order.
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
        return a.anchor.y() != b.anchor.y() ? a.anchor.y() < b.anchor.y() : a.anchor.x() < b.anchor.x();
    });
    return notes;
}

void CommentNotes::paint(QPainter& painter, const std::function<QRect(const QRect&)>& toView, int left,
                         int right, double zoom) const
{
    if (m_notes.isEmpty() || right - left < minimumMargin)
        return;
    // The engine's margin ends a little short of the document's width.
    const int gap = 120; // twips
    // Only the horizontal extent of this rectangle matters. Example: left 10000 and right 14000
    // give a strip from 10120 twips, 3520 twips wide, mapped to view pixels.
    const QRect margin = toView(QRect(left + gap, 0, right - left - 4 * gap, 1));
    // Padding is 4 px at zoom 1 and never less than 2.
    const int padding = qMax(2, int(4 * zoom));
    QFont textFont = painter.font();
    // Text is 9 pt at zoom 1 and never smaller than 5 pt.
    textFont.setPointSizeF(qMax(5.0, 9.0 * zoom));
    QFont authorFont = textFont;
    authorFont.setBold(true);
    const QFontMetrics textMetrics(textFont);
    const QFontMetrics authorMetrics(authorFont);
    const int textWidth = margin.width() - 2 * padding;
    // A strip fewer than about four average characters wide draws nothing.
    if (textWidth < textMetrics.averageCharWidth() * 4)
        return;

    painter.save();
    // Starting at the lowest int means the first note is placed at its anchor; adding the small
    // padding to it cannot overflow.
    int below = std::numeric_limits<int>::min();
    for (const Note& note : m_notes) {
        const QString heading = note.date.isValid() ? note.author + QStringLiteral("  ") +
                                                          note.date.toString(QStringLiteral("M月d日 HH:mm"))
                                                    : note.author;
        const QRect text =
            textMetrics.boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWordWrap, note.text);
        const int height = 2 * padding + authorMetrics.height() + text.height();
        // Example: if the previous box ends at 300 with padding 4 and this anchor maps to 280, the
        // box starts at 304.
        const int top = std::max(toView(note.anchor).top(), below + padding);
        const QRect box(margin.left(), top, margin.width(), height);
        below = box.bottom();
        painter.setPen(QColor(214, 182, 60));
        painter.setBrush(QColor(255, 249, 196));
        painter.drawRect(box);
        painter.setPen(Qt::black);
        painter.setFont(authorFont);
        painter.drawText(box.adjusted(padding, padding, -padding, 0), Qt::AlignLeft | Qt::AlignTop,
                         authorMetrics.elidedText(heading, Qt::ElideRight, textWidth));
        painter.setFont(textFont);
        painter.drawText(QRect(box.left() + padding, box.top() + padding + authorMetrics.height(), textWidth,
                               text.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, note.text);
    }
    // Restores the pen, brush and font the caller had before paint changed them.
    painter.restore();
}
