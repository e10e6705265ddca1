#pragma once

// The table control's view: a table view over a mirror of the model's
// cells, with an editor per cell type (a spin box for numbers, a line for
// text, a combo box for ring cells), pictures as icons and painted
// command-button cells. Only the cells and columns that changed are
// written into the mirror, and one repaint covers them.

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

#include <cstdint>
#include <vector>

#include "QtViewInternal.h"

namespace qtview {

class TableMirror : public QAbstractTableModel {
  public:
    TableMirror(int panel, int control, QObject* parent);

    // Both take the cells and columns out of the snapshot.
    void ApplyFull(TableSnapshot& table);
    void ApplyChanged(TableSnapshot& table);
    // Row and column 0-based; null outside the table.
    const CellSnapshot* CellAt(int row, int column) const;
    const ColumnSnapshot* ColumnAt(int column) const;
    // The table takes input: hot and not dimmed.
    void SetTakesInput(bool takes) { takesInput_ = takes; }
    bool TakesInput() const { return takesInput_; }
    // Whether the operator may edit the cell, or click it to commit.
    bool Editable(const QModelIndex& index) const;
    bool Clickable(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An edit of the operator: into the model, then its events.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  private:
    int panel_;
    int control_;
    int rows_ = 0;
    int columns_ = 0;
    std::vector<CellSnapshot> cells_;  // row by row
    std::vector<ColumnSnapshot> columnData_;
    bool takesInput_ = true;
};

class TableControlView : public ControlView {
  public:
    TableControlView(int panel, const ControlSnapshot& snapshot, QWidget* parent);
    ~TableControlView() override;
    TableControlView(const TableControlView&) = delete;
    TableControlView& operator=(const TableControlView&) = delete;
    const std::vector<MenuItemSnapshot>& Menu() const { return menu_; }

  protected:
    void ApplyKind(ControlSnapshot& now, const ControlSnapshot* before) override;

  private:
    bool FilterInput(QObject* watched, QEvent* event);
    void ApplySelection(const TableSnapshot& table, bool force);

    QTableView* table_;
    TableMirror* mirror_;
    QObject* inputHook_ = nullptr;
    QObject* showHook_ = nullptr;
    TableSnapshot shape_;  // the table's own attributes as last applied
    bool shaped_ = false;
    std::vector<MenuItemSnapshot> menu_;
    Rect shownSelection_{};
    Point shownActive_{};
    std::uint64_t showRequest_ = 0;  // the newest ShowTableCell request honoured
    bool applied_ = false;
    // Where the operator scrolled the table to, or the program asked it to
    // show: the scroll bars' values, which a table too small for them cuts.
    int placeAcross_ = 0;
    int placeDown_ = 0;
};

}  // namespace qtview
