// The view's reading of the model: snapshots of what changed after a serial.

#include "UiView.h"

#include "Threads.h"
#include "UiModel.h"
#include "UserInterface.h"

using namespace uimodel;

namespace {

// The image registry has its own lock; a snapshot of many picture cells asks
// it once per distinct image.
class ImageNames {
  public:
    // A one-entry cache: it asks the registry again when the id differs from the previous call's,
    // so ids 3, 3, 5, 3 cost three lookups. The reference points into this object and its text
    // changes at the next call with another id, so the caller has to copy it.
    const std::string& Of(int bitmap) {
        if (bitmap != lastBitmap_) {
            lastBitmap_ = bitmap;
            lastName_ = GetBitmapImageName(bitmap);
        }
        return lastName_;
    }

  private:
    // Starting at 0 with an empty name means an id of 0 gives the empty name without a lookup.
    int lastBitmap_ = 0;
    std::string lastName_;
};

// Appends a copy of one cell to `out`; row and column are 1-based. The ring's item list is shared
// by pointer rather than copied, so a long list costs no more than a short one.
void SnapshotCell(const Cell& cell, int row, int column, ImageNames& images,
                  std::vector<CellSnapshot>& out) {
    CellSnapshot s;
    s.row = row;
    s.column = column;
    s.type = cell.type;
    s.dataType = cell.dataType;
    s.precision = cell.precision;
    s.mode = cell.mode;
    s.font = cell.font;
    s.pointSize = cell.pointSize;
    s.dimmed = cell.dimmed;
    s.bgColor = cell.bgColor;
    s.textColor = cell.textColor;
    s.buttonColor = cell.buttonColor;
    s.hideRingArrow = cell.hideRingArrow;
    s.number = cell.number;
    if (cell.type == CELL_RING) {
        // A ring cell shows its selected item. With an index of -1, or one past the end, the text
        // stays empty. The list is dereferenced unchecked, so a ring cell must have one, even if
        // it is empty.
        if (cell.ringIndex >= 0 && cell.ringIndex < static_cast<int>(cell.ringItems->size())) {
            s.text = (*cell.ringItems)[static_cast<std::size_t>(cell.ringIndex)];
        }
    } else {
        s.text = cell.text;
    }
    s.image = cell.image;
    // Cells without an image bypass the cache, so the ids 7, 0, 7 still need one lookup.
    if (cell.image > 0) {
        s.imageName = images.Of(cell.image);
    }
    s.ringItems = cell.ringItems;
    s.ringIndex = cell.ringIndex;
    out.push_back(std::move(s));
}

ColumnSnapshot SnapshotColumn(const Column& c, int column) {
    ColumnSnapshot s;
    s.column = column;
    s.cellType = c.cellType;
    s.dataType = c.dataType;
    s.width = c.width;
    s.label = c.label;
    s.labelWrap = c.labelWrap;
    s.labelCentred = c.labelCentred;
    s.labelFont = c.labelFont;
    s.labelPointSize = c.labelPointSize;
    s.hideRingArrow = c.hideRingArrow;
    return s;
}

// Sizes, selection, menu and the other table-wide fields are copied on each call; `since` filters
// the columns and cells alone.
TableSnapshot SnapshotTable(const Table& t, std::uint64_t since) {
    TableSnapshot s;
    // The comparison is strict because a change numbered `since` was already delivered: with since
    // 40, a structure change at 40 is skipped and one at 41 makes the snapshot full.
    s.full = t.structureChanged > since;
    s.rows = static_cast<int>(t.rows.size());
    s.columns = static_cast<int>(t.columns.size());
    s.columnLabelsHeight = t.columnLabelsHeight;
    s.rowLabelsVisible = t.rowLabelsVisible;
    s.rowLabelsWidth = t.rowLabelsWidth;
    s.rowHeight = t.rowHeight;
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        if (s.full || t.columns[i].changed > since) {
            s.changedColumns.push_back(SnapshotColumn(t.columns[i], static_cast<int>(i) + 1));
        }
    }
    ImageNames images;
    // Cells are found through three serials: table, row, cell. Whoever stamps a cell must stamp
    // its row and the table's cellsChanged too, or the cell is passed over here. In return, an
    // unchanged table costs one comparison and an unchanged row one more.
    if (s.full || t.cellsChanged > since) {
        // Counted first, so the copies go into one allocation: growing the
        // vector cell by cell costs more than the copies themselves.
        std::size_t count = 0;
        for (const Row& row : t.rows) {
            if (s.full) {
                count += row.cells.size();
            } else if (row.changed > since) {
                for (const Cell& cell : row.cells) {
                    count += cell.changed > since ? 1 : 0;
                }
            }
        }
        s.cells.reserve(count);
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            const Row& row = t.rows[r];
            // The tests here mirror those of the counting pass; change both together, or the
            // reserved size no longer fits what is copied.
            if (!s.full && row.changed <= since) {
                continue;
            }
            for (std::size_t c = 0; c < row.cells.size(); ++c) {
                if (s.full || row.cells[c].changed > since) {
                    SnapshotCell(row.cells[c], static_cast<int>(r) + 1, static_cast<int>(c) + 1,
                                 images, s.cells);
                }
            }
        }
    }
    s.selection = t.selection;
    s.activeCell = t.activeCell;
    s.shownCell = t.shownCell;
    // Copied without comparing it to `since`; the reader tells a new request by its larger serial.
    s.showRequest = t.showRequest;
    s.builtInMenuHidden = t.builtInMenuHidden;
    for (const MenuItem& item : t.menu) {
        MenuItemSnapshot m;
        m.id = item.separator ? 0 : item.id;
        m.separator = item.separator;
        m.name = item.name;
        m.dimmed = item.dimmed;
        s.menu.push_back(std::move(m));
    }
    return s;
}

