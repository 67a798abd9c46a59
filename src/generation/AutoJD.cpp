/*
 * Dialog that makes a briefing from a chosen style for each ticked material and files it in the
 * project index, under a folder named after the material's category. The constructor opens the
 * material, style and index queries and clears old ticks. It fills the style list, then offers to
 * re-tick what an unfinished run from the GenerationJournal left. The first use of the filter
 * starts a sliced reading of every material's text through BackgroundTexts, and answers re-run the
 * filter. BtnOKClick fixes the ticked list and calls generate. generate reads materials ahead,
 * makes briefings with a BriefingMaker, commits them in StoreBatch batches and journals its
 * progress. It tells the user one summary at the end.
 */
#include "generation/AutoJD.h"

#include "common/AppError.h"
#include "common/CommandGuard.h"
#include "common/Prompter.h"
#include "common/RecordKinds.h"
#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/ProjectLocation.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "generation/GenerationJournal.h"
#include "generation/StoreBatch.h"
#include "resources/Fonts.h"
#include "resources/HeaderBand.h"
#include "search/DocumentTextReader.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeView>
#include <exception>
#include <utility>

namespace {

// Also the base of the window title that showProgress extends with a percentage.
const QString caption = QStringLiteral("自动生成交底");
// How many materials, and how many bytes of them, are read ahead and made together.
constexpr qsizetype readAheadCount = 16;
// 16 << 20 is 16 MiB. A read-ahead stops once it reaches this total, so the last material read may
// take it past the figure.
constexpr qsizetype readAheadBytes = qsizetype(16) << 20;

} // namespace

