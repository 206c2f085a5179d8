#pragma once
// Keeps the library that holds this code in memory until the process ends.
//
// A browser unloads a plug-in library (NP_Shutdown, then dlclose) once its
// last instance is gone, and it does not wait for threads the library
// started: an installer thread still waiting for the interactive package
// installer would then return into unmapped code. Before such a thread
// starts, the library is pinned: dlclose leaves it mapped, and its statics
// live until the process exits.
//
// Any thread; the first call does the work, later ones return at once.
// Nothing raises: a library that cannot be pinned (the code is linked into
// the program itself, as in tests) is only logged.
namespace qmkhelpers {

void keepOwnLibraryLoaded();

}  // namespace qmkhelpers
