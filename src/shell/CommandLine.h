#pragma once

#include <QStringList>

// What the program is asked on its command line: "briefing [FILE.KXF …]", --help,
// --version, and the actions that run without a window: --self-check, --export-pdf,
// --export-docx. Qt's own options (-platform …) are taken out by QApplication before.
struct CommandLine {
    enum class Action { Run, Help, Version, SelfCheck, ExportPdf, ExportDocx, Error };

    // How a run without a window ends; --help lists them.
    enum Status {
        Success = 0,
        SomeSkipped = 1,  // exported, but some briefings could not be and are listed
        WrongCommand = 2, // the command line is wrong
        Failed = 3,       // the check found a problem, or nothing could be exported
    };

    Action action = Action::Run;
    QStringList files; // the projects to open, absolute, in the order given
    QString text;      // the help text, or why the command line is wrong
    QString project;   // --export-pdf, --export-docx: the project file, absolute, or a server project's key
    QString target;    // --export-pdf: the PDF (empty: beside the project); --export-docx: the folder
    QString folder;    // --folder: the name of the index folder to export; empty for all

    // arguments: with the program's name first; relative file names are taken from
    // currentFolder.
    static CommandLine parse(const QStringList& arguments, const QString& currentFolder);
    // True when the arguments ask for an action without a window (so without a
    // display): --help, --version, --self-check, --export-pdf, --export-docx.
    static bool runsWithoutWindow(const QStringList& arguments);
    // The text --help prints.
    static QString helpText();
};
