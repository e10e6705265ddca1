#pragma once

// Decides whether the table in use can be run: colours the offending cells,
// writes one status text and sets Main.state.
void CheckTable();
