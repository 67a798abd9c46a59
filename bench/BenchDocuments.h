/*
 * Builds a sample briefing through the frame and returns its bytes. It writes one style record and
 * one material record from the library database into work. It then opens the style, moves to the
 * 主单元格 mark, inserts the material there, saves the result as briefing.docx and closes the
 * document.
 */
#pragma once

#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/ProgramPaths.h"
#include "data/Recordset.h"
#include "frame/FramerControl.h"

#include <QFile>

// A two-page briefing: the first style with the first material inserted.
inline QByteArray twoPageBriefing(const ProgramPaths& program, const QString& work)
{
    Connection library(program.libraryDatabase());
    Recordset style(library);
    style.open({QStringLiteral("Select * From Template Where Tid=1"), {}});
    DocumentRecords::writeDocumentToFile(style, work + QStringLiteral("/style.docx"));
    Recordset material(library);
    material.open({QStringLiteral("Select * From Material Where Tid=2"), {}});
    DocumentRecords::writeDocumentToFile(material, work + QStringLiteral("/material.docx"));
    TFramerControl frame;
    frame.OpenDocument(work + QStringLiteral("/style.docx"));
    // With the mark found, the inserted material lands there instead of where the document begins.
    frame.FieldCommand(QStringLiteral("主单元格"), {}, QStringLiteral("::GETMARK::"));
    frame.InsertDocumentFile(work + QStringLiteral("/material.docx"), 0);
    frame.SaveDocumentAs(work + QStringLiteral("/briefing.docx"), 0);
    frame.CloseDocument();
    QFile file(work + QStringLiteral("/briefing.docx"));
    // If the file cannot be opened, readAll gives an empty array, and that is what is returned.
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}