// Order matters here. Ticks are cleared before the model gets the material query, so the tree
// starts unticked. The style list is filled before offerUnfinishedRun, so that routine can select
// the old run's style.
TFrmAutoJD::TFrmAutoJD(GenerationTarget target, QWidget* parent)
    : QDialog(parent)
    , ComBoxStyles(new QComboBox(this))
    , EdtMaterialFilter(new QLineEdit(this))
    , cxTreeMaterial(new QTreeView(this))
    , ProgressBars(new QProgressBar(this))
    , BtnOK(new QPushButton(QStringLiteral("生成(&B)"), this))
    , BtnCancel(new QPushButton(QStringLiteral("取消(&C)"), this))
    , m_target(std::move(target))
    , AutoMaterialQuery(m_target.library)
    , AutoCategoryQuery(m_target.library)
    , AutoStyleQuery(m_target.library)
    , AutoIndexQuery(m_target.projectFile)
    , m_model(new RecordTreeModel({QStringLiteral("ID"),
                                   QStringLiteral("Pid"),
                                   -1,
                                   {QStringLiteral("Name"), RecordKind::Column, QStringLiteral("ID")},
                                   QStringLiteral("IsSel")},
                                  this))
{
    setObjectName(QStringLiteral("FrmAutoJD"));
    setWindowTitle(caption);
    setFont(Fonts::dialog());
    setFixedSize(525, 546);

    addHeaderBand(this, {50,
                         {10, 5},
                         14,
                         {64, 27, 400, 16},
                         QStringLiteral("请选中你要自动生成交底文件的素材。"),
                         QStringLiteral("LblMemo")});
    auto* styleLabel = new QLabel(QStringLiteral("施工交底样式："), this);
    styleLabel->setObjectName(QStringLiteral("Label1"));
    styleLabel->setGeometry(8, 60, 90, 20);
    ComBoxStyles->setObjectName(QStringLiteral("ComBoxStyles"));
    ComBoxStyles->setGeometry(98, 58, 419, 22);
    auto* filterLabel = new QLabel(QStringLiteral("筛选素材："), this);
    filterLabel->setObjectName(QStringLiteral("LblMaterialFilter"));
    filterLabel->setGeometry(8, 90, 90, 20);
    EdtMaterialFilter->setObjectName(QStringLiteral("EdtMaterialFilter"));
    EdtMaterialFilter->setGeometry(98, 88, 419, 22);
    EdtMaterialFilter->setPlaceholderText(QStringLiteral("素材名称或内容中的文字，多个词用空格分开"));
    EdtMaterialFilter->setClearButtonEnabled(true);
    connect(EdtMaterialFilter, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    // Material texts are read by the parsing worker; a .doc is matched by its name.
    m_texts = new BackgroundTexts(
        [] {
            // The factory returns a function that owns the reader through a shared pointer, so the
            // reader lives as long as that function does.
            auto reader = std::make_shared<DocumentTextReader>(DocumentTextReader::Engine::leftOut);
            return [reader](const QByteArray& document) { return (*reader)(document); };
        },
        this);
    connect(m_texts, &BackgroundTexts::textRead, this, &TFrmAutoJD::takeText);
    cxTreeMaterial->setObjectName(QStringLiteral("cxTreeMaterial"));
    cxTreeMaterial->setGeometry(8, 118, 509, 386);
    cxTreeMaterial->setHeaderHidden(true);
    cxTreeMaterial->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ProgressBars->setObjectName(QStringLiteral("ProgressBars"));
    ProgressBars->setGeometry(8, 516, 346, 17);
    ProgressBars->hide();
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(362, 512, 75, 25);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(442, 512, 75, 25);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmAutoJD::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TFrmAutoJD::reject);

    AutoMaterialQuery.Search(Statements::materialAll());
    AutoStyleQuery.Search(Statements::templateStyles());
    // The project filter is set only for a positive server project ID; otherwise the index
    // statement runs unfiltered.
    if (m_target.serverProjectId > 0)
        AutoIndexQuery.Query()->setFixedValue(QStringLiteral("ProjectId"), m_target.serverProjectId);
    AutoIndexQuery.Search(m_target.indexStatement);
    runCommand([this] { clearTicks(); });
    m_model->setDataSet(AutoMaterialQuery.Query());
    // A category's tick reaches only the materials the filter shows: nothing unseen
    // is generated.
    m_model->setTickReach(
        [this](const QModelIndex& node) { return !cxTreeMaterial->isRowHidden(node.row(), node.parent()); });
    cxTreeMaterial->setModel(m_model);
    // Only column 0, the name, stays visible; the other model columns carry ID, parent and tick
    // for the code.
    for (int column = 1; column < m_model->columnCount(); ++column)
        cxTreeMaterial->setColumnHidden(column, true);
    runCommand([this] {
        Recordset& styles = *AutoStyleQuery.Query();
        for (styles.first(); !styles.eof(); styles.next())
            ComBoxStyles->addItem(styles.value(QStringLiteral("Name")).toString(),
                                  styles.value(QStringLiteral("ID")));
    });
    // With no style the dialog still opens; BtnOKClick refuses to generate and says so again.
    if (ComBoxStyles->count() > 0)
        ComBoxStyles->setCurrentIndex(0);
    else
        Prompter::current().information(QStringLiteral("提示"),
                                        QStringLiteral("没有找到\"交底样式\"无法新建。"));
    runCommand([this] { offerUnfinishedRun(); });
}

TFrmAutoJD::~TFrmAutoJD() = default;

// Ticks left from an earlier run are cleared in the library.
void TFrmAutoJD::clearTicks()
{
    // Each ticked record is edited and posted one at a time. The cursor is left on the first
    // record afterwards.
    Recordset& materials = *AutoMaterialQuery.Query();
    for (materials.first(); !materials.eof(); materials.next()) {
        if (materials.value(QStringLiteral("IsSel")).toBool()) {
            materials.edit();
            materials.setValue(QStringLiteral("IsSel"), false);
            materials.post();
        }
    }
    materials.first();
}

