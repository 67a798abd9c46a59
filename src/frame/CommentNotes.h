#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QRect>
#include <QString>
#include <functional>

class QPainter;

// The comments (批注) of a document, shown beside its pages as Word shows them: when
// the engine paints for a client it leaves their margin empty and expects the client
// to draw them. Read from the engine's list of comments with their anchors.
class CommentNotes {
public:
    struct Note {
        QString author;
        QString text;
        QDateTime date;
        QRect anchor; // twips: the commented text, or the point of the comment
    };

    // The engine's answer to getCommandValues(".uno:ViewAnnotations"); nothing for
    // anything else.
    static QList<Note> parse(const QByteArray& json);

    void setNotes(QList<Note> notes) { m_notes = std::move(notes); }
    const QList<Note>& notes() const { return m_notes; }

    // Draws each note in the margin between left and right (twips; the engine widens the
    // document by it when there are comments), level with its anchor or below the one
    // before, never over another. toView maps twips to the view; zoom scales the text.
    // Nothing when the margin is too narrow to read.
    void paint(QPainter& painter, const std::function<QRect(const QRect&)>& toView, int left, int right,
               double zoom) const;

private:
    QList<Note> m_notes;
};