// Takes no `since`: a graph is copied whole. The plots' sample arrays are held by shared pointer,
// so their values are not duplicated.
GraphSnapshot SnapshotGraph(const Graph& g) {
    GraphSnapshot s;
    s.plotArea = g.plotArea;
    auto axis = [](const AxisState& a) {
        AxisSnapshot out;
        out.minimum = a.minimum;
        out.maximum = a.maximum;
        out.timeFormat = a.timeFormat;
        out.items = a.items;
        return out;
    };
    s.xAxis = axis(g.xAxis);
    s.yAxis = axis(g.yAxis);
    for (const Cursor& c : g.cursors) {
        CursorSnapshot cursor;
        cursor.x = c.x;
        cursor.y = c.y;
        cursor.color = c.color;
        cursor.pointStyle = c.pointStyle;
        cursor.style = c.style;
        cursor.movable = c.movable;
        s.cursors.push_back(cursor);
    }
    s.plots = g.plots;
    s.annotations = g.annotations;
    return s;
}

// The table and the graph carry their own serials, so a changed cell counts as a change of the
// control even when the control's own serial stayed old.
bool ChangedSince(const Control& c, std::uint64_t since) {
    if (c.changed > since) {
        return true;
    }
    if (c.table && (c.table->cellsChanged > since || c.table->stateChanged > since ||
                    c.table->structureChanged > since)) {
        return true;
    }
    return c.graph && c.graph->changed > since;
}

