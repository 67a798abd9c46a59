// Generates briefings through a real project window, as a person does from 自动生成交底,
// and holds still after each step, so that a test can kill it there.
//
// Usage: generate_briefings PROGRAM_FOLDER PROJECT STYLE MATERIAL...
// Prints "journals PATH" (where run journals go), "filed N" when the Nth briefing has been
// written into the project file's open transaction, "stored N" when the Nth briefing is
// committed (after each of these it waits for a line on standard input) and "ended" when
// the dialog has closed.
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
    window.setLocation(ProjectLocation::ofFile(arguments[2]));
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
        const auto holdAfter = [](const char* step, int count) {
            std::printf("%s %d\n", step, count);
            std::fflush(stdout);
            char line[16];
            if (!std::fgets(line, sizeof line, stdin))
                return;
        };
        QObject::connect(dialog, &TFrmAutoJD::briefingFiled, dialog,
                         [holdAfter](int count) { holdAfter("filed", count); });
        QObject::connect(dialog, &TFrmAutoJD::briefingStored, dialog,
                         [holdAfter](int count) { holdAfter("stored", count); });
        dialog->BtnOKClick();
    });
    window.dxBarAutoJDClick();
    std::puts("ended");
    window.closeAgreed();
    return 0;
}
