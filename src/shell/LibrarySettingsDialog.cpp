/*
 * A dialog for choosing between the local library file and a server library, with test, upload and
 * download actions beside the server fields. The constructor builds the widgets, then fills them
 * through showSettings from the config file and the keyring; settings() and passwordText() read
 * the form back. Each server action first validates the address with checkAddress, calls into
 * LibraryChoice under a busy cursor, and shows the answer or the AppError through Prompter. Upload
 * and download go through transfer(), which drives a progress window and records a cancel in
 * m_cancelled. accept() closes the dialog only when LibraryChoice::accept did not throw.
 */
#include "shell/LibrarySettingsDialog.h"

#include "common/AppError.h"
#include "common/Prompter.h"
#include "shell/LibraryChoice.h"
#include "shell/PasswordKeyring.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// libpq's sslmode words, in the words a user reads.
const QList<std::pair<QString, QString>> sslLabels = {
    {QStringLiteral("disable"), QStringLiteral("不加密")},
    {QStringLiteral("prefer"), QStringLiteral("尽量加密")},
    {QStringLiteral("require"), QStringLiteral("必须加密")},
    {QStringLiteral("verify-ca"), QStringLiteral("必须加密，并校验服务器证书")},
    {QStringLiteral("verify-full"), QStringLiteral("必须加密，并校验证书和主机名")},
};

