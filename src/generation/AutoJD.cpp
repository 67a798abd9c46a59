#include "generation/AutoJD.h"

#include "common/AppError.h"
#include "common/CommandGuard.h"
#include "common/Prompter.h"
#include "data/DocumentRecords.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "resources/Fonts.h"
#include "resources/HeaderBand.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

namespace {

const QString caption = QStringLiteral("自动生成交底");

} // namespace

TFrmAutoJD::TFrmAutoJD(GenerationTarget target, QWidget* parent)
    : QDialog(parent)
    , ComBoxStyles(new QComboBox(this))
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
                                   {QStringLiteral("Name"), QStringLiteral("Tid"), QStringLiteral("ID")},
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
    cxTreeMaterial->setObjectName(QStringLiteral("cxTreeMaterial"));
    cxTreeMaterial->setGeometry(8, 88, 509, 416);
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
    AutoIndexQuery.Search(Statements::indexAll());
    runCommand([this] { clearTicks(); });
    m_model->setDataSet(AutoMaterialQuery.Query());
    cxTreeMaterial->setModel(m_model);
    for (int column = 1; column < m_model->columnCount(); ++column)
        cxTreeMaterial->setColumnHidden(column, true);
    runCommand([this] {
        Recordset& styles = *AutoStyleQuery.Query();
        for (styles.first(); !styles.eof(); styles.next())
            ComBoxStyles->addItem(styles.value(QStringLiteral("Name")).toString());
    });
    if (ComBoxStyles->count() > 0)
        ComBoxStyles->setCurrentIndex(0);
    else
        Prompter::current().information(QStringLiteral("提示"),
                                        QStringLiteral("没有找到\"交底样式\"无法新建。"));
}

TFrmAutoJD::~TFrmAutoJD() = default;

// Ticks left from an earlier run are cleared in the library.
void TFrmAutoJD::clearTicks()
{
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

QString TFrmAutoJD::GetCategoryName(qint64 id)
{
    AutoCategoryQuery.Search(Statements::materialById(id));
    Recordset& category = *AutoCategoryQuery.Query();
    return category.isOpen() && category.recordCount() > 0 ? category.value(QStringLiteral("Name")).toString()
                                                           : QStringLiteral("-1");
}

qint64 TFrmAutoJD::FindFolderId(const QString& name)
{
    Recordset& index = *AutoIndexQuery.Query();
    for (int row = 0; row < index.recordCount(); ++row) {
        if (index.valueAt(row, QStringLiteral("Tid")).toInt() == 0 &&
            index.valueAt(row, QStringLiteral("Name")).toString() == name)
            return index.valueAt(row, QStringLiteral("ID")).toLongLong();
    }
    return 0;
}

void TFrmAutoJD::BtnOKClick()
{
    if (m_generating)
        return;
    if (ComBoxStyles->currentIndex() < 0) {
        Prompter::current().information(QStringLiteral("提示"),
                                        QStringLiteral("没有可用的交底样式，无法生成交底。"));
        return;
    }
    AutoStyleQuery.Search(Statements::templateByName(ComBoxStyles->currentText()));
    Recordset& style = *AutoStyleQuery.Query();
    if (!style.isOpen())
        return;
    if (style.recordCount() == 0) {
        Prompter::current().information(
            QStringLiteral("提示"),
            QStringLiteral("没有找到交底样式“%1”，无法生成交底。").arg(ComBoxStyles->currentText()));
        return;
    }
    m_generating = true;
    runCommand([this] { generate(); });
    m_generating = false;
    if (!m_skipped.isEmpty()) {
        Prompter::current().information(QStringLiteral("提示"),
                                        QStringLiteral("以下素材无法生成交底，已跳过：\n") +
                                            m_skipped.join(u'\n'));
    }
    accept();
}

void TFrmAutoJD::generate()
{
    std::unique_ptr<BriefingMaker> maker = m_target.makeBriefingMaker();
    maker->setStyle(AutoStyleQuery.Query()->value(QStringLiteral("OLE")).toByteArray(),
                    AutoStyleQuery.Query()->value(QStringLiteral("Name")).toString());
    Recordset& materials = *AutoMaterialQuery.Query();
    ProgressBars->setMaximum(materials.recordCount());
    ProgressBars->setValue(0);
    ProgressBars->show();
    m_skipped.clear();
    for (materials.first(); !materials.eof() && !m_stopRequested; materials.next()) {
        if (materials.value(QStringLiteral("IsSel")).toBool() &&
            materials.value(QStringLiteral("Tid")).toInt() == 2)
            generateBriefing(*maker);
        showProgress();
    }
    ProgressBars->hide();
    maker.reset();
    m_target.reloadIndex();
}

void TFrmAutoJD::generateBriefing(BriefingMaker& maker)
{
    Recordset& material = *AutoMaterialQuery.Query();
    const QString name = material.value(QStringLiteral("Name")).toString();
    QByteArray document;
    try {
        document = maker.make(material.value(QStringLiteral("OLE")).toByteArray(), name, m_target.fields);
    } catch (const MaterialSkipped&) {
        // One unreadable material does not stop the others.
        m_skipped << name;
        return;
    }
    const QString category = GetCategoryName(material.value(QStringLiteral("Pid")).toLongLong());
    qint64 folder = FindFolderId(category);
    if (folder == 0)
        folder = DocumentRecords::appendFolder(*AutoIndexQuery.Query(), category, 0);
    DocumentRecords::appendBriefing(*AutoIndexQuery.Query(), name, folder, document);
}

// The bar and the caption after every record; the window repaints and answers 取消.
void TFrmAutoJD::showProgress()
{
    const int position = AutoMaterialQuery.Query()->recNo();
    ProgressBars->setValue(position);
    const int percent = qRound(100.0 * position / qMax(1, ProgressBars->maximum()));
    setWindowTitle(caption + QStringLiteral("  已完成:%1%").arg(percent));
    QCoreApplication::processEvents();
}

// 取消 or the close box while generating stops after the briefing in hand.
void TFrmAutoJD::reject()
{
    if (m_generating) {
        m_stopRequested = true;
        return;
    }
    QDialog::reject();
}