// On the first call it collects the IDs of all material rows into m_unread and schedules
// readSomeTexts on a zero timer, so reading begins after this event returns. After that it
// re-filters the whole tree from each top-level node.
void TFrmAutoJD::applyFilter()
{
    if (!m_textsStarted) {
        // The texts are read only for a dialog whose filter is used.
        m_textsStarted = true;
        const Recordset& records = *AutoMaterialQuery.Query();
        for (int row = 0; records.isOpen() && row < records.recordCount(); ++row) {
            if (records.valueAt(row, RecordKind::Column).toInt() == RecordKind::Material)
                m_unread << records.valueAt(row, QStringLiteral("ID")).toLongLong();
        }
        QTimer::singleShot(0, this, &TFrmAutoJD::readSomeTexts);
    }
    m_filter.setQuery(EdtMaterialFilter->text());
    for (int row = 0; row < m_model->rowCount(); ++row)
        filterNode(m_model->index(row, 0));
}

// Post-order: children are filtered first, so a category knows whether anything below it is shown.
// With an empty filter every node is shown; otherwise a category is shown only for a matching
// material beneath it.
bool TFrmAutoJD::filterNode(const QModelIndex& node)
{
    bool below = false;
    // The recursive call is written first so that it runs for every child; with below first, ||
    // would skip the remaining children once one matched.
    for (int row = 0; row < m_model->rowCount(node); ++row)
        below = filterNode(m_model->index(row, 0, node)) || below;
    const bool self =
        m_filter.isEmpty() || (m_model->recordKind(node) == RecordKind::Material &&
                               m_filter.matches(m_model->cellText(node, QStringLiteral("ID")).toLongLong(),
                                                node.data().toString()));
    const bool shown = self || below;
    cxTreeMaterial->setRowHidden(node.row(), node.parent(), !shown);
    // Matches inside a category are shown, not folded away.
    if (below && !m_filter.isEmpty())
        cxTreeMaterial->expand(node);
    return shown;
}

// A slice of the material texts between events: the dialog stays responsive however
// large the library is.
void TFrmAutoJD::readSomeTexts()
{
    QElapsedTimer slice;
    slice.start();
    // Takes at least one material per slice, and then more until 20 ms have passed, before
    // yielding to the event loop.
    while (!m_unread.isEmpty() && slice.elapsed() < 20) {
        const qint64 id = m_unread.takeFirst();
        try {
            m_texts->read(id, materialDocument(id));
        } catch (const AppError&) {
            // A material that cannot be read is matched by its name.
        }
    }
    // When the queue is empty but answers are still outstanding, takeText emits materialTextsReady
    // on the last one.
    if (!m_unread.isEmpty())
        QTimer::singleShot(0, this, &TFrmAutoJD::readSomeTexts);
    else if (!m_texts->isBusy())
        emit materialTextsReady();
}

void TFrmAutoJD::takeText(qint64 id, const QString& text, bool readable)
{
    // A material whose text cannot be read is matched by its name.
    if (readable)
        m_filter.setText(id, text);
    // The last-answer test is taken before re-filtering, from the same queue and busy state.
    const bool last = m_unread.isEmpty() && !m_texts->isBusy();
    // Re-filters only when the reader is idle, so a burst of answers causes one re-filter after
    // the last of them rather than one each.
    if (!m_filter.isEmpty() && !m_texts->isBusy())
        applyFilter();
    if (last)
        emit materialTextsReady();
}

QString TFrmAutoJD::GetCategoryName(qint64 id)
{
    // Reuses the shared category query, replacing whatever it held.
    AutoCategoryQuery.Search(Statements::materialById(id));
    Recordset& category = *AutoCategoryQuery.Query();
    // A missing category record gives the name "-1", and fileBriefing then files the briefing in a
    // folder of that name.
    return category.isOpen() && category.recordCount() > 0 ? category.value(QStringLiteral("Name")).toString()
                                                           : QStringLiteral("-1");
}

qint64 TFrmAutoJD::FindFolderId(const QString& name)
{
    // Case-sensitive exact match on folder records at any depth; the first one wins.
    Recordset& index = *AutoIndexQuery.Query();
    for (int row = 0; row < index.recordCount(); ++row) {
        if (index.valueAt(row, RecordKind::Column).toInt() == RecordKind::Folder &&
            index.valueAt(row, QStringLiteral("Name")).toString() == name)
            return index.valueAt(row, QStringLiteral("ID")).toLongLong();
    }
    // 0 means no such folder, and fileBriefing creates one.
    return 0;
}

