#pragma once

// Filling a column of the configuration table with the value of its active
// cell, after the operator confirmed it. Runs on a thread of its own, so that
// the question does not hold up the table's callback.

// arg null: fill the active cell's column; any other arg: the operator
// clicked another column's label, and is told to pick a single value first.
void FillAllInColumnThread(const char* arg);
