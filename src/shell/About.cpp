/*
 * Builds the about box: a picture on the left, and on the right the product name with the program
 * version, the version lines read from the document engine's program folder, a read-only memo, and
 * a row with the check and close buttons. The check button opens a local dialog that runs
 * InstallationCheck over the stored program paths on the GUI thread. As each result arrives, the
 * dialog redraws its text and processes events, so lines appear while the check is still working.
 * A summary line judged from all results ends the text.
 */
#include "shell/About.h"

#include "frame/DocumentEngine.h"
#include "resources/Fonts.h"
#include "shell/InstallationCheck.h"
#include "shell/VersionInfo.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The lines of the check in a dialog of their own, with the step running named while
// it works.
class InstallationCheckDialog : public QDialog {
public:
    // The paths are held by value, so the check runs on the same layout the about box was given.
    InstallationCheckDialog(QWidget* parent, const ProgramPaths& paths)
        : QDialog(parent)
        , m_paths(paths)
    {
        setObjectName(QStringLiteral("InstallationCheckDialog"));
        setWindowTitle(QStringLiteral("检查安装"));
        resize(640, 320);
        m_lines = new QPlainTextEdit(this);
        m_lines->setObjectName(QStringLiteral("CheckLines"));
        m_lines->setReadOnly(true);
        m_buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
        m_buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭(&C)"));
        connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_lines, 1);
        layout->addWidget(m_buttons);
    }

    // Runs the check with a busy cursor, each line shown as it comes.
    void check()
    {
        // Events are processed during the run, so Close is disabled to keep a click from rejecting
        // the dialog halfway through.
        m_buttons->setEnabled(false);
        m_lines->setPlainText(QStringLiteral("正在检查……"));
        QApplication::setOverrideCursor(Qt::BusyCursor);
        // Paints the placeholder text and the busy cursor before the check takes the thread.
        QApplication::processEvents();
        InstallationCheck check(m_paths);
        QStringList lines;
        const QList<InstallationCheck::Result> results =
            check.run([&](const InstallationCheck::Result& result) {
                lines << result.line();
                m_lines->setPlainText(lines.join(u'\n'));
                QApplication::processEvents();
            });
        // A blank line, then a verdict from passed() over every result, not only the last one.
        lines << QString()
              << (InstallationCheck::passed(results) ? QStringLiteral("全部正常。")
                                                     : QStringLiteral("发现问题，请按上面的说明处理。"));
        m_lines->setPlainText(lines.join(u'\n'));
        // Pops the cursor pushed above; override cursors stack, so each set needs its own restore.
        QApplication::restoreOverrideCursor();
        m_buttons->setEnabled(true);
    }

private:
    ProgramPaths m_paths;
    QPlainTextEdit* m_lines = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};

} // namespace

TAboutBox::TAboutBox(QWidget* parent, const ProgramPaths& paths)
    : QDialog(parent)
    , m_paths(paths)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("关于 墨川施工交底管理软件"));
    setFont(Fonts::dialog());
    // Fixed size: the layout below is fitted to these dimensions and cannot be stretched.
    setFixedSize(419, 341);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("ProgramIcon"));
    picture->setPixmap(QIcon(QStringLiteral(":/pictures/about.svg")).pixmap(QSize(110, 238)));
    auto* product = new QLabel(QStringLiteral("墨川施工交底管理软件 V%1").arg(VersionInfo::program()), this);
    product->setObjectName(QStringLiteral("ProductName"));
    QFont bold = product->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    product->setFont(bold);
    auto* memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("MemoInfo"));
    memo->setReadOnly(true);
    memo->setPlainText(
        QStringLiteral("编制施工技术交底的桌面软件：按工程管理交底文件夹与交底文档，"
                       "从素材库勾选素材、选择交底样式，一次生成多份交底，并把工程概况写入每一份交底。\n\n"
                       "文档的显示与编辑由 LibreOffice 完成。"));
    // The base colour takes the button colour, so the read-only memo reads as part of the dialog
    // rather than as an editable field.
    QPalette face = memo->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    memo->setPalette(face);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    close->setObjectName(QStringLiteral("Btnclose"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(product);
    auto* line2 = new QFrame(this);
    line2->setFrameShape(QFrame::HLine);
    line2->setFrameShadow(QFrame::Sunken);
    text->addWidget(line2);
    // The same lines as "briefing --version".
    auto* versions = new QLabel(VersionInfo::text(DocumentEngine::instance().programFolder()), this);
    versions->setObjectName(QStringLiteral("VersionInfo"));
    // Selectable, so the version lines can be copied into a report.
    versions->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->addWidget(versions);
    text->addWidget(new QLabel(QStringLiteral("产品信息："), this));
    text->addWidget(memo, 1);
    text->addWidget(line);
    auto* check = new QPushButton(QStringLiteral("检查安装(&K)…"), this);
    check->setObjectName(QStringLiteral("BtnCheckInstallation"));
    // The dialog lives on the stack. show() makes it visible while check() runs synchronously, and
    // exec() then keeps it modal until the user closes it. It is destroyed when the lambda
    // returns.
    connect(check, &QPushButton::clicked, this, [this] {
        InstallationCheckDialog dialog(this, m_paths);
        dialog.show();
        dialog.check();
        dialog.exec();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(check);
    buttons->addStretch();
    buttons->addWidget(close);
    text->addLayout(buttons);
    // The text column takes all extra space; the picture keeps its pixmap width.
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(picture);
    layout->addLayout(text, 1);
}