QList<TFrmAutoJD::Material> TFrmAutoJD::tickedMaterials() const
{
    QList<Material> materials;
    const Recordset& records = *AutoMaterialQuery.Query();
    if (!records.isOpen())
        return materials;
    // Category rows may be ticked in the tree, but only material rows are taken; Pid is kept as
    // the material's category ID.
    for (int row = 0; row < records.recordCount(); ++row) {
        if (records.valueAt(row, QStringLiteral("IsSel")).toBool() &&
            records.valueAt(row, RecordKind::Column).toInt() == RecordKind::Material)
            materials.append({records.valueAt(row, QStringLiteral("ID")).toLongLong(),
                              records.valueAt(row, QStringLiteral("Name")).toString(),
                              records.valueAt(row, QStringLiteral("Pid")).toLongLong()});
    }
    return materials;
}

QString TFrmAutoJD::projectKey() const
{
    return m_target.projectKey.isEmpty() ? ProjectLocation::of(m_target.projectFile).key()
                                         : m_target.projectKey;
}

// A run cut off by a crash or a kill: its rest may be ticked again.
void TFrmAutoJD::offerUnfinishedRun()
{
    const GenerationJournal journal(m_target.journalFolder);
    // Nothing is offered when the journal holds no run for this project.
    const std::optional<GenerationJournal::Run> run = journal.leftFor(projectKey());
    if (!run)
        return;
    // Materials count as done if the journal says so, or if their unconfirmed briefing is found in
    // the index. Example: a run of 10 with 4 done and 1 confirmed by holdsBriefing leaves 5, and
    // the message reads 5 made and 5 left.
    QList<qint64> done = run->done;
    for (const auto& [material, briefing] : run->unconfirmed) {
        if (holdsBriefing(briefing, material))
            done << material;
    }
    // Kept in the run's order. Materials no longer in the library stay counted here but have no
    // row below to tick.
    QList<qint64> rest;
    for (qint64 id : run->materials) {
        if (!done.contains(id))
            rest << id;
    }
    const QString question =
        QStringLiteral("上次自动生成交底没有完成：已生成 %1 份交底，还有 %2 份素材没有生成。\n\n"
                       "是否重新选中没有生成的素材？\n"
                       "选“是”选中这些素材，选“否”不再提示这次生成。")
            .arg(run->materials.size() - rest.size())
            .arg(rest.size());
    // "No" removes the journal entry, so the run is not offered again.
    if (!Prompter::current().question(QStringLiteral("提示"), question)) {
        journal.finish(projectKey());
        return;
    }
    // The journal stays until the next run replaces it, in case this dialog is closed.
    Recordset& materials = *AutoMaterialQuery.Query();
    for (int row = 0; row < materials.recordCount(); ++row) {
        if (!rest.contains(materials.valueAt(row, QStringLiteral("ID")).toLongLong()))
            continue;
        materials.moveTo(row);
        materials.edit();
        materials.setValue(QStringLiteral("IsSel"), true);
        materials.post();
        // Every ancestor of a re-ticked material is expanded so that the tick can be seen.
        for (QModelIndex node = m_model->indexOfRecordRow(row).parent(); node.isValid(); node = node.parent())
            cxTreeMaterial->expand(node);
    }
    // The run's style is restored only if it is still in the list; otherwise the first style stays
    // selected.
    const int style = ComBoxStyles->findData(run->styleId);
    if (style >= 0)
        ComBoxStyles->setCurrentIndex(style);
}

