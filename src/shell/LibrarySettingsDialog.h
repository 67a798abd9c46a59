#pragma once

#include "data/LibraryTransfer.h"
#include "data/ProgramPaths.h"
#include "shell/LibrarySettings.h"

#include <QDialog>

class PasswordKeyring;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;

// 资源 › 素材库设置: the local library file or a team library on a PostgreSQL
// server, with 测试连接, 上传本机素材库 and 下载到本机文件. Shows the settings of
// Config.ini and the keyring's password; 确定 keeps them and switches the program's
// library (LibraryChoice::accept). The work is done by LibraryChoice; the handlers are
// public slots so that tests can press them.
class LibrarySettingsDialog : public QDialog {
    Q_OBJECT

public:
    LibrarySettingsDialog(const ProgramPaths& paths, PasswordKeyring& keyring, QWidget* parent = nullptr);

    // The choice as the controls show it.
    LibrarySettings settings() const;
    QString passwordText() const;

public slots:
    void testConnection();
    void upload();
    void download();
    void accept() override;

public:
    QRadioButton* fileChoice;
    QLabel* filePath;
    QRadioButton* serverChoice;
    QWidget* serverFields;
    QLineEdit* host;
    QSpinBox* port;
    QLineEdit* database;
    QLineEdit* user;
    QLineEdit* password;
    QComboBox* sslMode;
    QPushButton* testButton;
    QPushButton* uploadButton;
    QPushButton* downloadButton;
    QPushButton* ok;
    QPushButton* cancel;

private:
    void showSettings(const LibrarySettings& settings);
    void updateEnabled();
    // Focuses the field the message is about; true when the address is complete.
    bool checkAddress();
    // Runs a transfer with a progress window that can cancel.
    QString transfer(const QString& label,
                     const std::function<QString(const LibraryTransfer::Progress&)>& work);

    ProgramPaths m_paths;
    PasswordKeyring& m_keyring;
    bool m_cancelled = false; // the last transfer was cancelled in its progress window
};
