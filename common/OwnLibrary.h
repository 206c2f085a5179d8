#pragma once
// Keeps libraries in memory until the process ends: the plug-in library
// itself, and the Boost.Thread library it uses.
//
// A browser unloads a plug-in library (NP_Shutdown, then dlclose) once its
// last instance is gone, and it does not wait for threads the library
// started: an installer thread still waiting for the interactive package
// installer would then return into unmapped code. Before such a thread
// starts, the library is pinned: dlclose leaves it mapped, and its statics
// live until the process exits.
//
// Boost.Thread makes one thread-specific key per load of its library and
// never deletes it. Its library normally stays loaded for good on its own
// (glibc keeps a library whose unique symbols it bound), but in a browser
// that itself defines Boost.System's unique symbols (any program using
// Boost.System or Boost.Filesystem) it goes and comes back with the plug-in,
// and every page would cost the browser one of its 1,024 keys. Pinning it at
// the first load, before any of its keys exists, makes a load cost the same
// whatever the browser links.
//
// Any thread; the first call of each does the work, later ones return at
// once. Nothing raises: a library that cannot be pinned (the code is linked
// into the program itself, as in tests) is only logged.
namespace qmkhelpers {

void keepOwnLibraryLoaded();
void keepThreadLibraryLoaded();

}  // namespace qmkhelpers
