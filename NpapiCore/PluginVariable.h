#pragma once
// The variables of NPP_GetValue and NPP_SetValue as the numbers they are.
// The browser passes an NPAPI enumeration, yet its C code may pass any 32-bit
// number, also one that the enumeration cannot hold; loading such a value as
// the enumeration is undefined. The callbacks therefore read the variable's
// bytes as a plain number, and hand the plug-in object only numbers that
// name one of the enumeration's variables; any other number is a variable
// the plug-in does not know.
//
// Plain functions without state; any thread.
#include "npapi/Npapi.h"

#include <cstdint>
#include <cstring>

namespace FB {
namespace Npapi {

// The number the browser passed, read without loading the enumeration.
template <typename Variable>
int32_t variableNumber(const Variable& variable) {
    static_assert(sizeof(Variable) == sizeof(int32_t), "NPAPI variables are 32-bit numbers");
    int32_t number;
    std::memcpy(&number, &variable, sizeof(number));
    return number;
}

// True, with `variable` set, when `number` is one of the enumeration's
// variables.
bool namedPluginVariable(int32_t number, NPPVariable& variable);
bool namedBrowserVariable(int32_t number, NPNVariable& variable);

}  // namespace Npapi
}  // namespace FB
