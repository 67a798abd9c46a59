/*
 * Shows a project's overview entries as a two-column grid over the result set opened by the
 * dialog's file query, with the statement chosen in the constructor. OverviewModel reads each cell
 * from that result set and writes an edited value into its current record, moving the cursor there
 * first. A change of the grid's current row also moves the cursor, so leaving a row always goes
 * through the result set's own move. ColumnsFill resizes the columns whenever the grid's viewport
 * is resized. OK pushes any open cell editor into the model and posts the row still in edit;
 * Cancel, Esc and the close box cancel it.
 */
#include "project/GcInfo.h"

#include "common/CommandGuard.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "resources/Fonts.h"
#include "resources/HeaderBand.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <numeric>

// The overview entries as a grid: column 0 the label, column 1 the value. An edit goes
// into the result set and is posted when the cursor moves to another row.
class OverviewModel : public QAbstractTableModel {
public:
    explicit OverviewModel(Recordset& entries, QObject* parent)
        : QAbstractTableModel(parent)
        , m_entries(entries)
    {
        // A reset of the result set is passed on as an immediate begin/end pair, which makes every
        // attached view drop its rows and re-read the count and all cells.
        connect(&entries, &Recordset::reset, this, [this] {
            beginResetModel();
            endResetModel();
        });
        // A changed record refreshes both of its cells, the label and the value.
        connect(&entries, &Recordset::rowChanged, this,
                [this](int row) { emit dataChanged(index(row, 0), index(row, 1)); });
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A closed result set shows as an empty grid; a valid parent asks for a child level, which
        // a flat table does not have.
        return parent.isValid() || !m_entries.isOpen() ? 0 : m_entries.recordCount();
    }

    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // ToolTipRole returns the same text, so a value wider than its column can be read by
        // hovering over it.
        if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)
            return {};
        const QString field = index.column() == 0 ? QStringLiteral("Name") : QStringLiteral("Value");
        // The row under edit is read from the record being edited, so the typed value shows before
        // it is posted; other rows are read by position.
        const bool editing =
            m_entries.state() == Recordset::State::Edit && m_entries.currentRow() == index.row();
        return (editing ? m_entries.value(field) : m_entries.valueAt(index.row(), field)).toString();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return section == 0 ? QStringLiteral("名称") : QStringLiteral("内容");
        if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (index.column() == 0)
            return Qt::ItemIsEnabled; // the label can neither be edited nor take the focus
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        // Only the value column takes edits; an edit aimed at column 0 returns false.
        if (role != Qt::EditRole || index.column() != 1)
            return false;
        // done stays false unless every step runs to its end, so an error from moving or editing
        // reports failure to the view.
        bool done = false;
        runCommand([&] {
            moveTo(index.row());
            m_entries.edit();
            m_entries.setValue(QStringLiteral("Value"), value.toString());
            done = true;
        });
        // Emitted even on failure, so the view re-reads the cell and shows what the record
        // actually holds.
        emit dataChanged(index, index);
        return done;
    }

    // Leaving a row stores its edit.
    void moveTo(int row)
    {
        // The bounds and open checks turn a stale or -1 row from the view into a no-op, and
        // staying on the current row does not move the cursor.
        if (m_entries.isOpen() && row >= 0 && row < m_entries.recordCount() && row != m_entries.currentRow())
            m_entries.moveTo(row);
    }

private:
    Recordset& m_entries;
};

namespace {

constexpr int nameWidth = 60;
constexpr int valueWidth = 180;

// Keeps a table's columns filling its width, each in proportion to its designed width.
class ColumnsFill : public QObject {
public:
    ColumnsFill(QTableView* table, QList<int> widths)
        : QObject(table)
        , m_table(table)
        , m_widths(std::move(widths))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            apply();
        // The event is passed on rather than consumed, so the viewport still handles its own
        // resize.
        return QObject::eventFilter(watched, event);
    }

private:
    void apply()
    {
        const int total = std::accumulate(m_widths.begin(), m_widths.end(), 0);
        const int available = m_table->viewport()->width();
        // given sums the rounded widths, so the last column absorbs the rounding: with a 400-pixel
        // viewport, column 0 gets 100 and the last gets 400 - 100 = 300.
        int given = 0;
        for (int column = 0; column + 1 < m_widths.size(); ++column) {
            // Rounded to nearest by adding half the total: with widths 60 and 180 (total 240) and
            // 400 pixels, (400*60 + 120) / 240 = 100.
            const int width = (available * m_widths[column] + total / 2) / total;
            m_table->horizontalHeader()->resizeSection(column, width);
            given += width;
        }
        // The last one takes the rest.
        m_table->horizontalHeader()->resizeSection(int(m_widths.size()) - 1, available - given);
    }

