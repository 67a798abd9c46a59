#pragma once

#include <QDialog>

// The about box: picture, product name and product information.
class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);
};
