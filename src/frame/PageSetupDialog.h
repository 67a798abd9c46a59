/*
 * Dialog built from a PageSetup; setup() reads the edited values back and setSetup() reloads them,
 * while the paper-list handler stays private to the dialog.
 */
#pragma once

#include "frame/OfficeDocument.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;

// Paper size, orientation and margins of a document's page style.
class PageSetupDialog : public QDialog {
    Q_OBJECT

public:
    explicit PageSetupDialog(const PageSetup& setup, QWidget* parent = nullptr);

    PageSetup setup() const;
    void setSetup(const PageSetup& setup);

private:
    void paperChosen(int index);

    QComboBox* m_paper;
    QDoubleSpinBox* m_width;
    QDoubleSpinBox* m_height;
    QRadioButton* m_portrait;
    QRadioButton* m_landscape;
    QDoubleSpinBox* m_left;
    QDoubleSpinBox* m_right;
    QDoubleSpinBox* m_top;
    QDoubleSpinBox* m_bottom;
};
