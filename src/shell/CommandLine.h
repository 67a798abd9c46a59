#pragma once

#include <QStringList>

// What the program is asked on its command line: "briefing [FILE.KXF …]", --help,
// --version. Qt's own options (-platform …) are taken out by QApplication before.
struct CommandLine {
    enum class Action { Run, Help, Version, Error };

    Action action = Action::Run;
    QStringList files; // the projects to open, absolute, in the order given
    QString text;      // the help text, or why the command line is wrong

    // arguments: with the program's name first; relative file names are taken from
    // currentFolder.
    static CommandLine parse(const QStringList& arguments, const QString& currentFolder);
    // True when the arguments ask only for --help or --version: answered without a
    // window, so without a display.
    static bool asksOnlyForText(const QStringList& arguments);
};
