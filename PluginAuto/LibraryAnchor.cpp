// The plug-in library is made of the subsystems' libraries, linked in whole;
// this file only gives the library target a source of its own.