// Whether the project holds the briefing a run wrote for the material (its batch was
// committed) rather than a record that took the same ID later.
bool TFrmAutoJD::holdsBriefing(qint64 briefing, qint64 material)
{
    const Recordset& index = *AutoIndexQuery.Query();
    const Recordset& materials = *AutoMaterialQuery.Query();
    // With either query closed nothing can be confirmed, and the material is left to be generated
    // again.
    if (!index.isOpen() || !materials.isOpen())
        return false;
    QString name;
    // If the material is gone its name stays empty, and only a briefing with an empty name would
    // count.
    for (int row = 0; row < materials.recordCount(); ++row) {
        if (materials.valueAt(row, QStringLiteral("ID")).toLongLong() == material)
            name = materials.valueAt(row, QStringLiteral("Name")).toString();
    }
    for (int row = 0; row < index.recordCount(); ++row) {
        if (index.valueAt(row, QStringLiteral("ID")).toLongLong() == briefing)
            return index.valueAt(row, RecordKind::Column).toInt() == RecordKind::Briefing &&
                   index.valueAt(row, QStringLiteral("Name")).toString() == name;
    }
    return false;
}

void TFrmAutoJD::BtnOKClick()
{
    // generate processes events while running, so a second click could otherwise start a nested
    // run.
    if (m_generating)
        return;
    if (ComBoxStyles->currentIndex() < 0) {
        Prompter::current().information(QStringLiteral("提示"),
                                        QStringLiteral("没有可用的交底样式，无法生成交底。"));
        return;
    }
    const qint64 styleId = ComBoxStyles->currentData().toLongLong();
    // Replaces the style list query with the chosen style alone; the combo box already holds the
    // names, so the list is unaffected.
    AutoStyleQuery.Search(Statements::templateById(styleId));
    Recordset& style = *AutoStyleQuery.Query();
    // A query that did not open returns with no message of its own here.
    if (!style.isOpen())
        return;
    if (style.recordCount() == 0) {
        Prompter::current().information(
            QStringLiteral("提示"),
            QStringLiteral("没有找到交底样式“%1”，无法生成交底。").arg(ComBoxStyles->currentText()));
        return;
    }
    // The run's materials are fixed now: ticks made while it runs change nothing.
    const QList<Material> materials = tickedMaterials();
    if (materials.isEmpty()) {
        Prompter::current().information(
            QStringLiteral("提示"),
            QStringLiteral(
                "没有选中任何素材。请勾选要生成交底的素材（勾选分类即选中其中所有素材），再按“生成”。"));
        return;
    }
    const QString styleName = style.value(QStringLiteral("Name")).toString();
    QByteArray styleDocument;
    bool ended = false;
    // The style document is read and generate runs inside runCommand, while setGenerating(false)
    // comes after it.
    runCommand([&] {
        styleDocument = style.value(QStringLiteral("OLE")).toByteArray();
        setGenerating(true);
        ended = generate(materials, styleId, styleName, styleDocument);
    });
    setGenerating(false);
    // The dialog closes only when generate got as far as a working maker; otherwise it stays open
    // so another style can be chosen.
    if (ended)
        accept();
}

