// Automatic generation of 50 briefings from the bundled library into a fresh project,
// through the project window and its generation dialog. Prints briefings per second
// and the memory at start and end.
#include "BenchProgram.h"
#include "ResidentMemory.h"
#include "data/Connection.h"
#include "data/ProgramPaths.h"
#include "frame/FramerControl.h"
#include "generation/AutoJD.h"
#include "project/MDIChild.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>

namespace {

constexpr int briefings = 50;

// The library's materials, copied until there are 50, all ticked by the dialog below.
void growLibrary(const QString& library)
{
    Connection connection(library);
    connection.execute(
        {QStringLiteral("CREATE TEMP TABLE Originals AS SELECT * FROM Material WHERE Tid=2"), {}});
    connection.execute({QStringLiteral("DELETE FROM Material WHERE Tid=2"), {}});
    for (int round = 0; round < 4; ++round) {
        connection.execute({QStringLiteral("INSERT INTO Material (Pid, Name, Tid, OLE, IsSel) "
                                           "SELECT Pid, Name || ?, 2, OLE, 0 FROM Originals"),
                            {QStringLiteral(" %1").arg(round + 1)}});
    }
    connection.execute({QStringLiteral("DELETE FROM Material WHERE Tid=2 AND ID NOT IN "
                                       "(SELECT ID FROM Material WHERE Tid=2 ORDER BY ID LIMIT ?)"),
                        {briefings}});
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const ProgramPaths built(QStringLiteral(BRIEFING_PROGRAM_DIR));
    const ProgramPaths program = makeProgramFolder(dir.path());
    growLibrary(program.libraryDatabase());
    const QString project = dir.filePath(QStringLiteral("fresh.KXF"));
    QFile::copy(built.projectTemplate(), project);

    TFrmChild window(program);
    window.setWindowTitle(project);
    window.resize(1200, 800);
    QSignalSpy loaded(&window, &TFrmChild::loaded);
    window.show();
    loaded.wait(10000);

    GenerationTarget target{window.ADOConTemplet,
                            window.ADOConFile,
                            *window.FramerOffice,
                            *window.PanelImage,
                            [&] { window.ApplyProjectFields(); },
                            [&] { window.ReloadIndex(); },
                            program};
    TFrmAutoJD dialog(target, &window);
    QAbstractItemModel* materials = dialog.cxTreeMaterial->model();
    for (int category = 0; category < materials->rowCount(); ++category) {
        const QModelIndex parent = materials->index(category, 0);
        for (int row = 0; row < materials->rowCount(parent); ++row)
            materials->setData(materials->index(row, 0, parent), Qt::Checked, Qt::CheckStateRole);
    }
    // Start the engine first, so the figures are the generation's own.
    const QString empty = dir.filePath(QStringLiteral("empty.dat"));
    QFile(empty).open(QIODevice::WriteOnly);
    window.FramerOffice->OpenDocument(empty);
    window.FramerOffice->CloseDocument();
    const double before = residentMegabytes();
    QElapsedTimer timer;
    timer.start();
    dialog.BtnOKClick();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const int made = window.IndexQuery->Query()->recordCount() - window.cxDBTreeIndex->model()->rowCount();
    out << QStringLiteral("generated %1 briefings in %2 s: %3 per second\n")
               .arg(made)
               .arg(seconds, 0, 'f', 2)
               .arg(made / seconds, 0, 'f', 2);
    out << QStringLiteral("memory: %1 MB before, %2 MB after\n")
               .arg(before, 0, 'f', 1)
               .arg(residentMegabytes(), 0, 'f', 1);
    out << "targets: 4 per second or more, memory flat\n";
    window.closeAgreed();
    return 0;
}
