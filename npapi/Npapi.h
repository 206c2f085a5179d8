#pragma once
// Everything of NPAPI the binding uses: types and records, numbers, and the
// browser's and the plug-in's function tables.
#include "npapi/NpapiFunctionTables.h"
#include "npapi/NpapiTypes.h"
#include "npapi/NpapiValues.h"