// A busy cursor while a connection opens: it may take seconds.
class BusyCursor {
public:
    // The override cursor is pushed on construction and popped on destruction, so it is restored
    // even when the work throws. Copying is deleted because a copy would pop the cursor a second
    // time.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

// Every widget has this or serverFields as its parent, so Qt deletes them with the dialog. The
// server widgets are children of serverFields, so disabling that one widget disables them all.
LibrarySettingsDialog::LibrarySettingsDialog(const ProgramPaths& paths, PasswordKeyring& keyring,
                                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , fileChoice(new QRadioButton(QStringLiteral("本机素材库文件(&F)"), this))
    , filePath(new QLabel(this))
    , serverChoice(new QRadioButton(QStringLiteral("服务器上的团队素材库 (PostgreSQL)(&S)"), this))
    , serverFields(new QWidget(this))
    , host(new QLineEdit(serverFields))
    , port(new QSpinBox(serverFields))
    , database(new QLineEdit(serverFields))
    , user(new QLineEdit(serverFields))
    , password(new QLineEdit(serverFields))
    , sslMode(new QComboBox(serverFields))
    , testButton(new QPushButton(QStringLiteral("测试连接(&T)"), serverFields))
    , uploadButton(new QPushButton(QStringLiteral("上传本机素材库(&U)..."), serverFields))
    , downloadButton(new QPushButton(QStringLiteral("下载到本机文件(&L)..."), serverFields))
    , m_paths(paths)
    , m_keyring(keyring)
{
    // Fixed object names let the widgets be found by name, for example with findChild.
    setObjectName(QStringLiteral("LibrarySettingsDialog"));
    setWindowTitle(LibraryChoice::settingsCaption());
    fileChoice->setObjectName(QStringLiteral("fileChoice"));
    serverChoice->setObjectName(QStringLiteral("serverChoice"));
    filePath->setObjectName(QStringLiteral("filePath"));
    host->setObjectName(QStringLiteral("host"));
    port->setObjectName(QStringLiteral("port"));
    database->setObjectName(QStringLiteral("database"));
    user->setObjectName(QStringLiteral("user"));
    password->setObjectName(QStringLiteral("password"));
    sslMode->setObjectName(QStringLiteral("sslMode"));
    testButton->setObjectName(QStringLiteral("testButton"));
    uploadButton->setObjectName(QStringLiteral("uploadButton"));
    downloadButton->setObjectName(QStringLiteral("downloadButton"));

    // The group makes the two radio buttons mutually exclusive.
    auto* choices = new QButtonGroup(this);
    choices->addButton(fileChoice);
    choices->addButton(serverChoice);
    filePath->setText(QDir::toNativeSeparators(paths.libraryDatabase()));
    filePath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    filePath->setWordWrap(true);

    // The spin box only allows 1..65535, so missing()'s port check never fails for values that
    // come from the dialog.
    port->setRange(1, 65535);
    port->setAlignment(Qt::AlignLeft);
    password->setEchoMode(QLineEdit::Password);
    host->setPlaceholderText(QStringLiteral("例如 db.example.com 或 192.168.1.10"));
    // Each item shows the readable label and carries the sslmode word as its data, which
    // settings() reads back and showSettings looks up.
    for (const auto& [mode, label] : sslLabels)
        sslMode->addItem(label, mode);

    auto* form = new QFormLayout;
    const auto addRow = [&](const QString& label, QWidget* field) {
        // Captions are parented to serverFields so they grey out with the fields; setBuddy lets
        // the &-shortcut in each caption move focus to its field.
        auto* caption = new QLabel(label, serverFields);
        caption->setBuddy(field);
        form->addRow(caption, field);
    };
    addRow(QStringLiteral("服务器(&H)："), host);
    addRow(QStringLiteral("端口(&P)："), port);
    addRow(QStringLiteral("数据库(&B)："), database);
    addRow(QStringLiteral("用户名(&N)："), user);
    addRow(QStringLiteral("密码(&W)："), password);
    addRow(QStringLiteral("加密(&E)："), sslMode);
    auto* actions = new QHBoxLayout;
    actions->addWidget(testButton);
    actions->addWidget(uploadButton);
    actions->addWidget(downloadButton);
    actions->addStretch();
    auto* serverLayout = new QVBoxLayout(serverFields);
    serverLayout->setContentsMargins(24, 0, 0, 0);
    serverLayout->addLayout(form);
    serverLayout->addLayout(actions);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok = buttons->button(QDialogButtonBox::Ok);
    cancel = buttons->button(QDialogButtonBox::Cancel);
    ok->setText(QStringLiteral("确定"));
    cancel->setText(QStringLiteral("取消"));
    ok->setObjectName(QStringLiteral("ok"));
    cancel->setObjectName(QStringLiteral("cancel"));
    ok->setDefault(true);
    // OK goes to this class's accept(), which may keep the dialog open; Cancel closes it through
    // reject().
    connect(buttons, &QDialogButtonBox::accepted, this, &LibrarySettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fileChoice);
    auto* fileRow = new QHBoxLayout;
    fileRow->setContentsMargins(24, 0, 0, 8);
    fileRow->addWidget(filePath);
    layout->addLayout(fileRow);
    layout->addWidget(serverChoice);
    layout->addWidget(serverFields);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    setMinimumWidth(520);

    // Tab order runs from top to bottom; each call places one widget after the one before it.
    const QList<QWidget*> order = {fileChoice,     serverChoice, host,    port,       database,
                                   user,           password,     sslMode, testButton, uploadButton,
                                   downloadButton, ok,           cancel};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(testButton, &QPushButton::clicked, this, &LibrarySettingsDialog::testConnection);
    connect(uploadButton, &QPushButton::clicked, this, &LibrarySettingsDialog::upload);
    connect(downloadButton, &QPushButton::clicked, this, &LibrarySettingsDialog::download);
    // Connecting serverChoice alone is enough: in an exclusive group it also toggles off when
    // fileChoice is chosen.
    connect(serverChoice, &QRadioButton::toggled, this, &LibrarySettingsDialog::updateEnabled);

    // Filled last, once every widget exists, so that showSettings' updateEnabled and setFocus act
    // on finished widgets.
    showSettings(LibrarySettings::read(paths.configFile()));
}

void LibrarySettingsDialog::showSettings(const LibrarySettings& settings)
{
    (settings.kind == LibrarySettings::Kind::Server ? serverChoice : fileChoice)->setChecked(true);
    host->setText(settings.server.host);
    port->setValue(settings.server.port);
    database->setText(settings.server.database);
    user->setText(settings.server.user);
    // findData gives -1 for a mode that is not listed; max(0, …) then selects the first entry
    // instead of leaving the box with no selection.
    sslMode->setCurrentIndex(std::max(0, sslMode->findData(settings.server.sslMode)));
    QString stored;
    // The keyring is only asked for a complete address; otherwise the password field stays empty.
    if (LibraryChoice::missing(settings.server).isEmpty() &&
        m_keyring.read(settings.server, stored) == PasswordKeyring::Result::Done)
        password->setText(stored);
    // The server fields are enabled only for a server choice. Focus then goes to the first field
    // of the chosen kind.
    updateEnabled();
    (settings.kind == LibrarySettings::Kind::Server ? static_cast<QWidget*>(host) : fileChoice)->setFocus();
}

void LibrarySettingsDialog::updateEnabled()
{
    serverFields->setEnabled(serverChoice->isChecked());
}

LibrarySettings LibrarySettingsDialog::settings() const
{
    LibrarySettings shown;
    // Text fields are trimmed, as read() trims them, so what is saved matches what is read back.
    // The password is kept apart and is not trimmed.
    shown.kind = serverChoice->isChecked() ? LibrarySettings::Kind::Server : LibrarySettings::Kind::File;
    shown.server.host = host->text().trimmed();
    shown.server.port = port->value();
    shown.server.database = database->text().trimmed();
    shown.server.user = user->text().trimmed();
    shown.server.sslMode = sslMode->currentData().toString();
    return shown;
}

QString LibrarySettingsDialog::passwordText() const
{
    return password->text();
}

bool LibrarySettingsDialog::checkAddress()
{
    const ServerAddress address = settings().server;
    const QString lacking = LibraryChoice::missing(address);
    if (lacking.isEmpty())
        return true;
    Prompter::current().error(LibraryChoice::settingsCaption(), lacking);
    // The spin box and the combo box only hold valid values, so the problem concerns the host, the
    // database or the user. Focus goes to the first of these that is empty, in missing()'s order.
    QLineEdit* field = address.host.isEmpty() ? host : address.database.isEmpty() ? database : user;
    field->setFocus();
    return false;
}

void LibrarySettingsDialog::testConnection()
{
    if (!checkAddress())
        return;
    QString result;
    try {
        // The busy cursor is scoped inside the try, so it is gone before any message box appears.
        const BusyCursor busy;
        result = LibraryChoice::testConnection(settings().server, passwordText());
    } catch (const AppError& error) {
        Prompter::current().error(LibraryChoice::settingsCaption(), error.message());
        return;
    }
    Prompter::current().information(LibraryChoice::settingsCaption(), result);
}

QString LibrarySettingsDialog::transfer(const QString& label,
                                        const std::function<QString(const LibraryTransfer::Progress&)>& work)
{
    // A range of 0..0 shows a busy bar until the first progress call sets the maximum. Auto reset
    // and auto close are off, so reaching the maximum neither resets nor hides the window while
    // the work goes on.
    QProgressDialog progress(label, QStringLiteral("取消"), 0, 0, this);
    progress.setObjectName(QStringLiteral("transferProgress"));
    progress.setWindowTitle(LibraryChoice::settingsCaption());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setValue(0);
    // Reset for each transfer. After an AppError the callers read it to tell a cancel apart from a
    // failure.
    m_cancelled = false;
    const BusyCursor busy;
    // work runs synchronously inside this call. The callback returns false once the user has
    // cancelled, which asks the transfer to stop.
    return work([this, &progress](int done, int total) {
        // The maximum changes only when total differs; a first call of (0, 1200) turns the busy
        // bar into a 0..1200 bar.
        if (progress.maximum() != total)
            progress.setMaximum(total);
        // A modal progress window takes the events here, the cancel button's too.
        progress.setValue(done);
        m_cancelled = progress.wasCanceled();
        return !m_cancelled;
    });
}

void LibrarySettingsDialog::upload()
{
    if (!checkAddress())
        return;
    const ServerAddress address = settings().server;
    // An upload always sends the program's own library file, never a file picked here.
    const QString file = m_paths.libraryDatabase();
    if (!Prompter::current().question(
            LibraryChoice::settingsCaption(),
            QStringLiteral(
                "把本机素材库“%1”上传到服务器 %2 "
                "吗？\n服务器上的素材库必须是空的。上传要么全部完成，要么不改变服务器上的任何内容。")
                .arg(QDir::toNativeSeparators(file), address.display())))
        return;
    try {
        const QString result = transfer(QStringLiteral("正在上传本机素材库..."), [&](const auto& progress) {
            return LibraryChoice::upload(file, address, passwordText(), progress);
        });
        Prompter::current().information(LibraryChoice::settingsCaption(), result);
    } catch (const AppError& error) {
        // A cancel is reported as information, stating that the server was left unchanged; any
        // other AppError is shown as an error.
        if (m_cancelled)
            Prompter::current().information(LibraryChoice::settingsCaption(),
                                            QStringLiteral("已取消上传，服务器上的素材库没有改变。"));
        else
            Prompter::current().error(LibraryChoice::settingsCaption(), error.message());
    }
}

void LibrarySettingsDialog::download()
{
    if (!checkAddress())
        return;
    const ServerAddress address = settings().server;
    FileRequest request;
    request.title = QStringLiteral("下载素材库到本机文件");
    request.directory =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/素材库.qdf");
    request.filter = QStringLiteral("素材库文件(*.qdf)|*.qdf");
    request.defaultSuffix = QStringLiteral("qdf");
    const QString path = Prompter::current().saveFile(request);
    // An empty path means the user dismissed the save prompt, so nothing is transferred.
    if (path.isEmpty())
        return;
    try {
        const QString result =
            transfer(QStringLiteral("正在下载服务器上的素材库..."), [&](const auto& progress) {
                return LibraryChoice::download(address, passwordText(), path, progress);
            });
        Prompter::current().information(LibraryChoice::settingsCaption(), result);
    } catch (const AppError& error) {
        if (m_cancelled)
            Prompter::current().information(LibraryChoice::settingsCaption(),
                                            QStringLiteral("已取消下载，没有写入文件。"));
        else
            Prompter::current().error(LibraryChoice::settingsCaption(), error.message());
    }
}

void LibrarySettingsDialog::accept()
{
    const LibrarySettings chosen = settings();
    // A file choice skips the address check, so incomplete server fields never stop a switch to
    // the file.
    if (chosen.kind == LibrarySettings::Kind::Server && !checkAddress())
        return;
    try {
        LibraryChoice::accept(m_paths, chosen, passwordText(), m_keyring);
    } catch (const AppError& error) {
        // The dialog stays open with the user's input, because QDialog::accept is not reached.
        Prompter::current().error(LibraryChoice::settingsCaption(), error.message());
        return;
    }
    QDialog::accept();
}
