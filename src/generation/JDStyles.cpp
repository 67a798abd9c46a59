/*
 * Dialog asking for the style and the name of a new briefing. The constructor places the widgets
 * at fixed positions, queries the library for the template styles and fills a two-column radio
 * group with their names. On OK the name and the chosen style are checked, the style's OLE column
 * is read through the same query object, the name and bytes are kept, and after a one-second pause
 * the dialog accepts. Callers read result(), briefingName() and styleDocument() once it closes.
 */
#include "generation/JDStyles.h"

#include "common/CommandGuard.h"
#include "common/Names.h"
#include "common/Prompter.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "resources/Fonts.h"
#include "resources/HeaderBand.h"

#include <QButtonGroup>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

TFrmJDStyles::TFrmJDStyles(Connection& library, QWidget* parent)
    : QDialog(parent)
    , RGroupStyles(new QButtonGroup(this))
    , TxtName(new QLineEdit(this))
    , BtnOK(new QPushButton(QStringLiteral("确定(&O)"), this))
    , BtnCancel(new QPushButton(QStringLiteral("取消(&C)"), this))
    , StyleListQuery(library)
{
    setObjectName(QStringLiteral("FrmJDStyles"));
    setWindowTitle(QStringLiteral("施工交底样式"));
    setFont(Fonts::dialog());
    setFixedSize(370, 265);

    addHeaderBand(this, {50,
                         {10, 7},
                         15,
                         {64, 27, 280, 16},
                         QStringLiteral("请请选择施工交底样式。"),
                         QStringLiteral("Label8")});

    auto* box = new QGroupBox(QStringLiteral("施工交底样式"), this);
    box->setObjectName(QStringLiteral("RGroupStyles"));
    box->setGeometry(8, 56, 354, 146);
    auto* nameLabel = new QLabel(QStringLiteral("交底名称："), this);
    nameLabel->setObjectName(QStringLiteral("Label1"));
    nameLabel->setGeometry(8, 214, 58, 16);
    TxtName->setObjectName(QStringLiteral("TxtName"));
    TxtName->setGeometry(66, 210, 295, 20);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(205, 238, 75, 23);
    BtnOK->setDefault(true); // Enter in the name box confirms
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(286, 238, 75, 23);
    BtnCancel->setAutoDefault(false);
    // Tab goes OK, Cancel, then the name box.
    setTabOrder(BtnOK, BtnCancel);
    setTabOrder(BtnCancel, TxtName);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmJDStyles::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    StyleListQuery.Search(Statements::templateStyles());
    // fillStyles reads the records of the template style query searched just above.
    runCommand([&] { fillStyles(box); });
    // The name is what the user types first.
    TxtName->setFocus();
}

TFrmJDStyles::~TFrmJDStyles() = default;

// Two columns, filled column by column; the first style is chosen.
void TFrmJDStyles::fillStyles(QWidget* box)
{
    Recordset& styles = *StyleListQuery.Query();
    QStringList names;
    for (styles.first(); !styles.eof(); styles.next())
        names << styles.value(QStringLiteral("Name")).toString();
    auto* grid = new QGridLayout(box);
    // rows is half the count rounded up: 5 names give 3 rows, so indices 0–2 fill column 0 and 3–4
    // column 1.
    const int rows = int((names.size() + 1) / 2);
    for (int i = 0; i < names.size(); ++i) {
        auto* choice = new QRadioButton(names[i], box);
        // The button id is the style's index in names.
        RGroupStyles->addButton(choice, i);
        grid->addWidget(choice, i % qMax(rows, 1), i / qMax(rows, 1));
    }
    // With no styles no button is checked, so OK then asks for a style instead of proceeding.
    if (names.isEmpty()) {
        Prompter::current().information(QStringLiteral("提示"),
                                        QStringLiteral("没有找到\"交底样式\"无法新建。"));
        return;
    }
    RGroupStyles->button(0)->setChecked(true);
}

QStringList TFrmJDStyles::styleNames() const
{
    QStringList names;
    for (QAbstractButton* button : RGroupStyles->buttons())
        names << button->text();
    return names;
}

void TFrmJDStyles::BtnOKClick()
{
    // A name that storedName leaves empty is refused before any query.
    const QString name = storedName(TxtName->text());
    if (name.isEmpty()) {
        Prompter::current().information(QStringLiteral("提示"),
                                        QStringLiteral("\"交底名称\"不能为空，请输入后再试?"));
        return;
    }
    QAbstractButton* chosen = RGroupStyles->checkedButton();
    if (!chosen) {
        Prompter::current().information(QStringLiteral("提示"), QStringLiteral("请先选择一种交底样式。"));
        return;
    }
    // The same query object now holds the chosen style's record instead of the style list.
    StyleListQuery.Search(Statements::templateByName(chosen->text()));
    Recordset& style = *StyleListQuery.Query();
    // A query that did not open returns silently.
    if (!style.isOpen())
        return; // reported by the query; the dialog stays open
    if (style.recordCount() == 0) {
        Prompter::current().information(
            QStringLiteral("提示"), QStringLiteral("没有找到交底样式“%1”，无法新建。").arg(chosen->text()));
        return;
    }
    bool read = false;
    runCommand([&] {
        m_style = style.value(QStringLiteral("OLE")).toByteArray();
        read = true;
    });
    // read stays false when the lambda did not run to its end; the dialog then stays open with
    // nothing kept.
    if (!read)
        return;
    // Set before the pause, so result() is already 1 while the dialog is still on screen.
    m_accepted = true;
    m_name = name;
    // The dialog stays on screen for a second before the new briefing is shown; the
    // windows go on repainting, input waits.
    QEventLoop pause;
    // The timer's context is the pause loop, so its quit goes with the loop.
    QTimer::singleShot(1000, &pause, &QEventLoop::quit);
    pause.exec(QEventLoop::ExcludeUserInputEvents);
    accept();
}