bool TFrmAutoJD::generate(const QList<Material>& materials, qint64 styleId, const QString& styleName,
                          const QByteArray& style)
{
    // These lists hold one run's results and are rebuilt on each run.
    m_skipped.clear();
    m_made.clear();
    m_folders.clear();
    m_categoryNames.clear();
    const QString project = projectKey();
    const GenerationJournal journal(m_target.journalFolder);
    QList<qint64> ids;
    for (const Material& material : materials)
        ids << material.id;
    // The journal is a safety net: a run goes on without one.
    bool journalled = true;
    // If the journal cannot start, the run goes on and every later journal call is skipped.
    try {
        journal.begin(project, styleId, ids);
    } catch (const AppError&) {
        journalled = false;
    }
    // The guard finishes the journal on every way out of this function, exceptions included. Only
    // a crash or kill leaves it for offerUnfinishedRun.
    const auto endJournal = qScopeGuard([&] { journal.finish(project); });

    // Shown before the maker starts: starting a worker takes a moment.
    ProgressBars->setMaximum(materials.size());
    ProgressBars->setValue(0);
    ProgressBars->show();
    // Lets the bar paint before the maker starts, which may take a moment.
    QCoreApplication::processEvents();
    std::unique_ptr<BriefingMaker> maker;
    try {
        maker = m_target.makeBriefingMaker();
        maker->setStyle(style, styleName);
    } catch (const AppError& failure) {
        // Nothing is generated; another style may be chosen.
        maker.reset();
        // A StyleFailure already carries a full message; other failures are prefixed with the
        // style's name.
        const QString text =
            dynamic_cast<const StyleFailure*>(&failure)
                ? failure.message()
                : QStringLiteral("无法使用交底样式“%1”：%2").arg(styleName, failure.message());
        Prompter::current().error(QStringLiteral("提示"), text);
        return false;
    }

    QString storeFailure;
    QString failureDetail;
    bool libraryLost = false;
    QString styleFailure;
    QString failedName;
    // 1-based count of materials taken from the list; after a stop, materials.size() − position
    // were never reached.
    int position = 0;
    // Briefings are committed a batch at a time, always before anything is asked or told.
    StoreBatch batch(m_target.projectFile);
    // Pairs are written to the journal as stored before the commit, and the materials as done
    // after it. A run cut off between the two leaves pairs that offerUnfinishedRun checks through
    // holdsBriefing. m_made grows, and briefingStored is emitted, only for committed briefings.
    // The return value is false when the commit failed, which ends the run.
    const auto commitBatch = [&] {
        const QList<StoreBatch::Filed> filed = batch.pending();
        QList<QPair<qint64, qint64>> records;
        QList<qint64> done;
        for (const StoreBatch::Filed& f : filed) {
            records.append({f.material, f.briefing});
            done << f.material;
        }
        if (journalled && !filed.isEmpty()) {
            try {
                journal.markStored(project, records);
            } catch (const AppError&) {
                journalled = false;
            }
        }
        try {
            batch.commit();
        } catch (const AppError& failure) {
            // Nothing of the batch is stored: the message names its first briefing, and the
            // dialog's index forgets the batch too.
            if (storeFailure.isEmpty()) {
                storeFailure = failure.message();
                failureDetail = failure.detail();
            }
            // The first briefing of the failed batch is named, whether or not an earlier failure
            // set the message.
            if (!filed.isEmpty())
                failedName = filed.first().name;
            // Re-reading the index drops the records this batch had appended but never stored.
            AutoIndexQuery.Search(m_target.indexStatement);
            return false;
        }
        if (journalled && !done.isEmpty()) {
            try {
                journal.markDone(project, done);
            } catch (const AppError&) {
                journalled = false;
            }
        }
        for (const StoreBatch::Filed& f : filed) {
            m_made << f.briefing;
            emit briefingStored(m_made.size());
        }
        return true;
    };
    // Materials are read a few ahead and handed to the maker together: it may make them
    // in one trip to the parsing worker instead of one trip each, the next few while this
    // few are stored. A material that cannot be read ends a reading ahead; its failure
    // surfaces when its turn comes.
    QHash<qsizetype, QByteArray> ahead;
    // Position → read failure, rethrown when that material's turn comes.
    QHash<qsizetype, std::exception_ptr> unread;
    qsizetype readTo = 0;
    // Returns where the materials read start.
    const auto readAhead = [&] {
        // Reads from readTo until 16 materials, 16 MiB, the end of the list, or a failure, and
        // hands what was read to the maker in one prepare call.
        const qsizetype from = readTo;
        QList<UpcomingMaterial> upcoming;
        qsizetype bytes = 0;
        while (readTo < materials.size() && upcoming.size() < readAheadCount && bytes < readAheadBytes) {
            const qsizetype i = readTo++;
            try {
                ahead.insert(i, materialDocument(materials[i].id));
                readCategoryName(materials[i].category);
            } catch (const AppError&) {
                // readTo has already moved past the failed material, so the next read-ahead starts
                // after it.
                unread.insert(i, std::current_exception());
                break;
            }
            bytes += ahead.value(i).size();
            upcoming.append({ahead.value(i), materials[i].name});
        }
        maker->prepare(upcoming, m_target.fields);
        return from;
    };
    // The first read-ahead makes sure the material at hand has been read; the second keeps a batch
    // ahead. Example with 40 materials: at 0 it reads 0–15, then 16–31 with nextRead 16. At 16 it
    // reads 32–39 with nextRead 32. At 32 an empty read returns 40.
    qsizetype nextRead = 0; // reached, the next few are read
    for (const Material& material : materials) {
        // Checked before taking a material, so a stop lands after the briefing in hand.
        if (m_stopRequested)
            break;
        ++position;
        const qsizetype at = position - 1;
        if (at >= readTo)
            readAhead();
        if (at >= nextRead)
            nextRead = readAhead();
        QByteArray document;
        try {
            // A stored read failure is rethrown so it meets the same handlers below as a failure
            // while making.
            if (const std::exception_ptr failure = unread.take(at))
                std::rethrow_exception(failure);
            // Handed over: the maker holds what it still needs.
            document = maker->make(ahead.take(at), material.name, m_target.fields);
        } catch (const StyleFailure& failure) {
            // The style stopped working: the rest would fail alike.
            styleFailure = failure.message();
            // The rest are not tried, and the summary reports the style's message.
            break;
        } catch (const MaterialSkipped& skipped) {
            m_skipped.append({material.name, skipped.reason()});
            showProgress(position, materials.size());
            continue;
        } catch (const AppError& failure) {
            // A lost connection stops the run, with the failure's detail kept for the message.
            if (failure.cause() == Refusal::Cause::ConnectionLost) {
                // The library's server is gone: every material after this would fail alike.
                libraryLost = true;
                failureDetail = failure.detail();
                break;
            }
            // Any other failure skips just this material as engineFailed, and the run goes on.
            m_skipped.append({material.name, SkipReason::engineFailed});
            showProgress(position, materials.size());
            continue;
        }
        try {
            // A failed add, including fileBriefing's unreadable category, is treated as a store
            // failure and stops the run.
            batch.open();
            batch.add({material.id, material.name, fileBriefing(material, document)});
        } catch (const AppError& failure) {
            // The store is what failed (a full disk, a locked file): the rest would fail too.
            storeFailure = failure.message();
            failureDetail = failure.detail();
            failedName = material.name;
            break;
        }
        // Counts committed and pending briefings together.
        emit briefingFiled(int(m_made.size() + batch.pending().size()));
        // A batch that fails to commit ends the loop; storeFailure already holds why.
        if (batch.isDue() && !commitBatch())
            break;
        showProgress(position, materials.size());
    }
    // Commits what is pending after any way out of the loop. Its result is not needed, since a
    // failure sets storeFailure.
    commitBatch();
    // Materials never reached are reported only for a stop the user asked for; after a failure the
    // summary says what failed instead. Example: 10 ticked and a stop after the fourth gives 6.
    const int notMade = m_stopRequested && storeFailure.isEmpty() && styleFailure.isEmpty() && !libraryLost
                            ? materials.size() - position
                            : 0;
    maker.reset(); // the frame lets go of its document before anyone looks at the index
    ProgressBars->hide();
    // Reloaded even when nothing was made, so the index shows what the run stored.
    m_target.reloadIndex();
    // The folders used are revealed in first-use order, with the first briefing made selected.
    if (!m_made.isEmpty() && m_target.revealBriefings)
        m_target.revealBriefings(m_folders, m_made.first());
    // Only one message is shown, in this precedence: lost library, then style failure, then a
    // plain finish, then store failure.
    if (libraryLost)
        Prompter::current().error(QStringLiteral("提示"),
                                  GenerationSummary::libraryLost(m_made.size(), m_skipped), failureDetail);
    else if (!styleFailure.isEmpty())
        Prompter::current().error(QStringLiteral("提示"),
                                  styleFailure + QStringLiteral("\n生成已停止。") +
                                      GenerationSummary::finished(m_made.size(), m_skipped));
    else if (storeFailure.isEmpty())
        Prompter::current().information(QStringLiteral("提示"),
                                        GenerationSummary::finished(m_made.size(), m_skipped, notMade));
    else
        Prompter::current().error(
            QStringLiteral("提示"),
            GenerationSummary::storeFailed(m_made.size(), failedName, storeFailure, m_skipped),
            failureDetail);
    // True whenever a maker was started, whatever failed later, so BtnOKClick closes the dialog.
    return true;
}

