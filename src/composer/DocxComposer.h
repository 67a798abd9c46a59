#pragma once

#include "composer/BriefingFields.h"
#include "composer/ComposeDeclined.h"
#include "composer/DocumentRefused.h"
#include "composer/ZipPackage.h"

#include <QByteArray>

// Makes a briefing's .docx from a style's and a material's .docx without the document
// engine: the material's body goes where the style's bookmark 主单元格 is (also inside a
// table cell) as whole paragraphs and tables, or without that bookmark at the start of
// the body, the style's own text kept apart; its section properties, headers and footers
// stay behind. The styles, lists, pictures and hyperlinks the body uses come along.
// Whatever it does not handle (footnotes, comments, fields, embedded objects, shapes,
// tracked changes, a material that is not a .docx) makes it throw ComposeDeclined, so
// the engine makes that briefing instead. A style or material beyond PackageLimits, or
// one that exhausts memory, throws DocumentRefused; no other exception leaves it. Holds
// no engine and no widget; one object may be used from one thread at a time, separate
// objects from several threads.
class DocxComposer {
public:
    // Reads the style. Throws ComposeDeclined when it is not a .docx it can compose into,
    // DocumentRefused when it is beyond the limits.
    explicit DocxComposer(const QByteArray& style);

    // The briefing's .docx bytes, the values written into their bookmarks.
    QByteArray compose(const QByteArray& material, const BriefingFields& fields) const;

    // Writes values into the bookmarks of a .docx as FieldCommand " " does: the value
    // replaces what the bookmark holds and the bookmark stays around it, so writing
    // twice leaves one copy. A name without a bookmark is passed over.
    static QByteArray writeFields(const QByteArray& docx, const BriefingFields& fields);

private:
    ZipPackage m_style;
};
