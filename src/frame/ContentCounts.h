#pragma once

// What a document's body holds, as the engine counts it: the body's paragraphs and its
// tables' cells, nested tables too; headers, footers and the notes' own text aside.
struct ContentCounts {
    // Paragraphs with something in them: text, a field, a note anchor, a picture.
    int paragraphs = 0;
    // Characters of plain text, spaces aside: field results and note labels are not
    // counted, since the engine recomputes them when a document is inserted or saved.
    int characters = 0;
    int tables = 0;
    // Pictures, drawings, frames and embedded objects, headers' included.
    int graphics = 0;
    int fields = 0;
    // Footnote and endnote anchors.
    int notes = 0;

    bool operator==(const ContentCounts&) const = default;
};