void TFrmAutoJD::readCategoryName(qint64 id)
{
    // Each category is looked up at most once per run, successful or not found.
    if (m_categoryNames.contains(id))
        return;
    Recordset category(m_target.library);
    try {
        category.open(Statements::materialById(id));
        m_categoryNames.insert(id, category.recordCount() > 0
                                       ? category.value(QStringLiteral("Name")).toString()
                                       : QStringLiteral("-1"));
    } catch (const AppError& failure) {
        // A lost connection is rethrown so the read-ahead records it against this material. Other
        // failures leave the name uncached, and fileBriefing then asks through GetCategoryName.
        if (failure.cause() == Refusal::Cause::ConnectionLost)
            throw;
        // Filing asks again, as it always did.
    }
}

QByteArray TFrmAutoJD::materialDocument(qint64 id)
{
    Recordset material(m_target.library);
    try {
        material.open(Statements::materialById(id));
        // A record that is gone becomes a skip, not a failure of the run.
        if (material.recordCount() == 0)
            throw MaterialSkipped(SkipReason::unreadable, QStringLiteral("素材已不在素材库中。"));
        return material.value(QStringLiteral("OLE")).toByteArray();
    } catch (const MaterialSkipped&) {
        throw;
    } catch (const AppError& failure) {
        // A lost connection passes through unchanged so the run stops; any other read failure
        // skips the material with its message.
        if (failure.cause() == Refusal::Cause::ConnectionLost)
            throw;
        throw MaterialSkipped(SkipReason::unreadable, failure.message());
    }
}

