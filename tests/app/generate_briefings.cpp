// Generates briefings through a real project window, as a person does from 自动生成交底,
// and holds still after the first briefing is stored, so that a test can kill it there.
//
// Usage: generate_briefings PROGRAM_FOLDER PROJECT STYLE MATERIAL...
// Prints "journals PATH" (where run journals go), "stored N" after each stored briefing
// (then waits for a line on standard input) and "ended" when the dialog has closed.
#include "generation/AutoJD.h"
#include "generation/GenerationJournal.h"
#include "project/MDIChild.h"
#include "support/EngineForTests.h"
#include "support/ScriptedPrompter.h"

#include <QApplication>
#include <QComboBox>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

namespace {

void tick(QAbstractItemModel* model, const QStringList& names, const QModelIndex& parent = {})
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex node = model->index(row, 0, parent);
        if (names.contains(node.data().toString()))
            model->setData(node, Qt::Checked, Qt::CheckStateRole);
        tick(model, names, node);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 5) {
        std::fputs("usage: generate_briefings PROGRAM_FOLDER PROJECT STYLE MATERIAL...\n", stderr);
        return 2;
    }
    useTestEngineProfile();
    ScriptedPrompter prompter;
    std::printf("journals %s\n", qPrintable(GenerationJournal::defaultFolder()));
    std::fflush(stdout);

    TFrmChild window{ProgramPaths(arguments[1])};
    window.setWindowTitle(arguments[2]);
    QSignalSpy loaded(&window, &TFrmChild::loaded);
    window.show();
    if (!loaded.wait(20000))
        return 3;
    QTimer::singleShot(0, &window, [&arguments] {
        auto* dialog = qobject_cast<TFrmAutoJD*>(QApplication::activeModalWidget());
        if (!dialog)
            std::exit(4);
        dialog->ComBoxStyles->setCurrentText(arguments[3]);
        tick(dialog->cxTreeMaterial->model(), arguments.mid(4));
        QObject::connect(dialog, &TFrmAutoJD::briefingStored, dialog, [](int count) {
            std::printf("stored %d\n", count);
            std::fflush(stdout);
            char line[16];
            if (!std::fgets(line, sizeof line, stdin))
                return;
        });
        dialog->BtnOKClick();
    });
    window.dxBarAutoJDClick();
    std::puts("ended");
    window.closeAgreed();
    return 0;
}
