/*
 * Edits a PageSetup in a dialog that shows sizes and margins in millimetres with one decimal and
 * hands them back in hundredths of a millimetre. The constructor builds the widgets and fills them
 * through setSetup. Only after that does it connect the paper list and the landscape button, so
 * loading the first setup runs neither handler. Choosing a listed paper writes its size in the
 * current orientation. Turning the page swaps width and height when they disagree with it.
 * setSetup selects the listed paper within 0.2 mm of the size, or else the custom entry.
 */
#include "frame/PageSetupDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <iterator>

namespace {

// A paper size with width as the short side. setSetup compares it against the short and long sides
// of a setup, so a landscape page still matches its paper.
struct Paper {
    const char* name;
    int width; // portrait, 1/100 mm
    int height;
};

// The order of this table is the order of the paper list: entry i is combo index i, and the index
// equal to the table's size is the custom entry added after it.
const Paper papers[] = {
    {"A4 (210 × 297 毫米)", 21000, 29700},   {"A3 (297 × 420 毫米)", 29700, 42000},
    {"A5 (148 × 210 毫米)", 14800, 21000},   {"B5 (176 × 250 毫米)", 17600, 25000},
    {"16开 (184 × 260 毫米)", 18400, 26000}, {"Letter (216 × 279 毫米)", 21590, 27940},
};

QDoubleSpinBox* millimetres(double maximum)
{
    auto* box = new QDoubleSpinBox;
    box->setRange(0, maximum);
    box->setDecimals(1);
    box->setSingleStep(1);
    box->setSuffix(QStringLiteral(" 毫米"));
    return box;
}

// Rounds to the nearest hundredth of a millimetre rather than truncating, so 210.0 shown comes
// back as 21000 even if the double is slightly under it.
int hundredths(const QDoubleSpinBox* box)
{
    return int(std::lround(box->value() * 100));
}

} // namespace

// Width and height are capped at 1000 mm and each margin at 200 mm. A stored value above a cap is
// clamped when loaded and comes back clamped from setup().
PageSetupDialog::PageSetupDialog(const PageSetup& setup, QWidget* parent)
    : QDialog(parent)
    , m_paper(new QComboBox)
    , m_width(millimetres(1000))
    , m_height(millimetres(1000))
    , m_portrait(new QRadioButton(QStringLiteral("纵向(&P)")))
    , m_landscape(new QRadioButton(QStringLiteral("横向(&L)")))
    , m_left(millimetres(200))
    , m_right(millimetres(200))
    , m_top(millimetres(200))
    , m_bottom(millimetres(200))
{
    setWindowTitle(QStringLiteral("页面设置"));
    setObjectName(QStringLiteral("PageSetupDialog"));
    // Item i of the list is papers[i], and the last item is the custom size, which paperChosen
    // ignores.
    for (const Paper& paper : papers)
        m_paper->addItem(QString::fromUtf8(paper.name));
    m_paper->addItem(QStringLiteral("自定义"));

    auto* paperBox = new QGroupBox(QStringLiteral("纸张"));
    auto* paperForm = new QFormLayout(paperBox);
    paperForm->addRow(QStringLiteral("纸张大小(&S)："), m_paper);
    paperForm->addRow(QStringLiteral("宽度(&W)："), m_width);
    paperForm->addRow(QStringLiteral("高度(&H)："), m_height);

    auto* orientationBox = new QGroupBox(QStringLiteral("方向"));
    auto* orientationRow = new QHBoxLayout(orientationBox);
    orientationRow->addWidget(m_portrait);
    orientationRow->addWidget(m_landscape);

    auto* marginBox = new QGroupBox(QStringLiteral("页边距"));
    auto* marginForm = new QFormLayout(marginBox);
    marginForm->addRow(QStringLiteral("上(&T)："), m_top);
    marginForm->addRow(QStringLiteral("下(&B)："), m_bottom);
    marginForm->addRow(QStringLiteral("左(&E)："), m_left);
    marginForm->addRow(QStringLiteral("右(&R)："), m_right);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(paperBox);
    layout->addWidget(orientationBox);
    layout->addWidget(marginBox);
    layout->addWidget(buttons);

    // Filled before any handler is connected. The paper signal used is activated, which fires only
    // on a user's choice, so setCurrentIndex in setSetup never rewrites the sizes.
    setSetup(setup);
    connect(m_paper, &QComboBox::activated, this, &PageSetupDialog::paperChosen);
    // Turning the page swaps width and height.
    auto turn = [this](bool landscape) {
        // Swaps only when the requested orientation disagrees with the current sides. Example: 210
        // × 297 and landscape on gives 210 > 297 false, which differs from true, so the box
        // becomes 297 × 210. A square page counts as portrait.
        if (landscape != (m_width->value() > m_height->value())) {
            const double width = m_width->value();
            m_width->setValue(m_height->value());
            m_height->setValue(width);
        }
    };
    // Only the landscape button is connected. Checking portrait unchecks landscape in the same
    // group box, so toggled(false) covers that direction too.
    connect(m_landscape, &QRadioButton::toggled, this, turn);
}

// Sets both sides from the table and leaves the margins alone. Example: A4 while landscape is
// checked gives 297.0 × 210.0.
void PageSetupDialog::paperChosen(int index)
{
    // The custom entry (index 6) and -1 fall outside the table, so they keep whatever size is
    // typed.
    if (index < 0 || index >= int(std::size(papers)))
        return;
    const Paper& paper = papers[index];
    const bool landscape = m_landscape->isChecked();
    m_width->setValue((landscape ? paper.height : paper.width) / 100.0);
    m_height->setValue((landscape ? paper.width : paper.height) / 100.0);
}

void PageSetupDialog::setSetup(const PageSetup& setup)
{
    // Without the blocker, setting the landscape button would run the swap and turn the width and
    // height just loaded.
    const QSignalBlocker blocker(m_landscape);
    m_width->setValue(setup.width / 100.0);
    m_height->setValue(setup.height / 100.0);
    m_landscape->setChecked(setup.landscape);
    m_portrait->setChecked(!setup.landscape);
    m_left->setValue(setup.left / 100.0);
    m_right->setValue(setup.right / 100.0);
    m_top->setValue(setup.top / 100.0);
    m_bottom->setValue(setup.bottom / 100.0);
    // Starts at the custom entry and is replaced by a matching paper. If several papers matched,
    // the last one in the table would win.
    int chosen = int(std::size(papers)); // custom
    const int shortSide = qMin(setup.width, setup.height);
    const int longSide = qMax(setup.width, setup.height);
    for (int i = 0; i < int(std::size(papers)); ++i) {
        // Tolerance of 20 hundredths (0.2 mm) on each side. Example: 27950 × 21600 has short side
        // 21600 and long side 27950, which differ from Letter by 10 each, so Letter is selected.
        if (qAbs(papers[i].width - shortSide) <= 20 && qAbs(papers[i].height - longSide) <= 20)
            chosen = i;
    }
    m_paper->setCurrentIndex(chosen);
}

// The braces fill PageSetup by position, so this order (width, height, landscape, left, right,
// top, bottom) has to follow its declared members.
PageSetup PageSetupDialog::setup() const
{
    return {hundredths(m_width), hundredths(m_height), m_landscape->isChecked(), hundredths(m_left),
            hundredths(m_right), hundredths(m_top),    hundredths(m_bottom)};
}
