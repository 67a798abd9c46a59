#pragma once

#include "data/ProgramPaths.h"

#include <QDialog>

// The about box: picture, product name, product information, and the installation
// check (检查安装…) of the program laid out as paths says.
class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr, const ProgramPaths& paths = ProgramPaths::ofApplication());

private:
    ProgramPaths m_paths;
};