qint64 TFrmAutoJD::fileBriefing(const Material& material, const QByteArray& document)
{
    QString category = m_categoryNames.value(material.category);
    // The cache is tested with contains, not by value, because a cached name may be "-1".
    if (!m_categoryNames.contains(material.category)) {
        category = GetCategoryName(material.category);
        // An unopened category query would otherwise file the briefing under an empty or stale
        // name, so it fails the store instead.
        if (!AutoCategoryQuery.Query()->isOpen())
            throw AppError(QStringLiteral("无法读取素材库。"));
    }
    qint64 folder = FindFolderId(category);
    // A missing folder is created at the top level (parent 0), and later materials of the same
    // category find it through FindFolderId.
    if (folder == 0)
        folder = DocumentRecords::appendFolder(*AutoIndexQuery.Query(), category, 0);
    const qint64 id =
        DocumentRecords::appendBriefing(*AutoIndexQuery.Query(), material.name, folder, document);
    // Distinct folders, kept in first-use order for revealBriefings.
    if (!m_folders.contains(folder))
        m_folders << folder;
    return id;
}

void TFrmAutoJD::setGenerating(bool generating)
{
    m_generating = generating;
    // Cleared both when a run starts and when it ends, so a 取消 from an earlier run never stops the
    // next.
    m_stopRequested = false;
    cxTreeMaterial->setEnabled(!generating);
    ComBoxStyles->setEnabled(!generating);
    EdtMaterialFilter->setEnabled(!generating);
    BtnOK->setEnabled(!generating);
    if (!generating)
        ProgressBars->hide();
}

// The bar and the caption after every material; the window repaints and answers 取消.
void TFrmAutoJD::showProgress(int position, int count)
{
    ProgressBars->setValue(position);
    // The percentage is rounded. Example: 3 of 8 is 37.5, shown as 38%. qMax keeps an empty count
    // from dividing by zero.
    const int percent = qRound(100.0 * position / qMax(1, count));
    setWindowTitle(caption + QStringLiteral("  已完成:%1%").arg(percent));
    // Processing events here is what lets a click on 取消 reach reject during the run.
    QCoreApplication::processEvents();
}

// 取消 or the close box while generating stops after the briefing in hand.
void TFrmAutoJD::reject()
{
    // While generating, the dialog stays open: only the flag is set, and generate stops at its
    // next check.
    if (m_generating) {
        m_stopRequested = true;
        return;
    }
    QDialog::reject();
}
