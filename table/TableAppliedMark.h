#pragma once

// The mark of the entry last applied to the instrument from the
// configuration table: its status picture (green, or red when the apply
// failed) belongs to that entry, not to the row it stood in. Every change of
// the table ends in its check (a sort, an undo or redo, a paste, an edit, a
// rebuild), and there the mark moves to the row that holds the entry, or
// goes when no row holds it any more; no other row keeps a mark.

#include "ConfigurationEntry.h"

// Remembers the entry of `row` of the table in use, with its picture.
void TableRememberAppliedRow(int row, int picture);
// No entry counts as applied any more: a new apply begins, the cycles
// reconfigure the ports, or the instrument is gone.
void TableForgetAppliedEntry();
// `rows`: the table in use read in row order. Puts the mark on the row that
// holds the applied entry (the one that shows it already, when it still
// does) and gives every other row that shows a mark its plain picture back.
void TableShowAppliedMark(const ConfigurationList& rows);