ControlSnapshot SnapshotControl(const Control& c, std::uint64_t since) {
    ControlSnapshot s;
    s.control = c.constant;
    s.kind = c.kind;
    s.name = c.name;
    s.label = c.label;
    s.labelVisible = c.labelVisible;
    s.geometry = c.geometry;
    s.visible = c.visible;
    s.dimmed = c.dimmed;
    s.mode = c.mode;
    s.textBgColor = c.textBgColor;
    s.textColor = c.textColor;
    s.frameVisible = c.frameVisible;
    s.frameColor = c.frameColor;
    s.cmdButtonColor = c.cmdButtonColor;
    s.sizeToText = c.sizeToText;
    s.toolTip = c.toolTip;
    s.number = c.number;
    s.text = c.text;
    s.dataType = c.dataType;
    s.minimum = c.minimum;
    s.maximum = c.maximum;
    s.step = c.step;
    s.precision = c.precision;
    s.padding = c.padding;
    s.maxLength = c.maxLength;
    for (const Item& item : c.items) {
        s.items.push_back(ItemSnapshot{item.label, item.intValue, item.textValue});
    }
    s.textItems = c.textItems;
    s.index = c.index;
    s.image = c.image;
    // This runs while ReadViewChanges holds the model's mutex, so the registry's lock is taken
    // inside it. Code holding the registry's lock must not then wait for the model, or the two can
    // deadlock.
    s.imageName = GetBitmapImageName(c.image);
    s.interval = c.interval;
    s.enabled = c.enabled;
    if (c.table) {
        s.table = SnapshotTable(*c.table, since);
    }
    if (c.graph) {
        s.graph = SnapshotGraph(*c.graph);
    }
    return s;
}

}  // namespace

// The serial and the data are read under one lock, so a change is either in this result or has a
// higher serial and comes with the next read. Whatever `changes` held before is discarded.
void ReadViewChanges(std::uint64_t since, ViewChanges& changes) {
    Model& model = TheModel();
    std::lock_guard<std::mutex> guard(model.mutex);
    changes = ViewChanges{};
    changes.serial = model.serial;
    changes.panels = model.panelOrder;
    changes.activePanel = model.activePanel;
    changes.pointerShape = model.pointerShape;
    changes.taskbarText = model.taskbarText;
    for (int handle : model.panelOrder) {
        // Relies on panelOrder naming live panels only, since the result is dereferenced
        // unchecked.
        const Panel& p = *FindPanel(model, handle);
        // A panel is skipped unless one of its three serials is newer, and its controls are then
        // not looked at. A change inside a control must therefore also raise a serial of its
        // panel.
        if (p.contentChanged <= since && p.changed <= since && p.controlSetChanged <= since) {
            continue;
        }
        PanelSnapshot s;
        s.panel = p.handle;
        s.parent = p.parent;
        s.name = p.name;
        s.title = p.title;
        s.geometry = p.geometry;
        s.backColor = p.backColor;
        s.visible = p.visible;
        s.activeControl = p.activeControl;
        s.sizings = p.sizings;
        s.attributesChanged = p.changed > since;
        s.controlSetChanged = p.controlSetChanged > since;
        for (const auto& slot : p.controls) {
            // Slots can be empty, so a position in the list does not identify a control; its
            // constant does.
            if (!slot) {
                continue;
            }
            if (s.controlSetChanged) {
                s.controls.push_back(slot->constant);
            }
            if (ChangedSince(*slot, since)) {
                s.changedControls.push_back(SnapshotControl(*slot, since));
            }
        }
        changes.changedPanels.push_back(std::move(s));
    }
}

std::uint64_t GetChangeSerial() {
    Model& model = TheModel();
    std::lock_guard<std::mutex> guard(model.mutex);
    return model.serial;
}

void AttachUserInterfaceView(UiView* view) {
    Model& model = TheModel();
    UiView* previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(model.viewMutex);
        // Cleared together with the swap, so a wake still marked pending for the previous view
        // cannot suppress the first one meant for the new view.
        model.viewWakePending.store(false, std::memory_order_release);
        previous = model.view.exchange(view, std::memory_order_acq_rel);
    }
    // Runs after viewMutex is released, as that mutex is not recursive. Replacing one view by
    // another leaves popups open, and detaching when none is attached does nothing.
    if (view == nullptr && previous != nullptr) {
        CloseOpenPopups(model);
    }
    if (view != nullptr) {
        // Attached on the main thread: popups asked there before the loop
        // runs (during start-up) are shown at once rather than queued for a
        // loop that has not started.
        model.mainThread.store(CurrentThreadId(), std::memory_order_release);
        NotifyLoop(model);
    }
}