    QTableView* m_table;
    QList<int> m_widths;
};

} // namespace

// OverviewQuery is declared before m_model in the class, so it is constructed first and the model
// can take its result set here.
TFrmGcInfo::TFrmGcInfo(Connection& projectFile, QWidget* parent, const SqlStatement& entries)
    : QDialog(parent)
    , OverviewQuery(projectFile)
    , m_model(new OverviewModel(*OverviewQuery.Query(), this))
    , m_grid(new QTableView(this))
{
    setObjectName(QStringLiteral("FrmGcInfo"));
    setWindowTitle(QStringLiteral("工程概况"));
    setFont(Fonts::dialog());
    setFixedSize(443, 427);

    addHeaderBand(this, {59,
                         {13, 8},
                         9,
                         {71, 32, 300, 16},
                         QStringLiteral("请在此处输入工程概况。"),
                         QStringLiteral("LblMemo")});

    m_grid->setObjectName(QStringLiteral("cxTreeGcInfo"));
    m_grid->setGeometry(8, 67, 427, 321);
    m_grid->setModel(m_model);
    m_grid->verticalHeader()->setDefaultSectionSize(19);
    // The columns fill the grid's width in the proportion of their widths, 60 and 180.
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // The filter is a child of the table and is deleted with it; it watches the viewport, whose
    // width is what the columns can fill.
    m_grid->viewport()->installEventFilter(new ColumnsFill(m_grid, {nameWidth, valueWidth}));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // With every trigger on, typing into the focused value cell starts editing it straight away.
    m_grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Moving to another row moves the record cursor, run through runCommand like every other
    // record step in this dialog.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { runCommand([&] { m_model->moveTo(current.row()); }); });

    auto* ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName(QStringLiteral("BtnOK"));
    ok->setGeometry(279, 396, 75, 23);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TFrmGcInfo::BtnOKClick);
    auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    cancel->setGeometry(360, 396, 75, 23);
    connect(cancel, &QPushButton::clicked, this, &TFrmGcInfo::reject);

    // An empty statement text selects the file's whole overview table.
    OverviewQuery.Search(entries.text.isEmpty() ? Statements::projectInfoAll() : entries);
    // The first value cell starts current so the user can type at once.
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 1));
}

TFrmGcInfo::~TFrmGcInfo() = default;

void TFrmGcInfo::BtnOKClick()
{
    // The value being typed goes into the row first, then the row is stored.
    QWidget* focused = QApplication::focusWidget();
    // A focused child of the grid other than the grid and its viewport is an open cell editor;
    // commitData is a protected slot, so it is called through the meta-object system.
    if (focused && m_grid->isAncestorOf(focused) && focused != m_grid && focused != m_grid->viewport())
        QMetaObject::invokeMethod(m_grid, "commitData", Q_ARG(QWidget*, focused));
    // stored starts true and is cleared as the steps begin, so it ends false only when they start
    // and stop before the end; the dialog then stays open with the edit in place.
    bool stored = true;
    runCommand([&] {
        stored = false;
        Recordset& entries = *OverviewQuery.Query();
        // Only a row still in Edit needs posting.
        if (entries.isOpen() && entries.state() == Recordset::State::Edit)
            entries.post();
        stored = true;
    });
    if (stored)
        accept();
}

void TFrmGcInfo::reject()
{
    Recordset& entries = *OverviewQuery.Query();
    // QDialog routes Esc and the close box through reject, so each of them discards the row's
    // pending value here.
    if (entries.isOpen() && entries.state() == Recordset::State::Edit)
        entries.cancel();
    QDialog::reject();
}
